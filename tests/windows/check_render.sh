#!/usr/bin/env bash
# The same frames through the Linux library and, under wine, through the Windows DLL give the same picture
# (demo clock, same host times, same input file): at most 1 in 255 per channel apart.
set -euo pipefail
source "$(dirname "$0")/common.bash"
quarn_need "$QUARN_LINUX_HOST" "$QUARN_WINDOWS_HOST" "$QUARN_LINUX_BUILD/Quarn_ASCII.so" \
    "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll"
size=${QUARN_RENDER_SIZE:-1920x1080}
frames=${QUARN_RENDER_FRAMES:-3}
quarn_wine_start
work=$(mktemp -d)
trap 'rm -rf "$work"; quarn_wine_stop' EXIT
export FX_DEMO_CLOCK=1

status=0
# Each case: a name, the input pattern, then extra render options.
while read -r name pattern options; do
    [ -z "$name" ] && continue
    "$QUARN_LINUX_HOST" pattern "$pattern" --size "$size" --out "$work/$name-input.pam"
    read -ra extra <<<"$options"
    args=(--input "$work/$name-input.pam" --size "$size" --frames "$frames" --fps 30 --time-start 1.5
        --bpm 128 --bar-phase 0.25 --check-state "${extra[@]}")
    "$QUARN_LINUX_HOST" render "$QUARN_LINUX_BUILD/Quarn_ASCII.so" "${args[@]}" --out "$work/$name-linux.pam" \
        2>"$work/$name-linux.err" || { echo "FAIL $name: linux render: $(cat "$work/$name-linux.err")"; status=1; continue; }
    start=$SECONDS
    quarn_wine "$QUARN_WINDOWS_HOST" render "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll" "${args[@]}" \
        --out "$work/$name-wine.pam" 2>"$work/$name-wine.err" ||
        { echo "FAIL $name: wine render: $(cat "$work/$name-wine.err")"; status=1; continue; }
    if result=$("$QUARN_LINUX_HOST" compare "$work/$name-linux.pam" "$work/$name-wine.pam" --tolerance 1 --require-content); then
        echo "ok   render $name $size: $result (wine run $((SECONDS - start)) s)"
    else
        echo "FAIL render $name $size differs between Linux and wine: $result"
        status=1
    fi
done <<'CASES'
gradient   gradient          --set Palette=Green
performer  performer:still   --set Palette=Source --set Render_Scale=75%
CASES
exit $status
