#!/usr/bin/env bash
# Offline check of the GLSL library: assembles the program texts the way the plugin does (prologue, control
# uniforms, defines, fx-safe library, call rewrite of the fragile built-ins) and compiles each with glslangValidator
# as GLSL 4.10. Also checks the text properties the assembler relies on.
#
# usage: tools/glsl/assemble_check.sh [output-dir]   (the assembled texts are kept there for inspection)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="${1:-$(mktemp -d)}"
mkdir -p "$OUT"
command -v glslangValidator >/dev/null || { echo "glslangValidator not found (glslang-tools)"; exit 2; }

python3 - "$ROOT" "$OUT" <<'PYEOF'
import re
import sys

root, out = sys.argv[1], sys.argv[2]


def read(rel):
    with open(f"{root}/{rel}", encoding="utf-8") as f:
        return f.read()


fx_safe = read("shaders/fx_safe.glsl")
common = read("shaders/common.glsl")
helpers = read("effects/common/imag_helpers.glsl")
ascii_body = read("effects/ascii/ascii_effect.glsl")
main_wrapper = read("shaders/main_wrapper.glsl")
pre_wrapper = read("shaders/pre_wrapper.glsl")
state_wrapper = read("shaders/state_wrapper.glsl")
cell_wrapper = read("shaders/cell_wrapper.glsl")
effect = helpers + ascii_body

problems = []
files = {
    "shaders/fx_safe.glsl": fx_safe, "shaders/common.glsl": common, "effects/common/imag_helpers.glsl": helpers,
    "effects/ascii/ascii_effect.glsl": ascii_body, "shaders/main_wrapper.glsl": main_wrapper,
    "shaders/pre_wrapper.glsl": pre_wrapper, "shaders/state_wrapper.glsl": state_wrapper,
    "shaders/cell_wrapper.glsl": cell_wrapper,
}
for name, text in files.items():
    if not (text.startswith("\n") and text.endswith("\n")):
        problems.append(f"{name}: must start and end with a newline (sections are joined without separators)")
    if "#version" in text:
        problems.append(f"{name}: contains #version (the prologue supplies it)")
# The effect's own text decides FX_GENERIC_INERTIA; the ASCII effect relies on the wrapper's displacement.
for word in ("bodyVel", "inertia"):
    if word in effect:
        problems.append(f"effect source contains '{word}': the wrapper's inertia would be compiled out")
if effect.count("void main()") != 1 or "void main()" in helpers:
    problems.append("effect source must hold exactly one 'void main()', in the effect body")
for name in ("revealField", "inertiaField", "fxInertiaPre", "fxUV"):
    if re.search(r"\b(uniform\s+\w+|vec2)\s+" + name + r"\s*;", common):
        problems.append(f"common library declares {name}, which the defines block owns")

CONTROLS = [
    ("float", "Palette"), ("float", "Cell_Size"), ("float", "Contrast"), ("float", "Glow"), ("float", "Flicker"),
    ("bool", "Person_Only"), ("float", "Background"), ("float", "Floor"), ("float", "Volume_3D"), ("float", "Mix"),
    ("float", "Motion_Mode"), ("float", "Motion"), ("float", "Motion_Sens"), ("float", "Motion_Decay"),
    ("float", "Studio_3D"), ("float", "Debris"), ("float", "Collide"), ("float", "Ground"), ("float", "Material"),
    ("float", "Edge_Smooth"), ("float", "Inertia"), ("float", "Scope"), ("float", "Mask_Source"),
    ("float", "Luma_Key"), ("float", "Render_Scale"),
]
MOTION = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"}

PROLOGUE = ("#version 410 core\nout vec4 fragColor;\nuniform vec2 resolution;\nuniform float time;\n"
            "uniform float deltaTime;\nuniform int frame;\nuniform float bpm;\nuniform float phase;\n"
            "in vec2 i_uv;\nuniform sampler2D inputTexture;\n")

