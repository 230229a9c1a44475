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
check 0 '' "${small[@]}" --set "cell size=20" --set palette=cyan --set PERSON_ONLY=off --set "Render Scale=75%"
check 0 'render: warning: Cell_Size 50 is outside its range 4 to 40' "${small[@]}" --set Cell_Size=50
check 1 "render: cannot open $work/none.png: No such file or directory" --input "$work/none.png"
check 1 'render: size 100000x18 is larger than this GL driver allows: at most [0-9]+ pixels per side' \
    --pattern bars --size 100000x18
finish
