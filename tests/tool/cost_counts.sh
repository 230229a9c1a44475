# quarn_host cost: the counts of passes whose work the behaviour is defined by, the JSON scripts read, and the
# host's own glyph baseline.
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

# Render Scale 50 % at 1920x1080: the field passes, the main pass at 960x540 and the blit over the whole output.
if "$host" cost "$plugin" --size 1920x1080 --set "Render_Scale=50%" --frame 2 --json -q >"$work/cost.json" \
    2>"$work/cost.err"; then
    pass "cost --json runs"
else
    fail "cost --json: $(cat "$work/cost.err")"
fi

python3 - "$work/cost.json" <<'PY' || failures=$((failures + 1))
import json, sys

failed = []
def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failed.append(what)

d = json.load(open(sys.argv[1]))
check(set(d) == {"size", "passes", "frame_ms"} and d["size"] == [1920, 1080], "the frame object: size, passes, frame_ms")
keys = {"name", "width", "height", "draws", "invocations", "reads", "ops", "bytes_read", "bytes_written", "ms"}
check(all(set(p) == keys for p in d["passes"]), "every pass has exactly the pass keys")
check(all(set(p["ms"]) == {"igpu", "discrete"} and
          all(set(t) == {"low", "mid", "high", "bound"} and t["low"] <= t["mid"] <= t["high"] for t in p["ms"].values())
          for p in d["passes"]), "every pass is modelled for both classes, low <= mid <= high")
check(set(d["frame_ms"]) == {"igpu", "discrete"} and
      all(set(t) == {"low", "mid", "high"} for t in d["frame_ms"].values()), "frame totals for both classes")
for c in ("igpu", "discrete"):
    check(abs(sum(p["ms"][c]["mid"] for p in d["passes"]) - d["frame_ms"][c]["mid"]) < 0.01, c + ": the frame is the sum of its passes")

passes = {p["name"]: p for p in d["passes"]}
def reads(name):
    return passes[name]["reads"] if name in passes else None

# Expected reads per invocation, by sampler, from the passes' definitions.
expected = {
    "mask field": {"inputTexture": 4},                          # four input taps
    "horizontal blur": {"src": 25},                             # the centre, 9 small and 15 large taps
    "vertical blur": {"src": 25},
    "field stabilisation": {"curTex": 1, "prevTex": 1},
    "motion field": {"inputTexture": 4, "prevTex": 5},          # 4 input taps, 5 history taps
    "physics": {"fieldTex": 134, "physTex": 9, "physVTex": 26},  # 25 x (4 gradient + 1 signal) + 8 ring + centre
    "blit": {"src": 1},
}
for name, want in expected.items():
    got = reads(name)
    check(got is not None and set(got) == set(want) and all(abs(got[k] - v) < 1e-6 for k, v in want.items()),
          "%s reads %s per invocation (got %s)" % (name, want, got))

blit = passes.get("blit", {})
area = 1920 * 1080
check(blit.get("width") == 1920 and blit.get("height") == 1080 and area <= blit.get("invocations", 0) <= area * 1.01,
      "the blit's fragment invocations within 1 %% of 1920x1080 (got %s)" % blit.get("invocations"))
check(passes.get("main", {}).get("width") == 960, "the main pass draws at half size")
check(all(p["ops"] is not None and p["ops"] > 0 for p in d["passes"] if p["name"] != "blit"), "arithmetic counted")
sys.exit(1 if failed else 0)
PY

# The table, with the host's own glyph shader beside the frame: three reads of the input per pixel.
if "$host" cost "$plugin" --size 320x180 --frame 1 -q >"$work/cost.txt" 2>"$work/cost.err"; then
    if grep -Eq '^glyph baseline +320x180 +1 +[0-9]+ +3\.0 .* inputTexture 3$' "$work/cost.txt"; then
        pass "the glyph baseline reads the input three times per pixel"
    else
        fail "glyph baseline row: $(grep 'glyph baseline' "$work/cost.txt")"
    fi
    # Nine draws at defaults: mask field, two blurs, field stabilisation, motion field, physics, the inertia taps'
    # copy, the cells and the main pass.
    grep -q '^frame: 9 draws; igpu ' "$work/cost.txt" && pass "the frame line" || fail "frame line: $(grep '^frame' "$work/cost.txt")"
else
    fail "cost: $(cat "$work/cost.err")"
fi

# A class the data file does not hold: one line naming the ones it does.
if "$host" cost "$plugin" --gpu tpu >/dev/null 2>"$work/gpu.err"; then
    fail "--gpu tpu accepted"
else
    grep -q '^cost: --gpu tpu: no such class (igpu, discrete or all)$' "$work/gpu.err" && pass "--gpu names the classes" ||
        fail "--gpu tpu: $(cat "$work/gpu.err")"
fi
finish
