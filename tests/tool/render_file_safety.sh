#!/usr/bin/env bash
# A render never loses a file: a failed render leaves an existing output byte for byte as it was, a stopped
# render leaves no partial file, a folder of frames changes only when the whole render succeeded, and an unknown
# format or a missing folder fail before the first frame.
source "$(dirname "$0")/common.bash"

# Existing outputs survive a render whose input is missing and one whose encoder fails.
printf 'earlier video' >"$work/keep.mp4"
printf 'earlier picture' >"$work/keep.png"
cp "$work/keep.mp4" "$work/before.mp4"
cp "$work/keep.png" "$work/before.png"
if "$host" render "$plugin" --input "$work/missing.jpg" --out-video "$work/keep.mp4" --out "$work/keep.png" \
    2>"$work/missing.err"; then
    fail "a render of a missing input succeeded"
fi
grep -qx "render: cannot open $work/missing.jpg: No such file or directory" "$work/missing.err" ||
    fail "missing input: message was: $(cat "$work/missing.err")"
# An encoder that gives up after the first bytes: the tool keeps writing into a closed pipe (SIGPIPE).
mkdir "$work/bin"
cat >"$work/bin/ffmpeg" <<'FAKE'
#!/bin/sh
head -c 100 >/dev/null
echo "Conversion failed!" >&2
exit 1
FAKE
chmod +x "$work/bin/ffmpeg"
if PATH="$work/bin:$PATH" "$host" render "$plugin" --pattern bars --size 64x36 --frames 3 -q \
    --out-video "$work/keep.mp4" --out "$work/keep.png" 2>"$work/encoder.err"; then
    fail "a render into a failing encoder succeeded"
fi
[ "$(cat "$work/encoder.err")" = "render: ffmpeg stopped encoding: Conversion failed!" ] ||
    fail "encoder failure: message was: $(cat "$work/encoder.err")"
if cmp -s "$work/keep.mp4" "$work/before.mp4" && cmp -s "$work/keep.png" "$work/before.png"; then
    pass "failed renders left the existing files unchanged"
else
    fail "a failed render changed an existing output"
fi
[ "$(leftovers "$work")" -eq 0 ] || fail "failed renders left temporary files: $(ls -a "$work")"

