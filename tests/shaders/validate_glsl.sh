#!/usr/bin/env bash
# Checks every program text the plugin assembles with the reference GLSL front end (GLSL 4.10 rules,
# stricter than Mesa): each effect program (<effect>_main, _pre, _state and _cells) linked with the effect vertex
# stage, each framework program with the framework vertex stage.
# usage: validate_glsl.sh PATH/TO/quarn_shaderdump
set -euo pipefail
dump="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$dump" "$dir" >/dev/null
status=0
for frag in "$dir"/*.frag; do
    case "$(basename "$frag")" in
        *_main.frag | *_pre.frag | *_state.frag | *_cells.frag) vert="$dir/effect.vert" ;;
        *) vert="$dir/framework.vert" ;;
    esac
    if ! out=$(glslangValidator -l "$vert" "$frag" 2>&1); then
        echo "FAIL $(basename "$frag")"
        echo "$out" | grep -E "ERROR" | head -20
        status=1
    else
        echo "ok   $(basename "$frag")"
    fi
done
exit $status
