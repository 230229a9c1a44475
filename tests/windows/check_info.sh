#!/usr/bin/env bash
# The Windows host under wine (WGL) sees the Windows DLL exactly as the Linux host (EGL) sees the Linux library.
set -euo pipefail
source "$(dirname "$0")/common.bash"
quarn_need "$QUARN_LINUX_HOST" "$QUARN_WINDOWS_HOST" "$QUARN_LINUX_BUILD/Quarn_ASCII.so" \
    "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll"
quarn_wine_start
work=$(mktemp -d)
trap 'rm -rf "$work"; quarn_wine_stop' EXIT

"$QUARN_LINUX_HOST" info "$QUARN_LINUX_BUILD/Quarn_ASCII.so" --check-state >"$work/linux.txt" 2>"$work/linux.err" || {
    echo "FAIL linux host: $(cat "$work/linux.err")"
    exit 1
}
start=$SECONDS
quarn_wine "$QUARN_WINDOWS_HOST" info "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll" --check-state \
    >"$work/wine.txt" 2>"$work/wine.err" || {
    echo "FAIL wine host: $(cat "$work/wine.err")"
    exit 1
}
if ! diff -u "$work/linux.txt" "$work/wine.txt"; then
    echo "FAIL info differs between the Linux library and the Windows DLL"
    exit 1
fi
echo "ok   info identical on Linux and under wine ($(grep -c '^param ' "$work/linux.txt") parameters," \
    "wine run $((SECONDS - start)) s; $(grep '^GL:' "$work/wine.err" | head -1))"
