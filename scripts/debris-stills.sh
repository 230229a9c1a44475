#!/usr/bin/env bash
# Renders the README's debris stills through the plugin with the headless host: the walking performer in
# glyphs with pieces of a few materials breaking off it, one PNG per material shown over black, into
# docs/pictures/. Needs the packages of scripts/install-deps.sh.
# Size and length: QUARN_STILLS_SIZE (default 480x270), QUARN_STILLS_FRAMES (default 24, at 30 fps).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${QUARN_STILLS_SIZE:-480x270}
frames=${QUARN_STILLS_FRAMES:-24}

cmake --preset linux >/dev/null
cmake --build --preset linux --target Quarn_ASCII quarn_host
host=build/linux/tools/host/quarn_host
plugin=build/linux/Quarn_ASCII.so
mkdir -p docs/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FX_DEMO_CLOCK=1

# Each line: the Material label, the file name, extra controls.
while read -r material name options; do
    [ -z "$material" ] && continue
    read -ra extra <<<"$options"
    "$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$frames" --fps 30 --time-start 1 \
        --bpm 124 --set "Material=$material" --set Debris=1 --set Scope=Person "${extra[@]}" --out "$work/$name.png"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=black:s=$size" -i "$work/$name.png" \
        -filter_complex "[0][1]overlay=format=auto" -frames:v 1 "docs/pictures/debris-$name.png"
    echo "docs/pictures/debris-$name.png"
done <<'MATERIALS'
Digital    digital  --set Palette=Green --set Cell_Size=12
Fragment   fragment --set Palette=Cyan --set Cell_Size=12
Sparks     sparks   --set Palette=Red --set Cell_Size=12
Water      water    --set Palette=White --set Cell_Size=12
MATERIALS
