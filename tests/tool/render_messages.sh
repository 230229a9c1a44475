#!/usr/bin/env bash
# One clear line per problem, naming the thing and the cause; control names as a person types them.
source "$(dirname "$0")/common.bash"

# Each case: the exit status wanted, the standard error wanted (an extended regular expression matching the whole
# text), then the render arguments after the plugin.
check() {
    local want_status=$1 want=$2
    shift 2
    local status=0
    "$host" render "$plugin" -q "$@" 2>"$work/err" || status=$?
    if [ "$status" -eq "$want_status" ] && grep -Eqx -- "$want" "$work/err" ||
        { [ -z "$want" ] && [ "$status" -eq "$want_status" ] && [ ! -s "$work/err" ]; }; then
        pass "$* -> $(cat "$work/err")"
    else
        fail "$*: exit $status, said: $(cat "$work/err"); wanted exit $want_status: $want"
    fi
}

small=(--pattern bars --size 32x18)
check 1 'render: no control named "Palete"; did you mean "Palette"\?' "${small[@]}" --set Palete=Cyan
check 1 'render: no control named "Sparkle" \(quarn_host info lists them\)' "${small[@]}" --set Sparkle=1
check 1 'render: Palette has no option "Pink" \(options: Red, Cyan, Green, White, Source\)' "${small[@]}" \
    --set Palette=Pink
check 0 '' "${small[@]}" --set "cell size=20" --set palette=cyan --set PERSON_ONLY=off --set "Render Scale=75%" \
    --out "$work/names.png"
# Option labels: the start of one label is that label; a start shared by several is refused with them listed.
check 0 '' "${small[@]}" --set "Mask Source=Alpha" --set material=spa --set Scope=Person --set "Render Scale=75" \
    --out "$work/start.png"
check 1 'render: Material has several options starting "S": Solid, Sparks, Sand Dust' "${small[@]}" --set Material=S
check 1 'render: Palette has no option "Cyn"; did you mean Cyan\?' "${small[@]}" --set Palette=Cyn
# Rates and counts of zero, and outputs the system refuses, say why in words.
check 1 'quarn_host: --fps must be greater than 0 \(see --help\)' "${small[@]}" --fps 0
check 1 'quarn_host: --frames must be greater than 0 \(see --help\)' "${small[@]}" --frames 0
check 1 "render: cannot write into $work/later: No such file or directory \(make it first: mkdir -p $work/later\)" \
    "${small[@]}" --out "$work/later/a.png"
if [ -d /proc/self ]; then
    check 1 'render: cannot write into /proc: the folder takes no new files \(a virtual file system\)' \
        "${small[@]}" --out /proc/a.png
fi
# Renders that go ahead, but not quite as asked: one warning line each.
check 0 'render: warning: no --out, --out-every or --out-video: the frames are drawn and nothing is written' \
    "${small[@]}"
check 0 'render: warning: --input-hw 16x16 is smaller than the 32x18 input; the texture is 32x18' "${small[@]}" \
    --input-hw 16x16 --out "$work/hw.png"
check 0 "render: warning: $work/odd.mp4 is 34x20, not 33x19: its encoder needs even sides \(one transparent row or column added\)" \
    --pattern bars --size 33x19 --out-video "$work/odd.mp4"
# A clip that ends before the length it gives (here cut in half) is named once.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x36:rate=30 -frames:v 30 -c:v mjpeg "$work/whole.mkv"
head -c $(($(stat -c %s "$work/whole.mkv") / 2)) "$work/whole.mkv" >"$work/cut.mkv"
check 0 "render: warning: $work/cut.mkv ended after [0-9]+ of its 30 frames \(damaged or cut short\?\); the rest repeat its last frame" \
    --input "$work/cut.mkv" --out "$work/cut.png"

# The label start picks the same picture as the full label, and not the same as another label.
"$host" render "$plugin" -q --pattern bars --size 64x36 --set Palette=cy --out "$work/cy.png"
"$host" render "$plugin" -q --pattern bars --size 64x36 --set Palette=Cyan --out "$work/cyan.png"
"$host" render "$plugin" -q --pattern bars --size 64x36 --set Palette=Red --out "$work/red.png"
if "$host" compare "$work/cy.png" "$work/cyan.png" --tolerance 0 >/dev/null &&
    ! "$host" compare "$work/cy.png" "$work/red.png" --tolerance 0 >/dev/null; then
    pass "Palette=cy renders as Palette=Cyan"
