#!/usr/bin/env bash
# Renders the pictures of the README and the control guide (docs/images/) through the built plugin and the
# headless host, from inputs the repository makes: the generated stage figure and ffmpeg's test picture, and one
# screenshot of the live view (needs xvfb-run). Run it after changing anything that shows, and commit the
# pictures it writes.
# Glyphs are drawn per output pixel, so a small frame blurs them into bands: every picture is rendered at
# 1280x720, and beside each NAME.png comes NAME-crop.png, a quarter of the width and a third of the height cut
# out at 1:1 (around the figure, or a busy part of the test picture), where the glyphs show as they are.
#   QUARN_PICTURES_SIZE (default 1280x720), QUARN_PICTURES_OUT (default docs/images),
#   QUARN_PICTURES_MAX_FRAMES (caps every row's frame count; for a quick check),
#   QUARN_PICTURES_ONLY (a grep pattern: render only the rows whose name matches),
#   QUARN_HOST and QUARN_PLUGIN (default: build them with the linux preset).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${QUARN_PICTURES_SIZE:-1280x720}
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

# One picture per row: file name, input, frames, host time of the first frame, what the picture is shown over,
# then the control settings. Inputs: `dance` and `walk` are the generated stage figure over transparency (the
# dance's last frame here has the right arm raised; the walk crosses the middle going right at time 0); `dark`
# is the dancing figure in a navy shirt and black trousers, and `dark-lifted` the same frame with its levels
# lifted (a gamma of 2.5) as a host's levels effect in front of the plugin would; `testcard` is ffmpeg's test
# picture. The last frame is kept, shown over black, or over a grey checkerboard where what is transparent
# matters. Add rows here; the README and docs/controls.md refer to the names.
# The figure rows use the settings chosen for a first look (as scripts/demo.sh and the live view do), not the
# plugin's defaults: Contrast 0.3 keeps the shadowed side of the body in glyphs, Inertia 0.4 shows the lag
# without tearing fast limbs apart. Rows about a control set it themselves.
look="Contrast=0.3 Inertia=0.4"
pictures() {
    sed "s/\$look/$look/" <<'TABLE'
palette-red          dance        8   0.6667  black    Palette=Red $look
palette-cyan         dance        8   0.6667  black    Palette=Cyan $look
palette-green        dance        8   0.6667  black    Palette=Green $look
palette-white        dance        8   0.6667  black    Palette=White $look
palette-source       testcard     1   0       black    Palette=Source Person_Only=off
studio-3d            dance        8   0.6667  black    Palette=Cyan Scope=Person Studio_3D=1 Volume_3D=0.6 $look
motion-mode          walk         16  0.8     black    Palette=Green Motion_Mode=Motion Person_Only=off Background=0.5 $look
render-scale-full    testcard     1   0       black    Palette=Green Person_Only=off Render_Scale=Full
render-scale-75      testcard     1   0       black    Palette=Green Person_Only=off Render_Scale=75%
render-scale-50      testcard     1   0       black    Palette=Green Person_Only=off Render_Scale=50%
render-scale-auto    testcard     1   0       black    Palette=Green Person_Only=off Render_Scale=Auto
cell-size-8          dance        8   0.6667  black    Palette=Cyan Cell_Size=8 $look
cell-size-24         dance        8   0.6667  black    Palette=Cyan Cell_Size=24 $look
floor-on             testcard     1   0       black    Palette=White Person_Only=off Floor=0.4
glow-0               testcard     1   0       black    Palette=Cyan Glow=0
glow-1               testcard     1   0       black    Palette=Cyan Glow=1
person-only-on       testcard     1   0       checker  Palette=Green Person_Only=on
person-only-off      testcard     1   0       checker  Palette=Green Person_Only=off
inertia-0            walk         12  0.8     black    Palette=White Contrast=0.3 Inertia=0
inertia-2            walk         12  0.8     black    Palette=White Contrast=0.3 Inertia=2
debris-digital       dance        24  0.2     black    Palette=Green Cell_Size=12 Scope=Person Material=Digital Debris=1 $look
debris-fragment      dance        24  0.2     black    Palette=Cyan Cell_Size=12 Scope=Person Material=Fragment Debris=1 $look
debris-sparks        dance        24  0.2     black    Palette=Red Cell_Size=12 Scope=Person Material=Sparks Debris=1 $look
debris-water         dance        24  0.2     black    Palette=White Cell_Size=12 Scope=Person Material=Water Debris=1 $look
dark-clothes         dark         8   0.6667  black    Palette=Cyan Inertia=0.4
dark-clothes-lifted  dark-lifted  8   0.6667  black    Palette=Cyan Contrast=0.2 Inertia=0.4
TABLE
}

