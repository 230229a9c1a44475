#!/usr/bin/env bash
# The main job: builds the Linux plugin and renders a short demo through it with the headless host, as a VJ host
# would drive it, into out/demo.mp4: ffmpeg's test picture in green glyphs, then a walking figure keyed over
# transparency in cyan. Needs the packages of scripts/install-deps.sh.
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
printf "file '%s'\nfile '%s'\n" "$work/part1.mp4" "$work/part2.mp4" >"$work/parts.txt"
ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i "$work/parts.txt" -c copy out/demo.mp4
echo "out/demo.mp4: $((2 * frames)) frames at $size rendered in $((SECONDS - start)) s"
