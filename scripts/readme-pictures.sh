#!/usr/bin/env bash
# Renders the pictures of the README and the control guide (docs/images/) through the built plugin and the
# headless host, from inputs the repository makes: the generated performer and ffmpeg's test picture, and one
# screenshot of the live view (needs xvfb-run). Run it after changing anything that shows, and commit the
# pictures it writes.
#   QUARN_PICTURES_SIZE (default 640x360), QUARN_PICTURES_OUT (default docs/images),
#   QUARN_PICTURES_MAX_FRAMES (caps every row's frame count; for a quick check),
#   QUARN_PICTURES_ONLY (a grep pattern: render only the rows whose name matches),
#   QUARN_HOST and QUARN_PLUGIN (default: build them with the linux preset).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${QUARN_PICTURES_SIZE:-640x360}
out=${QUARN_PICTURES_OUT:-docs/images}
max_frames=${QUARN_PICTURES_MAX_FRAMES:-0}
if [ -z "${QUARN_HOST:-}" ] || [ -z "${QUARN_PLUGIN:-}" ]; then
    cmake --preset linux >/dev/null
    cmake --build --preset linux --target Quarn_ASCII quarn_host
fi
host=${QUARN_HOST:-build/linux/tools/host/quarn_host}
plugin=${QUARN_PLUGIN:-build/linux/Quarn_ASCII.so}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One picture per row: file name, input, frames, host time of the first frame, then the control settings.
# Inputs: `performer` is the generated figure walking over transparency; `testcard` is ffmpeg's test picture.
# The last frame is kept, shown over black. Add rows here; the README and docs/controls.md refer to the names.
pictures() {
    cat <<'TABLE'
palette-red          performer  8   0.8  Palette=Red
palette-cyan         performer  8   0.8  Palette=Cyan
palette-green        performer  8   0.8  Palette=Green
palette-white        performer  8   0.8  Palette=White
palette-source       testcard   1   0    Palette=Source Person_Only=off
studio-3d            performer  8   0.8  Palette=Cyan Scope=Person Studio_3D=1 Volume_3D=0.6
motion-mode          performer  16  0.8  Palette=Green Motion_Mode=Motion Person_Only=off Background=0.5
render-scale-full    testcard   1   0    Palette=Green Person_Only=off Render_Scale=Full
render-scale-75      testcard   1   0    Palette=Green Person_Only=off Render_Scale=75%
render-scale-50      testcard   1   0    Palette=Green Person_Only=off Render_Scale=50%
render-scale-auto    testcard   1   0    Palette=Green Person_Only=off Render_Scale=Auto
cell-size-8          performer  8   0.8  Palette=Cyan Cell_Size=8
cell-size-24         performer  8   0.8  Palette=Cyan Cell_Size=24
floor-on             testcard   1   0    Palette=White Person_Only=off Floor=0.4
debris-digital       performer  24  0.8  Palette=Green Cell_Size=12 Scope=Person Material=Digital Debris=1
debris-fragment      performer  24  0.8  Palette=Cyan Cell_Size=12 Scope=Person Material=Fragment Debris=1
debris-sparks        performer  24  0.8  Palette=Red Cell_Size=12 Scope=Person Material=Sparks Debris=1
debris-water         performer  24  0.8  Palette=White Cell_Size=12 Scope=Person Material=Water Debris=1
TABLE
}

input_args() {
    case $1 in
        performer) echo "--pattern performer:walk" ;;
        testcard) echo "--input lavfi:testsrc2=size=$size:rate=30" ;;
        *)
            echo "unknown input $1" >&2
            return 1
            ;;
    esac
}

count=0
while read -r name input frames start settings; do
    [ -z "$name" ] && continue
    if [ -n "${QUARN_PICTURES_ONLY:-}" ] && ! grep -q -- "$QUARN_PICTURES_ONLY" <<<"$name"; then continue; fi
    if [ "$max_frames" -gt 0 ] && [ "$frames" -gt "$max_frames" ]; then frames=$max_frames; fi
    read -ra inputs <<<"$(input_args "$input")"
    sets=()
    for s in $settings; do sets+=(--set "$s"); done
    "$host" render "$plugin" "${inputs[@]}" --size "$size" --frames "$frames" --fps 30 --time-start "$start" \
        --bpm 124 -q "${sets[@]}" --out "$work/$name.png"
    ffmpeg -nostdin -v error -y -i "$work/$name.png" \
        -filter_complex "color=black:s=$size[bg];[bg][0:v]overlay=format=auto,format=rgb24" \
        -frames:v 1 "$out/$name.png"
    echo "$out/$name.png"
    count=$((count + 1))
done < <(pictures)

# The live view with its panel (README "Live preview"): a scripted run under a virtual X server, the window
# made smaller and fewer colours so that the file stays small.
if [ -z "${QUARN_PICTURES_ONLY:-}" ] || grep -q -- "$QUARN_PICTURES_ONLY" <<<live-preview; then
    frames=8
    if [ "$max_frames" -gt 0 ] && [ "$frames" -gt "$max_frames" ]; then frames=$max_frames; fi
    xvfb-run -a -s "-screen 0 1280x720x24" "$host" live "$plugin" --pattern performer:walk --size "$size" \
        --frames "$frames" --fps 30 --bpm 124 --set Palette=Cyan --screenshot "$work/live-preview.png"
    ffmpeg -nostdin -v error -y -i "$work/live-preview.png" -filter_complex \
        "scale=960:540:flags=area,split[a][b];[a]palettegen=max_colors=48[p];[b][p]paletteuse=dither=none" \
        -frames:v 1 "$out/live-preview.png"
    echo "$out/live-preview.png"
    count=$((count + 1))
fi
echo "$count pictures at $size in $out"
