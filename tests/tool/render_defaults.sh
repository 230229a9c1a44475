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

# Stills over a colour. The plugin replaces the host framebuffer's pixels, so the picture is written as it shows
# over the --clear colour, and --background puts it over an opaque one: where the glyphs leave the frame
# transparent, the colour shows, and every pixel is opaque. Pixels as "r g b a" lines, from any picture file.
pixels() {
    ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt rgba - | od -An -v -tu1 -w4 | awk '{ print $1, $2, $3, $4 }'
}
"$host" render "$plugin" --pattern bars --size 64x36 -q --out "$work/plain.png"
"$host" render "$plugin" --pattern bars --size 64x36 -q --clear 0,0,0,255 --out "$work/clear.png"
"$host" render "$plugin" --pattern bars --size 64x36 -q --background 255,0,255 --out "$work/over.png"
pixels "$work/plain.png" >"$work/plain.txt"
pixels "$work/clear.png" >"$work/clear.txt"
pixels "$work/over.png" >"$work/over.txt"
transparent=$(awk '$4 == 0' "$work/plain.txt" | wc -l)
# Straight alpha in the PNG: a transparent pixel becomes the colour itself; an opaque one keeps its colour.
if [ "$transparent" -gt 0 ] && [ "$(awk '$4 != 255' "$work/clear.txt" "$work/over.txt" | wc -l)" -eq 0 ] &&
    [ "$(paste -d' ' "$work/plain.txt" "$work/over.txt" | awk '$4 == 0 && !($5 == 255 && $6 == 0 && $7 == 255)' | wc -l)" -eq 0 ] &&
    [ "$(paste -d' ' "$work/plain.txt" "$work/clear.txt" | awk '$4 == 0 && !($5 == 0 && $6 == 0 && $7 == 0)' | wc -l)" -eq 0 ] &&
    [ "$(paste -d' ' "$work/plain.txt" "$work/over.txt" | awk '$4 == 255 && ($1 != $5 || $2 != $6 || $3 != $7)' | wc -l)" -eq 0 ]; then
    pass "--clear 0,0,0,255 and --background 255,0,255: opaque stills, the colour where $transparent pixels were transparent"
else
    fail "stills over a colour: $transparent transparent pixels; clear: $(sort "$work/clear.txt" | uniq -c | head -3 | tr '\n' ' ')" \
        "over: $(sort "$work/over.txt" | uniq -c | head -3 | tr '\n' ' ')"
fi
if ! "$host" render "$plugin" --pattern bars --size 64x36 -q --background 300,0,0 2>"$work/bad.err" &&
    [ "$(cat "$work/bad.err")" = "render: --background 300,0,0: expected r,g,b, each 0 to 255" ]; then
    pass "--background out of range refused"
else
    fail "--background 300,0,0: said $(cat "$work/bad.err")"
fi
finish
