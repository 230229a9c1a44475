#!/usr/bin/env bash
# The Windows plugin is a 64-bit DLL that exports exactly plugMain and SetLogCallback and imports only DLLs
# every Windows machine has.
set -euo pipefail
source "$(dirname "$0")/common.bash"
dll=$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll
quarn_need "$dll"
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
status=0

if ! grep -q "file format pei-x86-64" <<<"$dump"; then
    echo "FAIL Quarn_ASCII.dll is not a 64-bit PE file"
    status=1
fi

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} on {exit}' <<<"$dump" |
    sort | tr '\n' ' ')
if [ "$exports" != "SetLogCallback plugMain " ]; then
    echo "FAIL exports are [$exports], want exactly plugMain and SetLogCallback"
    status=1
fi

allowed="kernel32.dll msvcrt.dll user32.dll gdi32.dll opengl32.dll shell32.dll"
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump" | sort -u)
for dll_name in $imports; do
    if ! grep -qw "$dll_name" <<<"$allowed"; then
        echo "FAIL imports $dll_name, which a user's machine may lack (allowed: $allowed)"
        status=1
    fi
done

if [ $status -eq 0 ]; then echo "ok   exports: $exports; imports: $(tr '\n' ' ' <<<"$imports")"; fi
exit $status