# Refused before the first frame: --out-every would hold frame_0000.png if one frame had been drawn.
mkdir "$work/frames"
while read -r what option value expect; do
    [ -z "$what" ] && continue
    value=${value//WORK/$work}
    expect=${expect//WORK/$work}
    if "$host" render "$plugin" --pattern bars --size 64x36 --frames 2 --out-every "$work/frames" \
        "$option" "$value" 2>"$work/refused.err"; then
        fail "$what: the render succeeded"
    elif [ -n "$(ls -A "$work/frames")" ]; then
        fail "$what: frames were drawn before the refusal"
    elif ! grep -q "$expect" "$work/refused.err"; then
        fail "$what: message was: $(cat "$work/refused.err")"
    else
        pass "$what refused before the first frame: $(cat "$work/refused.err")"
    fi
done <<'CASES'
unknown-picture-extension  --out        WORK/last.jpg         unknown picture format
unknown-video-extension    --out-video  WORK/clip.avi2        unknown video format
missing-folder-picture     --out        WORK/nowhere/last.png cannot write into WORK/nowhere
missing-folder-video       --out-video  WORK/nowhere/clip.mp4 cannot write into WORK/nowhere
CASES

# Upper-case extensions are the same formats.
if "$host" render "$plugin" --pattern bars --size 64x36 -q --out "$work/UPPER.PNG" --out-video "$work/UPPER.MOV" &&
    [ "$(head -c 4 "$work/UPPER.PNG" | tail -c 3)" = "PNG" ] && [ "$(probe "$work/UPPER.MOV" codec_name)" = qtrle ]; then
    pass "upper-case .PNG and .MOV written as PNG and QuickTime Animation"
else
    fail "upper-case extensions"
fi

# Files and their bytes under a folder, hidden ones included, for "byte for byte as it was".
snapshot() {
    (cd "$1" && find . -type f -exec sha256sum {} + | sort)
}
# Waits until a render's hidden frame folder beside `folder` holds its second frame.
await_frames() {
    for _ in $(seq 600); do
        compgen -G "$(dirname "$1")/.$(basename "$1").partial-*/frame_0001.png" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# SIGTERM while a video and frames are being written: exit 143, neither the video nor a temporary file stays.
"$host" render "$plugin" --pattern performer:walk --size 64x36 --frames 100000 -q --out-video "$work/stopped.mp4" \
    --out-every "$work/frames" 2>"$work/stopped.err" &
pid=$!
await_frames "$work/frames" || fail "the stopped render drew no frames"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -eq 143 ] && [ ! -e "$work/stopped.mp4" ] && [ "$(leftovers "$work")" -eq 0 ] &&
    [ -z "$(ls -A "$work/frames")" ]; then
    pass "stopped render: exit 143, no partial video or frames ($(cat "$work/stopped.err"))"
else
    fail "stopped render: exit $status, left $(ls -a "$work" "$work/frames" | tr '\n' ' ')"
fi

# SIGTERM while one frame takes minutes (here its input never arrives, as a frame 16384 wide on a software driver
# keeps the driver busy): the frame shows progress of its own, and the run ends as a stop between frames does,
# without waiting for the frame; the earlier picture stays. `timeout` only keeps a broken build from hanging.
mkdir "$work/slow"
cat >"$work/slow/ffmpeg" <<FAKE
#!/bin/sh
echo \$\$ >"$work/stuck.pid"
exec sleep 300
FAKE
printf 'earlier picture' >"$work/stuck.png"
chmod +x "$work/slow/ffmpeg"
PATH="$work/slow:$PATH" timeout 120 "$host" render "$plugin" --input "lavfi:testsrc2=size=64x36:rate=30" \
    --frames 1 --out "$work/stuck.png" 2>"$work/stuck.err" &
pid=$!
for _ in $(seq 600); do
    grep -q "drawing for" "$work/stuck.err" && break
    sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ -s "$work/stuck.pid" ] && kill "$(cat "$work/stuck.pid")" 2>/dev/null || true
if [ "$status" -eq 143 ] && grep -qx "$work/stuck.png: frame 1/1 drawing for [0-9]* s" "$work/stuck.err" &&
    [ "$(tail -n 1 "$work/stuck.err")" = "render: stopped by SIGTERM; no output written" ] &&
    [ "$(cat "$work/stuck.png")" = "earlier picture" ] && [ "$(leftovers "$work")" -eq 0 ]; then
    pass "SIGTERM in a long frame: exit 143 ($(tr '\n' ' ' <"$work/stuck.err"))"
else
    fail "SIGTERM in a long frame: exit $status, said $(cat "$work/stuck.err"); left $(ls -a "$work" | tr '\n' ' ')"
fi

# A frame larger than the memory there is, refused before the GL driver is asked (-v would name the driver).
status=0
(ulimit -v 1500000 && "$host" render "$plugin" --pattern bars --size 8192x8192 -v --out "$work/huge.png") \
    2>"$work/huge.err" || status=$?
if [ "$status" -eq 1 ] && grep -Eqx 'render: size 8192x8192 needs about [0-9]+\.[0-9] GB of memory \(about 32 bytes a pixel\), more than the [0-9]+\.[0-9] GB available; choose a smaller --size' "$work/huge.err" &&
    [ "$(wc -l <"$work/huge.err")" -eq 1 ] && [ ! -e "$work/huge.png" ] && [ "$(leftovers "$work")" -eq 0 ]; then
    pass "too large for the memory: $(cat "$work/huge.err")"
else
    fail "too large for the memory: exit $status, said $(cat "$work/huge.err")"
fi

# Temporary outputs of killed runs: removed by the next run when their process is gone, and said so; those of a
# live process and other names that only look alike stay.
mkdir "$work/left"
sh -c 'exit 0' &
gone=$!
wait "$gone"
for name in ".last.png.partial-$gone.png" ".clip.mp4.partial-$gone.mp4" ".last.png.partial-$$.png" \
    ".last.png.partial-12x.png" ".last.png.partial-$gone.mp4" "last.png.partial-$gone.png" ".notes.partial-$gone.txt"; do
    printf 'x' >"$work/left/$name"
done
mkdir "$work/left/.frames.partial-$gone" "$work/left/.mine.partial-$gone"
printf 'x' >"$work/left/.frames.partial-$gone/frame_0003.png"
printf 'x' >"$work/left/.mine.partial-$gone/notes.txt"
"$host" render "$plugin" --pattern bars --size 32x18 -q --out "$work/left/last.png" 2>"$work/left.err"
kept=$(cd "$work/left" && ls -a | grep partial | sort | tr '\n' ' ')
want_kept=$(printf '%s\n' ".last.png.partial-$$.png" ".last.png.partial-12x.png" ".last.png.partial-$gone.mp4" \
    "last.png.partial-$gone.png" ".mine.partial-$gone" ".notes.partial-$gone.txt" | sort | tr '\n' ' ')
want_said=$(printf 'render: removed %s, left by an earlier render that was killed\n' "$work/left/.clip.mp4.partial-$gone.mp4" \
    "$work/left/.frames.partial-$gone" "$work/left/.last.png.partial-$gone.png")
if [ "$kept" = "$want_kept" ] && [ "$(cat "$work/left.err")" = "$want_said" ]; then
    pass "stale temporary outputs of a gone process removed and named; the rest kept"
else
    fail "stale temporary outputs: kept $kept (want $want_kept); said $(cat "$work/left.err")"
fi
rm -rf "$work/left"

# A folder of frames from an earlier run is left byte for byte as it was by a render stopped with SIGINT and by
# one whose encoder fails after the first frames were drawn.
mkdir "$work/sequence"
for n in 0 1 2; do printf 'earlier frame %d' "$n" >"$work/sequence/frame_000$n.png"; done
printf 'notes' >"$work/sequence/.notes"
snapshot "$work/sequence" >"$work/sequence.before"
"$host" render "$plugin" --pattern performer:walk --size 64x36 --frames 100000 -q --out-every "$work/sequence" \
    2>"$work/interrupted.err" &
pid=$!
await_frames "$work/sequence" || fail "the interrupted render drew no frames"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
snapshot "$work/sequence" >"$work/sequence.interrupted"
if PATH="$work/bin:$PATH" "$host" render "$plugin" --pattern performer:walk --size 64x36 --frames 20 -q \
    --out-every "$work/sequence" --out-video "$work/failing.mp4" 2>"$work/failing.err"; then
    fail "a render of frames into a failing encoder succeeded"
fi
snapshot "$work/sequence" >"$work/sequence.failed"
if [ "$status" -eq 130 ] && cmp -s "$work/sequence.before" "$work/sequence.interrupted" &&
    cmp -s "$work/sequence.before" "$work/sequence.failed" && [ "$(leftovers "$work")" -eq 0 ]; then
    pass "stopped (exit 130) and failed renders left the frame folder byte for byte as it was"
else
    fail "frame folder changed: exit $status; $(diff "$work/sequence.before" "$work/sequence.interrupted")" \
        "$(diff "$work/sequence.before" "$work/sequence.failed") $(ls -a "$work")"
fi

# A shorter sequence over a longer one: the new frames replace theirs, the older ones past its end are named in a
# warning, and removed with --overwrite.
mkdir "$work/longer"
for n in 0 1 2 3 4 5; do printf 'earlier frame %d' "$n" >"$work/longer/frame_000$n.png"; done
"$host" render "$plugin" --pattern bars --size 64x36 --frames 2 -q --out-every "$work/longer" 2>"$work/longer.err"
expected="render: warning: $work/longer still holds 4 frames (frame_0002.png to frame_0005.png) of an earlier, longer render (--overwrite removes them)"
if [ "$(cat "$work/longer.err")" = "$expected" ] && [ "$(head -c 4 "$work/longer/frame_0001.png" | tail -c 3)" = PNG ] &&
    [ "$(cat "$work/longer/frame_0005.png")" = "earlier frame 5" ]; then
    pass "shorter sequence: new frames in place, the older ones named ($(cat "$work/longer.err"))"
else
    fail "shorter sequence: said $(cat "$work/longer.err"); folder: $(ls "$work/longer" | tr '\n' ' ')"
fi
"$host" render "$plugin" --pattern bars --size 64x36 --frames 3 -q --out-every "$work/longer" --overwrite \
    2>"$work/overwrite.err"
if [ "$(ls "$work/longer" | tr '\n' ' ')" = "frame_0000.png frame_0001.png frame_0002.png " ] &&
    grep -q "removed 3 frames (frame_0003.png to frame_0005.png)" "$work/overwrite.err"; then
    pass "--overwrite removed the older frames past the new sequence"
else
    fail "--overwrite: said $(cat "$work/overwrite.err"); folder: $(ls "$work/longer" | tr '\n' ' ')"
fi
finish
