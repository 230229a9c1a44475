#!/usr/bin/env bash
# Without --frames, --fps and --size a render follows its input: a clip renders its whole length at its own
# rate and size, a picture renders once at its size; one given side keeps the aspect ratio.
source "$(dirname "$0")/common.bash"

# 1.5 s at 12 fps = 18 frames of 80x48.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=80x48:rate=12:d=1.5 -pix_fmt yuv420p "$work/clip.mp4"
"$host" render "$plugin" --input "$work/clip.mp4" -q --out-video "$work/out.mp4" --out-every "$work" ||
    fail "render of the clip"
got="$(probe "$work/out.mp4" width)x$(probe "$work/out.mp4" height) $(probe "$work/out.mp4" r_frame_rate)"
got="$got $(probe "$work/out.mp4" nb_frames) $(find "$work" -name 'frame_*.png' | wc -l)"
if [ "$got" = "80x48 12/1 18 18" ]; then
    pass "clip rendered whole at its own rate and size: $got"
else
    fail "clip defaults: got $got, want 80x48 12/1 18 18"
fi

# A 72x40 picture: one frame of 72x40; --size 36x: 36x20; --size x10: 18x10.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=72x40 -frames:v 1 "$work/still.png"
for case in ":72x40" "36x:36x20" "x10:18x10"; do
    size=${case%%:*}
    want=${case#*:}
    rm -f "$work"/frame_*.png
    args=()
    [ -n "$size" ] && args=(--size "$size")
    "$host" render "$plugin" --input "$work/still.png" "${args[@]}" -q --out-every "$work" --out-video "$work/still.mov" ||
        fail "render of the still with ${size:-no size}"
    got="$(probe "$work/still.mov" width)x$(probe "$work/still.mov" height) $(find "$work" -name 'frame_*.png' | wc -l)"
    if [ "$got" = "$want 1" ]; then
        pass "still with --size ${size:-(none)}: $got"
    else
        fail "still with --size ${size:-(none)}: got $got, want $want 1"
    fi
done

# Asking for more frames than the clip holds says so.
"$host" render "$plugin" --input "$work/clip.mp4" --frames 20 -q --out "$work/last.png" 2>"$work/long.err" ||
    fail "render past the clip's end"
if grep -q "ends after 18 frames; frames 19 to 20 repeat its last frame" "$work/long.err"; then
    pass "frames past the clip's end reported"
else
    fail "frames past the end: $(cat "$work/long.err")"
fi
finish
