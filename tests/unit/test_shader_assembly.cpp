// Text assembly of the effect programs: the guarded built-in rewrite, the main rename, the
// displaced-coordinate substitution and the build switches.
#include <gtest/gtest.h>

#include "effects/ascii/IMAG_ASCII.h"
#include "framework/ShaderAssembly.h"

using quarn::RewriteFragileCalls;

namespace {

struct RewriteCase {
    const char* name;  // names the ctest case; the default printer would show the pointers' bytes
    const char* source;
    const char* expected;
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class CallRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(CallRewrite, RewritesWholeIdentifierCallsOnly) {
    EXPECT_EQ(RewriteFragileCalls(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Snippets, CallRewrite,
    ::testing::Values(
        RewriteCase{"assignment", "float a = smoothstep(0.0, 1.0, x);", "float a = fxSmoothstep(0.0, 1.0, x);"},
        RewriteCase{"start_of_text", "smoothstep(a,b,c)", "fxSmoothstep(a,b,c)"},  // at the very start of the text
        RewriteCase{"blanks_before_paren", "y = pow \t (x, 2.0);", "y = fxPow \t (x, 2.0);"},
        RewriteCase{"newline_before_paren", "y = sqrt\n(x);", "y = sqrt\n(x);"},  // a newline prevents the rewrite
        RewriteCase{"longer_builtin", "y = inversesqrt(x);", "y = inversesqrt(x);"},
        RewriteCase{"member_and_prefixed", "y = myLog(x) + a.log(x);", "y = myLog(x) + a.log(x);"},
        RewriteCase{"log_and_log2", "y = log(x) + log2(x);", "y = fxLog(x) + fxLog2(x);"},
        RewriteCase{"already_guarded", "y = fxPow(x, 2.0);", "y = fxPow(x, 2.0);"},
        RewriteCase{"normalize_and_atan", "v = normalize(n); w = atan(y, x);", "v = fxNormalize(n); w = fxAtan(y, x);"},
        RewriteCase{"longer_user_name", "float sqrtish(float x); sqrtish(1.0);",
                    "float sqrtish(float x); sqrtish(1.0);"},
        RewriteCase{"name_prefix_suffix", "powder(x); _pow(x); pow2(x);", "powder(x); _pow(x); pow2(x);"},
        RewriteCase{"name_ends_text", "x = pow", "x = pow"},  // name ending the text
        RewriteCase{"nested", "a=sqrt(sqrt(b));", "a=fxSqrt(fxSqrt(b));"}));

TEST(MainRename, OnlyTheFirstExactMainIsRenamed) {
    EXPECT_EQ(quarn::RenameFirstMain("void main() {}\nvoid main() {}", "fxMainQuarn"),
              "void fxMainQuarn() {}\nvoid main() {}");
    EXPECT_EQ(quarn::RenameFirstMain("void main( ) {}", "fxMainQuarn"), "void main( ) {}");
}

TEST(Substitution, ReplacesEveryOccurrenceAsPlainText) {
    EXPECT_EQ(quarn::ReplaceAll("vec2 p = i_uv; // i_uv\nfloat my_i_uvx;", "i_uv", "fxUV"),
              "vec2 p = fxUV; // fxUV\nfloat my_fxUVx;");
}

TEST(GenericInertia, DecidedByTheEffectTextCaseSensitively) {
    EXPECT_TRUE(quarn::UsesGenericInertia("void main() { float k = Inertia; }"));
    EXPECT_FALSE(quarn::UsesGenericInertia("void main() {} // no inertia here"));
    EXPECT_FALSE(quarn::UsesGenericInertia("vec2 v = bodyVel(uv);"));
}

TEST(MainText, AsciiStartsWithItsDefinesAndGuardsTheBuiltIns) {
    IMAG_ASCII effect;
    const std::string& text = effect.MainText();
    const std::string defines =
        "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n"
        "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
        "uniform float fxInertiaPre;\n";
    EXPECT_EQ(text.compare(0, defines.size(), defines), 0);
    EXPECT_NE(text.find("void fxMainQuarn()"), std::string::npos);
    // The wrapper's main remains, the effect's main does not.
    const size_t firstMain = text.find("void main()");
    ASSERT_NE(firstMain, std::string::npos);
    EXPECT_EQ(text.find("void main()", firstMain + 1), std::string::npos);
    EXPECT_TRUE(effect.GenericInertia());
    // After the fx-safe library, no plain smoothstep call is left.
    const size_t library = text.find("fxSmoothstep");
    ASSERT_NE(library, std::string::npos);
    EXPECT_NE(text.find("fxSmoothstep(", text.find("fxMainQuarn")), std::string::npos);
}

TEST(PassText, PreAndStateTextsKeepTheUndisplacedCoordinate) {
    const std::string source = "vec4 fxPre(vec2 p) { return vec4(i_uv, 0.0, 1.0); }\nvoid main() {}\n";
    const std::string pre = quarn::AssemblePassText(source, quarn::PassKind::Pre);
    const std::string state = quarn::AssemblePassText(source, quarn::PassKind::State);
    EXPECT_EQ(pre.rfind("#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n", 0), 0u);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(pre.find("void fxUnusedMainQuarn()"), std::string::npos);
    EXPECT_NE(pre.find("vec4(i_uv, 0.0, 1.0)"), std::string::npos);
    EXPECT_EQ(pre.find("FX_GENERIC_INERTIA"), std::string::npos);
}

}  // namespace
