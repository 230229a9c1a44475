#!/usr/bin/env bash
# Build and test: the Linux build with its unit, GL and end-to-end tests and a seeded fuzz run, the GL and end-to-end
# tests again on a second OpenGL implementation (Mesa's zink) with pictures compared across the two, the sanitizer builds
# (AddressSanitizer + UndefinedBehaviorSanitizer: unit, end-to-end and concurrency tests and a libFuzzer run;
# ThreadSanitizer: the concurrency test), then the Windows build and its checks (exports and imports of the DLL; the
# DLL under wine seen and rendered as the Linux library is).
# Needs the packages of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { echo "== $*"; }
timed() {
    local start=$SECONDS
    "$@"
    echo "   ($((SECONDS - start)) s)"
}

# Mesa keeps compiled shaders in an on-disk cache and, for a text it has compiled before, skips the compiler, its
# log and its debug messages: a warning from one of our shaders would then pass unseen. Every run starts from an
# empty cache of its own, so each text is compiled, and checked, at least once.
MESA_SHADER_CACHE_DIR=$(mktemp -d)
export MESA_SHADER_CACHE_DIR
trap 'rm -rf "$MESA_SHADER_CACHE_DIR"' EXIT

step "linux: configure and build"
timed cmake --preset linux
timed cmake --build --preset linux
step "linux: tests"
timed ctest --preset linux -j "$(nproc)"
step "linux: fuzz plugMain (seeded loop, fixed seed)"
timed build/linux/plugmain_fuzz --calls "${QUARN_FUZZ_CALLS:-100000}" --seed 1
step "linux: GL and end-to-end tests on zink, control sets compared with llvmpipe"
timed bash tests/zink/run.sh build/linux

# Sanitizers. Only what is worth its build time: under AddressSanitizer + UndefinedBehaviorSanitizer the library,
# the unit, end-to-end and concurrency tests and a libFuzzer run; under ThreadSanitizer the concurrency test.
# intercept_tls_get_addr=0: clang 14's runtime (as GCC's up to 13) can misread a block of dynamic TLS (Mesa has some)
# as an old glibc header, and the leak checker's tracer then dies at exit after a passing test ("Tracer caught
# signal 11"). Without the interceptor leaks are still found; dynamic TLS is not scanned for pointers.
asan_env=(ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0
    LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 EGL_PLATFORM=surfaceless)
step "linux-asan: configure and build"
timed cmake --preset linux-asan
timed cmake --build --preset linux-asan
step "linux-asan: tests"
timed ctest --preset linux-asan -j "$(nproc)"
step "linux-asan: fuzz plugMain (libFuzzer, fixed seed)"
# libFuzzer grows its inputs from nothing, a call or two each at first; a corpus of 1 KB random inputs (fixed seed)
# gives each execution about a hundred calls from the start. It runs the corpus, then as many mutations.
corpus=$(mktemp -d)
python3 - "$corpus" "${QUARN_ASAN_FUZZ_INPUTS:-150}" <<'EOF'
import os, random, sys
r = random.Random(1)
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "seed%04d" % i), "wb") as f:
        f.write(bytes(r.getrandbits(8) for _ in range(1024)))
EOF
timed env "${asan_env[@]}" build/linux-asan/plugmain_fuzz -seed=1 -runs="${QUARN_ASAN_FUZZ_INPUTS:-150}" \
    -max_len=1024 -artifact_prefix="$corpus/" "$corpus"
rm -rf "$corpus"
step "linux-tsan: configure, build and run the concurrency test"
timed cmake --preset linux-tsan
timed cmake --build --preset linux-tsan
timed ctest --preset linux-tsan

step "windows: configure and build"
timed cmake --preset windows
timed cmake --build --preset windows

step "windows: checks"
source tests/windows/common.bash
quarn_wine_start
trap 'quarn_wine_stop; rm -rf "$MESA_SHADER_CACHE_DIR"' EXIT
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