REWRITES = [("smoothstep", "fxSmoothstep"), ("normalize", "fxNormalize"), ("sqrt", "fxSqrt"), ("pow", "fxPow"),
            ("atan", "fxAtan"), ("log2", "fxLog2"), ("log", "fxLog")]


def rewrite_calls(text):
    # Whole-identifier calls only: not after [A-Za-z0-9_.], then blanks/tabs and '(' (a newline stops it).
    for name, repl in REWRITES:
        text = re.sub(r"(?<![A-Za-z0-9_.])" + name + r"(?=[ \t]*\()", repl, text)
    return text


def control_uniforms(make3d, motion):
    lines = []
    for kind, name in CONTROLS:
        if name == "Studio_3D" and not make3d:
            continue
        if name in MOTION and not motion:
            continue
        lines.append(f"uniform {kind} {name};\n")
    return "".join(lines)


def main_text(generic_inertia, make3d, motion, brand):
    defines = (f"#define FX_GENERIC_INERTIA {generic_inertia}\n#define FX_MAKE_3D {make3d}\n"
               f"#define FX_MOTION_REVEAL {motion}\n#define FX_BRAND {brand}\n"
               "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
               "uniform float fxInertiaPre;\n")
    src = effect.replace("void main()", "void fxMainQuarn()", 1).replace("i_uv", "fxUV")
    return (PROLOGUE + control_uniforms(make3d, motion) + defines + fx_safe +
            rewrite_calls(common + src + main_wrapper))


# A minimal effect that supplies the pass entry points, reading every effect-memory accessor.
PASS_FIXTURE = """
vec4 fxPre(vec2 p) { return vec4(preCell(p).rg - stateCell(p).ba, echoAt(7, p).r * echoAge.x, preAt(p).a); }
vec4 fxState(vec2 p) { return stateAt(p + stateTexel) * stateDt + vec4(float(stateIter + echoCount)) + preTexel.x; }
"""


def pass_text(define, wrapper):
    defines = f"#define {define} 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
    src = (effect + PASS_FIXTURE).replace("void main()", "void fxUnusedMainQuarn()", 1)
    return PROLOGUE + control_uniforms(True, True) + defines + fx_safe + rewrite_calls(common + src + wrapper)


variants = {
    "main_default": main_text(1, 1, 1, 0),
    "main_brand_no3d_nomotion": main_text(1, 0, 0, 1),
    "main_no_switches": main_text(0, 0, 0, 0),
    "pre": pass_text("FX_PRE", pre_wrapper),
    "state": pass_text("FX_STATE", state_wrapper),
    # The cell program writes integers: the prologue's colour output becomes a plain variable.
    "cells": pass_text("FX_CELLS", cell_wrapper).replace("out vec4 fragColor;", "vec4 fragColor;", 1),
}
for name, text in variants.items():
    with open(f"{out}/{name}.frag", "w", encoding="utf-8") as f:
        f.write(text)

with open(f"{out}/problems.txt", "w", encoding="utf-8") as f:
    f.write("".join(p + "\n" for p in problems))
PYEOF

status=0
if [ -s "$OUT/problems.txt" ]; then
  sed 's/^/FAIL text: /' "$OUT/problems.txt"
  status=1
else
  echo "ok   text properties"
fi
check() { # label, file
  if log="$(glslangValidator -S frag "$2" 2>&1)"; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "$log"
    status=1
  fi
}
for f in "$OUT"/*.frag; do
  check "$(basename "$f")" "$f"
done
# Desktop GLSL 4.10 converts int to float implicitly, but strict drivers (Apple's 4.1) have tripped on it. ES 3.00
# has no implicit conversions, and everything this library uses exists there, so the same text is compiled again
# as ES to catch them.
for f in "$OUT"/*.frag; do
  strict="${f%.frag}.strict_es"
  { printf '#version 300 es\nprecision highp float;\nprecision highp int;\n'; tail -n +2 "$f"; } >"$strict"
  check "$(basename "$f") without implicit conversions" "$strict"
done
echo "assembled texts in $OUT"
exit $status
