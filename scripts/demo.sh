#!/usr/bin/env bash
# The main job: builds the Linux plugin and renders a short demo through it with the headless host, as a VJ host
# would drive it, into out/demo.mp4: ffmpeg's test picture in green glyphs, then a walking figure keyed over
# transparency in cyan, then the same figure shedding debris (digital squares, then sparks). Needs the packages
# of scripts/install-deps.sh.
# Size and length: QUARN_DEMO_SIZE (default 960x540, 16:9), QUARN_DEMO_SECONDS per part (default 4, up to 8).
# The host prints its progress on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${QUARN_DEMO_SIZE:-960x540}
seconds=${QUARN_DEMO_SECONDS:-4}
fps=30
frames=$((seconds * fps))

cmake --preset linux >/dev/null
cmake --build --preset linux --target Quarn_ASCII quarn_host
host=build/linux/tools/host/quarn_host
plugin=build/linux/Quarn_ASCII.so
mkdir -p out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The walking figure crosses the frame in 4 * aspect + 1.6 s (8.7 s at 16:9) and is centred at that time. Parts
# 2 and 3 are one walk, each part starting at the host time where the one before ended, so the figure does not
# jump at a cut; the walk starts one part's length before the centring time, so the figure's centre stays in the
# picture from the first cut to the end.
walk_start=$(awk -v s="$seconds" 'BEGIN { printf "%.3f", 4 * 16 / 9 + 1.6 - s }')
# The host time $2 frames after host time $1.
after() {
    awk -v t="$1" -v n="$2" -v f="$fps" 'BEGIN { printf "%.3f", t + n / f }'
}

start=$SECONDS
echo "part 1 of 3: ffmpeg's test picture, $frames frames at $size"
"$host" render "$plugin" --input "lavfi:testsrc2=size=$size:rate=$fps" --size "$size" --frames "$frames" \
    --fps "$fps" --bpm 124 --set Palette=Green --set Glow=0.6 --out-video "$work/part1.mp4"
echo "part 2 of 3: the walking figure, $frames frames at $size"
"$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$frames" --fps "$fps" \
    --time-start "$walk_start" --bpm 124 --set Palette=Cyan --set Cell_Size=12 --out-video "$work/part2.mp4"
# Debris on the person scope (its outline is where pieces break off): half the part with the effect's own
# "Auto" material (digital squares), half with sparks.
half=$((frames / 2))
echo "part 3 of 3: the figure shedding debris, $((2 * half)) frames at $size"
part_start=$(after "$walk_start" "$frames")
for material in Auto Sparks; do
    palette=$([ "$material" = Auto ] && echo Green || echo Red)
    "$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$half" --fps "$fps" \
        --time-start "$part_start" --bpm 124 --set Palette="$palette" --set Cell_Size=12 --set Scope=Person \
        --set Material="$material" --set Debris=1 --out-video "$work/part3-$material.mp4"
    part_start=$(after "$part_start" "$half")
done
printf "file '%s'\n" "$work/part1.mp4" "$work/part2.mp4" "$work/part3-Auto.mp4" "$work/part3-Sparks.mp4" \
    >"$work/parts.txt"
ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i "$work/parts.txt" -c copy out/demo.mp4
echo "out/demo.mp4: $((2 * frames + 2 * half)) frames at $size rendered in $((SECONDS - start)) s"
