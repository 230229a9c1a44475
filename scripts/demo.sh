#!/usr/bin/env bash
# The main job: builds the Linux plugin and renders a short demo through it with the headless host, as a VJ host
# would drive it, into out/demo.mp4: ffmpeg's test picture in green glyphs, then a walking figure keyed over
# transparency in cyan, then the same figure shedding debris (digital squares, then sparks). Needs the packages
# of scripts/install-deps.sh.
# Size and length: QUARN_DEMO_SIZE (default 960x540), QUARN_DEMO_SECONDS per part (default 4).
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

start=$SECONDS
"$host" render "$plugin" --input "lavfi:testsrc2=size=$size:rate=$fps" --size "$size" --frames "$frames" \
    --fps "$fps" --bpm 124 --set Palette=Green --set Glow=0.6 --out-video "$work/part1.mp4"
"$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$frames" --fps "$fps" \
    --time-start "$seconds" --bpm 124 --set Palette=Cyan --set Cell_Size=12 --out-video "$work/part2.mp4"
# Debris: half the part with the effect's own "Auto" material (digital squares), half with sparks.
half=$((frames / 2))
"$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$half" --fps "$fps" \
    --time-start "$((2 * seconds))" --bpm 124 --set Palette=Green --set Cell_Size=12 --set Scope=Person --set Material=Auto \
    --set Debris=1 --out-video "$work/part3.mp4"
"$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$half" --fps "$fps" \
    --time-start "$((2 * seconds))" --bpm 124 --set Palette=Red --set Cell_Size=12 --set Scope=Person --set Material=Sparks \
    --set Debris=1 --out-video "$work/part4.mp4"
printf "file '%s'\n" "$work"/part{1,2,3,4}.mp4 >"$work/parts.txt"
ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i "$work/parts.txt" -c copy out/demo.mp4
echo "out/demo.mp4: $((2 * frames + 2 * half)) frames at $size rendered in $((SECONDS - start)) s"
