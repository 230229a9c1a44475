#!/usr/bin/env bash
# Two renders with the same input and settings give identical files: the plugin's shader clock follows the host
# time of each frame (Flicker included), not the wall clock.
source "$(dirname "$0")/common.bash"
for run in 1 2; do
    "$host" render "$plugin" --pattern performer:walk --size 96x54 --frames 6 --fps 30 --set Flicker=1 -q \
        --out "$work/run$run.png" --out-video "$work/run$run.mp4" || fail "render $run"
done
if cmp -s "$work/run1.png" "$work/run2.png" && cmp -s "$work/run1.mp4" "$work/run2.mp4"; then
    pass "two renders are byte for byte identical (png and mp4)"
else
    fail "two renders with the same settings differ"
fi
finish
