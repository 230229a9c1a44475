#!/usr/bin/env bash
# The README's pictures come from scripts/readme-pictures.sh: it runs through every row at a tiny size, writing
# each picture and its 1:1 crop (a quarter of the width, a third of the height).
source "$(dirname "$0")/common.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
rows=$(sed -n "/<<'TABLE'/,/^TABLE/p" "$root/scripts/readme-pictures.sh" | grep -cv TABLE)
QUARN_HOST=$host QUARN_PLUGIN=$plugin QUARN_PICTURES_SIZE=48x27 QUARN_PICTURES_MAX_FRAMES=2 \
    QUARN_PICTURES_OUT=$work/images bash "$root/scripts/readme-pictures.sh" >"$work/log" 2>&1 ||
    fail "the pictures script failed: $(tail -3 "$work/log")"
# The rows at the size asked for, each with its crop, and the live view's screenshot at its own size.
made=$(find "$work/images" -name '*.png' ! -name live-preview.png | wc -l)
sizes=$(for f in "$work"/images/*.png; do
    [ "$(basename "$f")" = live-preview.png ] || ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$f"
done | sort -u | tr '\n' ' ')
if [ "$made" -eq $((2 * rows)) ] && [ "$sizes" = "12,9 48,27 " ]; then
    pass "pictures script: $rows pictures at 48x27, each with its 12x9 crop"
else
    fail "pictures script made $made files for $rows pictures, sizes: $sizes"
fi
live=$work/images/live-preview.png
if [ -e "$live" ] && [ "$(probe "$live" width,height | tr '\n' x)" = 960x540x ]; then
    pass "pictures script: the live view's screenshot at 960x540"
else
    fail "pictures script made no 960x540 live-preview.png"
fi
[ -e "$root/docs/images/live-preview.png" ] || fail "docs/images/live-preview.png is not committed"
for picture in $(sed -n "/<<'TABLE'/,/^TABLE/p" "$root/scripts/readme-pictures.sh" | grep -v TABLE | awk '{print $1}'); do
    for file in "$picture.png" "$picture-crop.png"; do
        [ -e "$root/docs/images/$file" ] || fail "docs/images/$file is not committed"
    done
done
finish
