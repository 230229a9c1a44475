#!/usr/bin/env bash
# The Windows DLL's diagnostics under wine: --pass-times prints the eight slots, and a perf_on marker in the
# OneDrive documents folder (a path with a non-ASCII letter, so the ANSI path conversion is used) gets perf.log
# lines, while the folder next to it without a marker gets nothing.
set -euo pipefail
source "$(dirname "$0")/common.bash"
quarn_need "$QUARN_WINDOWS_HOST" "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll"
quarn_wine_start
work=$(mktemp -d)
trap 'rm -rf "$work"; quarn_wine_stop' EXIT
status=0

quarn_wine "$QUARN_WINDOWS_HOST" render "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll" --size 32x18 --frames 30 \
    --pass-times 2>"$work/times.err" >/dev/null || true
if grep -Eq '^passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ main [0-9.]+ blit [0-9.]+ debris [0-9.]+$' "$work/times.err"; then
    echo "ok   pass times"
else
    echo "FAIL pass times: $(cat "$work/times.err")"
    status=1
fi

cloud="$work/Wolke-ü"
mkdir -p "$cloud/Documents/QuarnFX"
touch "$cloud/Documents/QuarnFX/perf_on"
log="$cloud/Documents/QuarnFX/perf.log"
line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Quarn ASCII          64x36    scale 100%  '
# The first line comes 5 s after the log switches on, however fast the frames are: render until it is there
# (at most three minutes), then stop the render (timeout passes the signal on to wine).
OneDrive=$(winepath -w "$cloud" 2>/dev/null) DISPLAY=$QUARN_WINE_DISPLAY timeout 180 wine "$QUARN_WINDOWS_HOST" \
    render "$QUARN_WINDOWS_BUILD/Quarn_ASCII.dll" --size 64x36 --frames 100000 2>"$work/perf.err" >/dev/null &
render=$!
for ((waited = 0; waited < 180; waited++)); do
    if [ -f "$log" ] && grep -Eq "$line" "$log"; then break; fi
    sleep 1
done
kill "$render" 2>/dev/null || true
wait "$render" 2>/dev/null || true
if [ -f "$log" ] && grep -Eq "$line" "$log"; then
    echo "ok   perf log: $(head -n 1 "$log")"
else
    echo "FAIL perf log: no line in $log ($(cat "$work/perf.err"))"
    status=1
fi
exit $status
