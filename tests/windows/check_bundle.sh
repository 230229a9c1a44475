#!/usr/bin/env bash
# The release zip: a DLL without debug sections or symbols, the plain-text README.txt and the guides; beside the
# zip, the symbol file that belongs to that DLL (the DLL's debug link names it with its CRC-32, and both carry the
# same build id), so a crash report from a user's machine can be read.
set -euo pipefail
source "$(dirname "$0")/common.bash"
cmake --build "$QUARN_WINDOWS_BUILD" --target package >/dev/null
zips=("$QUARN_WINDOWS_BUILD"/Quarn_ASCII-*-win64.zip)
zip=${zips[-1]}
symbols=${zip%.zip}.debug
quarn_need "$zip" "$symbols"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL $*"
    status=1
}

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
top=$work/$(basename "${zip%.zip}")  # the zip holds one folder of its own name
dll=$top/Quarn_ASCII.dll
for file in Quarn_ASCII.dll README.txt README.md LICENSE docs/controls.md docs/install.md; do
    [ -f "$top/$file" ] || fail "the zip has no $file"
done
quarn_need "$dll"

sections=$(x86_64-w64-mingw32-objdump -h "$dll")
if grep -q ' \.debug_' <<<"$sections"; then
    fail "the bundled DLL has debug sections: $(grep -o '\.debug_[a-z_]*' <<<"$sections" | tr '\n' ' ')"
fi
[ -z "$(x86_64-w64-mingw32-nm "$dll" 2>/dev/null)" ] || fail "the bundled DLL has a symbol table"
grep -q ' \.debug_info' <<<"$(x86_64-w64-mingw32-objdump -h "$symbols")" || fail "$symbols has no .debug_info"

# .gnu_debuglink: the symbol file's name, NUL-padded to 4 bytes, then the CRC-32 of its bytes (little endian).
x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$dll"
python3 - "$work/link" "$symbols" <<'PY' || status=1
import os, struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link[:link.index(b"\0")].decode()
crc = struct.unpack("<I", link[-4:])[0]
actual = zlib.crc32(open(sys.argv[2], "rb").read()) & 0xFFFFFFFF
want = os.path.basename(sys.argv[2])
if name != want or crc != actual:
    print(f"FAIL debug link names {name} CRC {crc:08x}; the symbol file is {want} CRC {actual:08x}")
    sys.exit(1)
print(f"ok   debug link names {name} with CRC {crc:08x}, as the symbol file beside the zip")
PY

build_id() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/.*RSDS signature \([0-9a-f]*\).*/\1/p'
}
dll_id=$(build_id "$dll")
symbols_id=$(build_id "$symbols")
if [ -z "$dll_id" ] || [ "$dll_id" != "$symbols_id" ]; then
    fail "build ids differ: DLL [$dll_id], symbols [$symbols_id]"
fi
# The plugin the checks load and the one in the zip are the same code.
[ "$(build_id "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll")" = "$dll_id" ] || fail "the zip's DLL is not the one just built"
grep -q $'\r$' "$top/README.txt" || fail "README.txt has no Windows line ends"

if [ "$status" -eq 0 ]; then
    echo "ok   bundle: DLL $(stat -c %s "$dll") bytes without debug sections or symbols, build id $dll_id as in" \
        "$(basename "$symbols") ($(stat -c %s "$symbols") bytes)"
fi
exit "$status"
