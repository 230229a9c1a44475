#!/usr/bin/env bash
# The live view under a virtual X server: the scripted run shows the glyph picture beside the control panel; a
# control changed as the panel changes it changes the picture, and clicks on the panel reach the plugin; the
# plugin keeps the host's GL state; a preset saved live renders the same frame in `render`; a missing camera, a
# clip that ends, a window closed while recording and Ctrl-C leave no damaged file and end with one line.
source "$(dirname "$0")/common.bash"
panel=340 # pixels the panel takes on the right

# Every live run gets its own X server, 24 bits deep (GLX needs a true-colour visual).
live() {
    xvfb-run -a -s "-screen 0 1280x720x24" "$host" live "$plugin" "$@"
}

# Pixel counts of a screenshot, left of the panel (picture-*) and on it (panel-*): glyphs of the red and the
# green palette, the panel's blue accents (slider grabs, check marks), light text and the checkerboard squares.
census() {
    python3 - "$1" "$2" <<'PY'
import subprocess, sys
path, panel = sys.argv[1], int(sys.argv[2])
size = subprocess.check_output(["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                                path]).decode().split(",")
w, h = int(size[0]), int(size[1])
raw = subprocess.check_output(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"])
kinds = {"red": lambda r, g, b: r > 150 and r - g > 60 and r - b > 60,
         "green": lambda r, g, b: g > 150 and g - r > 50 and g - b > 20,
         "accent": lambda r, g, b: b > 200 and r < 100 and 110 < g < 170,
         "text": lambda r, g, b: min(r, g, b) > 200,
         "checker": lambda r, g, b: r == g == b and r in (102, 153)}
counts = {side + "-" + k: 0 for side in ("picture", "panel") for k in kinds}
for i in range(w * h):
    r, g, b = raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]
    side = "picture" if i % w < w - panel else "panel"
    for k, f in kinds.items():
        if f(r, g, b):
            counts[side + "-" + k] += 1
print("size=%dx%d" % (w, h), " ".join("%s=%d" % kv for kv in sorted(counts.items())))
PY
}

# Reads `name=value` from a census line.
count() {
    tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"
}

# The scripted run exactly as scripts call it: the default palette (Red) on the walking performer.
if live --pattern performer:walk --frames 6 --screenshot "$work/default.png" 2>"$work/default.err" &&
    [ ! -s "$work/default.err" ]; then
    c=$(census "$work/default.png" $panel)
    if [ "$(count "$c" size)" = 1280x720 ] && [ "$(count "$c" picture-red)" -gt 500 ] &&
        [ "$(count "$c" picture-checker)" -gt 10000 ] && [ "$(count "$c" picture-accent)" -eq 0 ] &&
        [ "$(count "$c" panel-accent)" -gt 200 ] && [ "$(count "$c" panel-text)" -gt 1000 ]; then
        pass "screenshot: red glyphs over the checkerboard beside the panel ($c)"
    else
        fail "screenshot: $c"
    fi
else
    fail "scripted live run: $(cat "$work/default.err")"
fi

# Green through the panel's path, with the GL state checked around every plugMain call; the preset and the
# plugin's frame it saves go to `render`, which must make the same frame at the same host time.
if live --pattern performer:walk --frames 6 --size 320x180 --window 800x450 --set Palette=Green --check-state \
    --screenshot "$work/green.png" --still "$work/live.png" --save-preset "$work/green.json" 2>"$work/green.err" &&
    [ ! -s "$work/green.err" ]; then
    c=$(census "$work/green.png" $panel)
    if [ "$(count "$c" picture-green)" -gt 100 ] && [ "$(count "$c" picture-red)" -eq 0 ]; then
        pass "Palette=Green turned the glyphs green, GL state kept ($c)"
    else
        fail "green run: $c"
    fi
    "$host" render "$plugin" --pattern performer:walk --frames 6 --size 320x180 -q --preset "$work/green.json" \
        --out "$work/render.png" || fail "render --preset"
    "$host" render "$plugin" --pattern performer:walk --frames 6 --size 320x180 -q --out "$work/plain.png" ||
        fail "render without the preset"
    if cmp -s "$work/live.png" "$work/render.png" && ! cmp -s "$work/live.png" "$work/plain.png"; then
        pass "render --preset makes the live frame byte for byte (and differs without it)"
    else
        fail "the live frame and render --preset differ (preset: $(tr -d '\n' <"$work/green.json"))"
    fi
else
    fail "live run with --check-state: $(cat "$work/green.err")"
fi

# Debris without Scope Person sheds nothing: the live view says why, once, however many frames it draws.
live --pattern performer:walk --frames 4 --size 160x90 --window 500x200 --set Debris=1 --set Material=Sparks \
    2>"$work/debris.err" || true
if [ "$(grep -c 'Debris sheds pieces only with Scope Person' "$work/debris.err")" -eq 1 ]; then
    pass "Debris with Scope Full Frame: one note saying why no piece appears"
else
    fail "Debris with Scope Full Frame: $(cat "$work/debris.err")"
fi

# The panel itself, played as a person would through XTEST on the default 1280x720 window: the Palette drop-down
# to Green, the Person Only box off, Ctrl+S saves the preset (not there yet, so made), S the plugin's frame.
xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    cd "$3"
    "$1" live "$2" --pattern performer:walk --size 160x90 --preset "$3/panel.json" --still "$3/panel.png" \
        2>"$3/panel.err" &
    pid=$!
    python3 "$4" "quarn_host live" wait:2 click:1030,170 click:970,224 click:957,270 key:ctrl+s key:s close
    wait $pid
    echo $? >"$3/panel.code"' _ "$host" "$plugin" "$work" "$(dirname "$0")/x_input.py"
if [ "$(cat "$work/panel.code")" = 0 ] && grep -q '"Palette": "Green"' "$work/panel.json" &&
    grep -q '"Person_Only": false' "$work/panel.json" && [ "$(grep -c ': ' "$work/panel.json")" = 25 ]; then
    c=$(census "$work/panel.png" 0)
    if [ "$(count "$c" picture-green)" -gt 0 ] && [ "$(count "$c" picture-red)" -eq 0 ]; then
        pass "panel clicks: Palette Green and Person Only off reached the plugin and the preset ($c)"
    else
        fail "panel clicks: the saved frame is not green: $c"
    fi
else
    fail "panel clicks: exit $(cat "$work/panel.code"), $(cat "$work/panel.err"),"\
        "preset: $(tr -d '\n' <"$work/panel.json" 2>/dev/null)"
fi

# A broken preset stops render before the first frame, naming the line.
printf '{"Palette": "Cyan",\n "Cell_Size" 12}\n' >"$work/broken.json"
if "$host" render "$plugin" --pattern bars --size 64x36 --preset "$work/broken.json" --out "$work/broken.png" \
    2>"$work/broken.err"; then
    fail "a broken preset was accepted"
elif [ "$(cat "$work/broken.err")" = "render: preset $work/broken.json: expected ':' after \"Cell_Size\" at line 2" ] &&
    [ ! -e "$work/broken.png" ]; then
    pass "broken preset: $(cat "$work/broken.err")"
else
    fail "broken preset: $(cat "$work/broken.err")"
fi

# A missing camera: one line, before anything is written.
if live --camera "$work/no-camera" --record "$work/camera.mp4" 2>"$work/camera.err"; then
    fail "a missing camera was accepted"
elif [ "$(cat "$work/camera.err")" = "live: no camera at $work/no-camera" ] && [ ! -e "$work/camera.mp4" ] &&
    [ "$(leftovers "$work")" -eq 0 ]; then
    pass "missing camera: $(cat "$work/camera.err")"
else
    fail "missing camera: $(cat "$work/camera.err"); files: $(ls -A "$work")"
fi

# A clip of 3 frames plays in a loop: 7 frames recorded, one line.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x90:rate=30 -frames:v 3 "$work/clip.mp4"
if live --input "$work/clip.mp4" --frames 7 --window 500x200 --record "$work/loop.mkv" 2>"$work/loop.err" &&
    [ "$(cat "$work/loop.err")" = "live: recorded 7 frames to $work/loop.mkv" ] &&
    [ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 "$work/loop.mkv")" = 7 ]; then
    pass "a 3-frame clip looped into a 7-frame recording"
else
    fail "looped clip: $(cat "$work/loop.err")"
fi

# The window closed while recording, once frames are coming (the QuickTime file grows from the first one): the
# video is finished and kept, one line says how many frames it holds.
xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    "$1" live "$2" --pattern performer:walk --size 160x90 --window 500x200 --record "$3/closed.mov" 2>"$3/closed.err" &
    pid=$!
    for _ in $(seq 300); do
        [ -n "$(find "$3" -name ".closed*partial*" -size +0)" ] && break
        sleep 0.2
    done
    python3 "$4" "quarn_host live" close
    wait $pid
    echo $? >"$3/closed.code"' _ "$host" "$plugin" "$work" "$(dirname "$0")/x_input.py"
frames=$(sed -n "s|^live: recorded \([0-9]*\) frames to $work/closed.mov\$|\1|p" "$work/closed.err")
if [ "$(cat "$work/closed.code")" = 0 ] && [ "$(wc -l <"$work/closed.err")" = 1 ] && [ -n "$frames" ] &&
    [ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
        "$work/closed.mov")" = "$frames" ] && [ "$(leftovers "$work")" -eq 0 ]; then
    pass "window closed while recording: $(cat "$work/closed.err")"
else
    fail "window closed: exit $(cat "$work/closed.code"), $(cat "$work/closed.err")"
fi

# Ctrl-C while recording: exit 130, one line, the earlier file of that name as it was, no temporary file.
printf 'earlier video' >"$work/kept.mp4"
xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    "$1" live "$2" --pattern performer:walk --size 160x90 --window 500x200 --record "$3/kept.mp4" 2>"$3/stop.err" &
    pid=$!
    for _ in $(seq 100); do
        [ -n "$(find "$3" -name ".*partial*")" ] && break
        sleep 0.2
    done
    sleep 2
    kill -INT $pid
    wait $pid
    echo $? >"$3/stop.code"' _ "$host" "$plugin" "$work"
if [ "$(cat "$work/stop.code")" = 130 ] &&
    [ "$(cat "$work/stop.err")" = "live: stopped by SIGINT; the recording was not kept" ] &&
    [ "$(cat "$work/kept.mp4")" = "earlier video" ] && [ "$(leftovers "$work")" -eq 0 ]; then
    pass "Ctrl-C: $(cat "$work/stop.err")"
else
    fail "Ctrl-C: exit $(cat "$work/stop.code"), $(cat "$work/stop.err"); files: $(ls -A "$work")"
fi
finish
