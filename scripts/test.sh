#!/usr/bin/env bash
# Build and test: the Linux build with its unit, GL and end-to-end tests, then the Windows build and its checks
# (exports and imports of the DLL; the DLL under wine seen and rendered as the Linux library is).
# Needs the packages of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { echo "== $*"; }
timed() {
    local start=$SECONDS
    "$@"
    echo "   ($((SECONDS - start)) s)"
}

step "linux: configure and build"
timed cmake --preset linux
timed cmake --build --preset linux
step "linux: tests"
timed ctest --preset linux -j "$(nproc)"

step "windows: configure and build"
timed cmake --preset windows
timed cmake --build --preset windows

step "windows: checks"
source tests/windows/common.bash
quarn_wine_start
trap quarn_wine_stop EXIT
passed=0
failed=0
for check in tests/windows/check_*.sh; do
    if bash "$check"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $check"
    fi
done
quarn_wine_stop
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
