#!/usr/bin/env bash
# Renders of the control sets a speed-up must keep, and their comparison.
#   scripts/control-sets.sh render PLUGIN FOLDER   every set, 60 frames of the walking figure each, into FOLDER/SET/
#   scripts/control-sets.sh compare BEFORE AFTER   each set of AFTER against BEFORE: at least 99.9 % of the channel
#                                                  values (premultiplied, as rendered) within 2/255, none beyond 8/255
# Record BEFORE from the code before a change, AFTER from the code with it. QUARN_SETS_SIZE (default 960x540) and
# QUARN_SETS_FRAMES (default 60) change the renders; QUARN_HOST names the host tool (default build/linux's).
# Needs the packages of scripts/install-deps.sh and a built quarn_host.
set -euo pipefail
cd "$(dirname "$0")/.."
host=${QUARN_HOST:-build/linux/tools/host/quarn_host}
size=${QUARN_SETS_SIZE:-960x540}
frames=${QUARN_SETS_FRAMES:-60}

# name, then its control values. Debris sheds from the person (Scope "Person") at full amount.
sets=(
    "defaults|"
    "palette-cyan|Palette=Cyan"
    "palette-green|Palette=Green"
    "palette-white|Palette=White"
    "palette-source|Palette=Source"
    "studio3d|Studio_3D=0.5"
    "reveal|Motion_Mode=Motion"
    "scale-full|Render_Scale=Full"
    "scale-75|Render_Scale=75%"
    "scale-50|Render_Scale=50%"
    "debris-sparks|Scope=Person Debris=1 Material=Sparks"
    "debris-digital|Scope=Person Debris=1 Material=Digital"
    "debris-fragment|Scope=Person Debris=1 Material=Fragment"
)

usage() {
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

render() {
    local plugin=$1 out=$2
    [ -f "$plugin" ] || { echo "control-sets: no plugin at $plugin" >&2; exit 1; }
    mkdir -p "$out"
    local i=0
    for entry in "${sets[@]}"; do
        i=$((i + 1))
        local name=${entry%%|*} values=${entry#*|} args=()
        for v in $values; do args+=(--set "$v"); done
        mkdir -p "$out/$name"
        "$host" render "$plugin" --pattern performer:walk --size "$size" --frames "$frames" \
            --fps 30 "${args[@]}" --out-every "$out/$name" --overwrite \
            --progress-label "set $i of ${#sets[@]}: $name"
    done
}

compare() {
    local before=$1 after=$2 failed=0
    for entry in "${sets[@]}"; do
        local name=${entry%%|*}
        printf '%-16s ' "$name"
        if ! "$host" compare "$before/$name" "$after/$name" --premultiply --tolerance 8 --near 2 --share 99.9 |
            tr '\n' ' '; then
            failed=1
        fi
        echo
    done
    return $failed
}

case ${1:-} in
render) [ $# -eq 3 ] || usage; render "$2" "$3" ;;
compare) [ $# -eq 3 ] || usage; compare "$2" "$3" ;;
*) usage ;;
esac
