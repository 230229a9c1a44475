# quarn_host bench: its two sizes stay on one side of the plugin's inertia switch, and each row names the path.
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

# 1920x1080 draws its inertia taps per pixel, 3840x2160 through the pre-filter pass: no slope between them.
if "$host" bench "$plugin" --sizes 1920x1080,3840x2160 >/dev/null 2>"$work/sizes.err"; then
    fail "sizes across the inertia switch accepted"
else
    grep -q "both above or both at most 4000000 pixels (the inertia switch)" "$work/sizes.err" &&
        pass "sizes across the inertia switch refused" || fail "--sizes message: $(cat "$work/sizes.err")"
fi

# Small sizes, full scale and 50 %: every row inline.
if "$host" bench "$plugin" --sizes 64x36,128x72 --frames 1 --warmup 0 --only "defaults,Render 50%" \
    >"$work/bench.txt" 2>"$work/bench.err"; then
    grep -q "Inertia: both sizes at or below the 4,000,000-pixel switch" "$work/bench.txt" &&
        pass "the header says which side" || fail "header: $(grep Inertia "$work/bench.txt")"
    [ "$(grep -Ec '^(defaults|Render 50%) +inline ' "$work/bench.txt")" = 2 ] && pass "rows name the inline path" ||
        fail "rows: $(cat "$work/bench.txt")"
else
    fail "bench: $(cat "$work/bench.err")"
fi
finish