else
    fail "Palette=cy does not render as Palette=Cyan"
fi

# A mistyped command gets the nearest one suggested.
status=0
"$host" rendr "$plugin" 2>"$work/err" || status=$?
if [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = 'quarn_host: unknown command "rendr"; did you mean "render"?' ]; then
    pass "rendr -> $(cat "$work/err")"
else
    fail "rendr: exit $status, said: $(cat "$work/err")"
fi
check 0 'render: warning: Cell_Size 50 is outside its range 4 to 40' "${small[@]}" --set Cell_Size=50 --out "$work/range.png"
check 1 "render: cannot open $work/none.png: No such file or directory" --input "$work/none.png"
check 1 'render: size 100000x18 is larger than this GL driver allows: at most [0-9]+ pixels per side' \
    --pattern bars --size 100000x18

# Puzzles a new user met: each gets a line that says what is wrong and what to do.
printf 'P6\n64 64\n255\nabc' >"$work/cut.ppm"
printf 'P6\n100000 100000\n255\nabc' >"$work/huge.ppm"
printf '{"Palette": "Pink"}' >"$work/pink.json"
printf '{"Cell_Size": 90}' >"$work/wide.json"
while IFS='|' read -r want_status want args; do
    [ -z "$want_status" ] && continue
    want=${want//WORK/$work}
    eval "set -- ${args//WORK/$work}"
    check "$want_status" "$want" "$@" </dev/null
done <<'CASES'
1|quarn_host: render has no option --colour; did you mean --set Palette=VALUE\?|--pattern bars --size 32x18 --colour red
1|quarn_host: render has no option --out-vid; did you mean --out-video\?|--pattern bars --size 32x18 --out-vid WORK/a.mp4
1|quarn_host: render has no option --frobnicate \(see --help; controls are set with --set NAME=VALUE\)|--pattern bars --frobnicate
1|render: cannot write WORK: it is a folder \(name a file in it, or use --out-every for every frame\)|--pattern bars --size 32x18 --out WORK
1|render: --size 0x0: a frame needs at least 1 pixel on each side|--pattern bars --size 0x0
1|render: cannot read WORK/cut.ppm: the file ends early: 64x64 pixels need 12288 bytes of samples, it has 3|--input WORK/cut.ppm
1|render: cannot read WORK/huge.ppm: its header gives a size of 100000x100000 pixels; at most 65535 pixels a side are read|--input WORK/huge.ppm
1|render: Material has no option "Fire"; did you mean Gas Fire\?|--pattern bars --size 32x18 --set Material=Fire
1|render: preset WORK/pink.json: Palette has no option "Pink" \(options: Red, Cyan, Green, White, Source\)|--pattern bars --size 32x18 --preset WORK/pink.json
0|render: warning: preset WORK/wide.json: Cell_Size 90 is outside its range 4 to 40|--pattern bars --size 32x18 --preset WORK/wide.json --out WORK/wide.png
0|render: warning: no --input or --pattern: the plugin gets plain grey \(--pattern grey:128\)|--size 32x18 --out WORK/grey.png
0|render: warning: Debris sheds pieces only with Scope Person: with Scope "Full Frame" the whole frame is the person and has no outline to break off \(--set Scope=Person\)|--pattern bars --size 32x18 --set Debris=1 --set Material=Sparks --out WORK/debris.png
0||--pattern bars --size 32x18 --set Debris=1 --set Material=Sparks --set Scope=Person --out WORK/debris.png
CASES

# One frame is "1 frame"; the progress lines name what --progress-label says instead of the output.
"$host" render "$plugin" --pattern bars --size 32x18 --out "$work/one.png" --progress-label "part 1" 2>"$work/err"
if grep -Eqx 'part 1: 1 frame in [0-9.]+ s' "$work/err"; then
    pass "one frame: $(cat "$work/err")"
else
    fail "one frame: said $(cat "$work/err")"
fi
finish
