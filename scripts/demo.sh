#!/usr/bin/env bash
# The main job: builds the Linux plugin and renders a short demo through it with the headless host, as a VJ host
# would drive it, into out/demo.mp4: ffmpeg's test picture in green glyphs, then the generated stage figure keyed
# over transparency walking in cyan, dancing in white, then dancing on while it sheds debris (digital squares,
# then sparks). Needs the packages of scripts/install-deps.sh.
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

# Settings for the figure, not the plugin's defaults: a lower Contrast keeps the shadowed side of the body in
# glyphs and a lower Inertia shows the lag without tearing fast arms and legs apart. The cell stays at its
# default 14, 7 pixels high at 540 lines: one pixel row for each of the 7 rows of a glyph's cell (at 12 the
# 6-pixel cells never sample the dash's row, and mid-grey clothes go blank). The test picture has no body to lag
# behind, so it runs without inertia.
figure=(--bpm 124 --set Contrast=0.3 --set Inertia=0.4 --set Glow=0.6)

# The host time $2 frames after host time $1.
after() {
    awk -v t="$1" -v n="$2" -v f="$fps" 'BEGIN { printf "%.3f", t + n / f }'
}

start=$SECONDS
echo "part 1 of 4: ffmpeg's test picture, $frames frames at $size"
"$host" render "$plugin" --input "lavfi:testsrc2=size=$size:rate=$fps" --size "$size" --frames "$frames" \
    --fps "$fps" --bpm 124 --set Palette=Green --set Glow=0.6 --set Inertia=0 --progress-label "demo part 1" \
    --out-video "$work/part1.mp4"
# The walk starts in the middle going right, turns at the right and comes back to the middle in 4 s.
echo "part 2 of 4: the figure walking, $frames frames at $size"
"$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$frames" --fps "$fps" \
    "${figure[@]}" --set Palette=Cyan --progress-label "demo part 2" --out-video "$work/part2.mp4"
# The dance is a 4 s loop; part 4 dances on from where part 3 ends, so the figure does not jump at the cut.
echo "part 3 of 4: the figure dancing, $frames frames at $size"
"$host" render "$plugin" --pattern performer:dance --size "$size" --frames "$frames" --fps "$fps" \
    "${figure[@]}" --set Palette=White --progress-label "demo part 3" \
    --out-video "$work/part3.mp4"
# Debris on the person scope (its outline is where pieces break off, more where it moves faster): half the part
# with the effect's own "Auto" material (digital squares), half with sparks.
half=$((frames / 2))
echo "part 4 of 4: the figure shedding debris, $((2 * half)) frames at $size"
part_start=$(after 0 "$frames")
for material in Auto Sparks; do
    palette=$([ "$material" = Auto ] && echo Green || echo Cyan)
    "$host" render "$plugin" --pattern performer:dance --size "$size" --frames "$half" --fps "$fps" \
        --time-start "$part_start" "${figure[@]}" --set Palette="$palette" --set Scope=Person \
        --set Material="$material" --set Debris=0.8 --progress-label "demo part 4 ($material)" \
        --out-video "$work/part4-$material.mp4"
    part_start=$(after "$part_start" "$half")
done
printf "file '%s'\n" "$work/part1.mp4" "$work/part2.mp4" "$work/part3.mp4" "$work/part4-Auto.mp4" \
    "$work/part4-Sparks.mp4" >"$work/parts.txt"
ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i "$work/parts.txt" -c copy out/demo.mp4
echo "out/demo.mp4: $((3 * frames + 2 * half)) frames at $size rendered in $((SECONDS - start)) s"