input_args() {
    case $1 in
        dance | walk) echo "--pattern performer:$1" ;;
        dark) echo "--pattern performer:dance:dark" ;;
        dark-lifted) echo "--input $(lifted_dark "$2" "$3")" ;;
        testcard) echo "--input lavfi:testsrc2=size=$size:rate=30" ;;
        *)
            echo "unknown input $1" >&2
            return 1
            ;;
    esac
}

# The dark-clothed figure's frame at the end of a row ($1 frames from host time $2), every colour raised to the
# power 0.4: a still picture (PAM, straight alpha) in the work folder; prints its path.
lifted_dark() {
    local frame lift="255*pow(val/255\\,0.4)"
    frame=$(awk -v f="$1" -v t="$2" 'BEGIN { printf "%d", (t + (f - 1) / 30) * 30 + 0.5 }')
    "$host" pattern performer:dance:dark --size "$size" --frame "$frame" --fps 30 --out "$work/dark.pam"
    ffmpeg -nostdin -v error -y -i "$work/dark.pam" -vf "lutrgb=r=$lift:g=$lift:b=$lift" -pix_fmt rgba \
        -f image2 -c:v pam "$work/dark-lifted.pam"
    echo "$work/dark-lifted.pam"
}

# The 1:1 crop: a quarter of the width and a third of the height, around the head and shoulders of the figure in
# the last frame of a figure row (the dance stays in the middle; the walk goes to and fro across it, 0.32 picture
# heights either way, once there and back in 8 s), else where the test picture is busiest.
crop_filter() {
    local input=$1 frames=$2 start=$3
    awk -v s="$size" -v input="$input" -v f="$frames" -v t="$start" 'BEGIN {
        split(s, d, "x"); w = d[1]; h = d[2]; cw = int(w / 4); ch = int(h / 3)
        cx = w * 0.72; cy = h * 0.7  # the test picture: colour bars, grey ramps and its moving square
        if (input != "testcard") { cx = w * 0.5; cy = h * 0.3 }
        if (input == "walk") {
            reach = w / h / 2 - 0.22; if (reach > 0.32) reach = 0.32; if (reach < 0) reach = 0
            cx = w * 0.5 + h * reach * sin(2 * 3.14159265 * (t + (f - 1) / 30) / 8)
        }
        x = int(cx - cw / 2); y = int(cy - ch / 2)
        x = x < 0 ? 0 : (x > w - cw ? w - cw : x); y = y < 0 ? 0 : (y > h - ch ? h - ch : y)
        printf "crop=%d:%d:%d:%d", cw, ch, x, y
    }'
}

# What a picture is shown over: black, or a checkerboard of two greys in 16-pixel squares.
background() {
    case $1 in
        black) echo "color=black:s=$size" ;;
        checker) echo "color=gray:s=$size,geq=lum='if(mod(floor(X/16)+floor(Y/16),2),112,72)':cb=128:cr=128" ;;
        *)
            echo "unknown background $1" >&2
            return 1
            ;;
    esac
}

count=0
while read -r name input frames start over settings; do
    [ -z "$name" ] && continue
    if [ -n "${QUARN_PICTURES_ONLY:-}" ] && ! grep -q -- "$QUARN_PICTURES_ONLY" <<<"$name"; then continue; fi
    if [ "$max_frames" -gt 0 ] && [ "$frames" -gt "$max_frames" ]; then frames=$max_frames; fi
    read -ra inputs <<<"$(input_args "$input" "$frames" "$start")"
    sets=()
    for s in $settings; do sets+=(--set "$s"); done
    "$host" render "$plugin" "${inputs[@]}" --size "$size" --frames "$frames" --fps 30 --time-start "$start" \
        --bpm 124 -q "${sets[@]}" --out "$work/$name.png"
    # RGB, each row predicted from its best neighbour: the smallest PNG of the same pixels.
    ffmpeg -nostdin -v error -y -i "$work/$name.png" \
        -filter_complex "$(background "$over")[bg];[bg][0:v]overlay=format=auto,format=rgb24,split[full][part];[part]$(crop_filter "$input" "$frames" "$start")[crop]" \
        -map '[full]' -frames:v 1 -pred mixed "$out/$name.png" -map '[crop]' -frames:v 1 -pred mixed "$out/$name-crop.png"
    echo "$out/$name.png $out/$name-crop.png"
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
