// Text assembly of the effect programs: the guarded built-in rewrite, the main rename, the
// displaced-coordinate substitution and the build switches.
#include <gtest/gtest.h>

#include <cmath>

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

// Which wrapper blocks a frame can leave out: the wrapper's own comparisons, strict and in float.
struct IdleCase {
    float inertia, studio3D, motionMode, motion;
    unsigned idle;
};

const IdleCase kIdleCases[] = {
    {1.0f, 0.0f, 0.0f, 1.0f, quarn::kStudio3DBlock | quarn::kRevealBlock},  // the defaults
    {0.0f, 0.0f, 0.0f, 1.0f, quarn::kInertiaBlock | quarn::kStudio3DBlock | quarn::kRevealBlock},
    {0.0001f, 0.5f, 1.0f, 1.0f, 0u},
    {2.0f, 0.001f, 1.0f, 0.001f, quarn::kStudio3DBlock | quarn::kRevealBlock},  // both exactly at the threshold
    {2.0f, 0.0011f, 1.0f, 0.0011f, 0u},
    {2.0f, 1.0f, 0.5f, 1.0f, quarn::kRevealBlock},  // "No Motion" is 0; 0.5 is not above 0.5
    {-1.0f, 1.0f, 1.0f, 1.0f, quarn::kInertiaBlock},
};

TEST(MainVariants, IdleBlocksFollowTheWrapperConditions) {
    for (const IdleCase& c : kIdleCases) {
        SCOPED_TRACE(testing::Message() << c.inertia << " " << c.studio3D << " " << c.motionMode << " " << c.motion);
        EXPECT_EQ(quarn::IdleBlocks(c.inertia, c.studio3D, c.motionMode, c.motion), c.idle);
    }
}

// vol3D returns its colour unchanged when its amount is at most 0.001 (NaN is not, and draws the relighting).
TEST(MainVariants, VolumeBlockIsIdleWhereTheRelightingReturnsItsColour) {
    const struct {
        float volume;
        unsigned idle;
    } cases[] = {{0.0f, quarn::kVolume3DBlock},
                 {0.001f, quarn::kVolume3DBlock},
                 {-0.5f, quarn::kVolume3DBlock},
                 {0.0011f, 0u},
                 {1.0f, 0u},
                 {std::nanf(""), 0u}};
    for (const auto& c : cases) EXPECT_EQ(quarn::IdleVolumeBlock(c.volume), c.idle) << c.volume;
}

TEST(MainVariants, VariantTextDiffersOnlyInTheSwitchesOfTheBlocksLeftOut) {
    const std::string source = "void main() { fragColor = texture(inputTexture, i_uv); }\n";
    quarn::BuildSwitches all;
    all.genericInertia = all.make3D = all.motionReveal = true;
    EXPECT_EQ(quarn::CompiledBlocks(all), quarn::kInertiaBlock | quarn::kStudio3DBlock | quarn::kRevealBlock |
                                              quarn::kInertiaPrefilteredPath | quarn::kInertiaInlinePath |
                                              quarn::kVolume3DBlock);
    const std::string full = quarn::AssembleMainText(source, all);
    const std::string variant =
        quarn::AssembleMainText(source, quarn::WithoutBlocks(all, quarn::kStudio3DBlock | quarn::kRevealBlock));
    EXPECT_EQ(variant.rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n", 0), 0u);
    const size_t definesEnd = full.find("vec2 fxUV;");
    EXPECT_EQ(full.substr(definesEnd), variant.substr(definesEnd));
    // Only a variant names the inertia path it leaves out, right after the defines block.
    const std::string inlineOnly =
        quarn::AssembleMainText(source, quarn::WithoutBlocks(all, quarn::kInertiaPrefilteredPath));
    EXPECT_NE(inlineOnly.find("uniform float fxInertiaPre;\n#define FX_NO_INERTIA_PREFILTERED 1\n"), std::string::npos);
    EXPECT_EQ(inlineOnly.find("FX_NO_INERTIA_INLINE 1"), std::string::npos);
    EXPECT_EQ(full.find("#define FX_NO_INERTIA"), std::string::npos);
    // Likewise the Volume 3D relighting, which lives in the effect's helpers rather than the wrapper.
    const std::string flat = quarn::AssembleMainText(source, quarn::WithoutBlocks(all, quarn::kVolume3DBlock));
    EXPECT_NE(flat.find("uniform float fxInertiaPre;\n#define FX_NO_VOLUME_3D 1\n"), std::string::npos);
    EXPECT_EQ(full.find("FX_NO_VOLUME_3D"), std::string::npos);
    EXPECT_EQ(quarn::IdleInertiaPath(0u, true), quarn::kInertiaInlinePath);
    EXPECT_EQ(quarn::IdleInertiaPath(quarn::kStudio3DBlock, false), quarn::kInertiaPrefilteredPath);
    EXPECT_EQ(quarn::IdleInertiaPath(quarn::kInertiaBlock, true), 0u);
    // The relighting is compiled in unless left out: the full text of every effect keeps it.
    quarn::BuildSwitches none;
    EXPECT_EQ(quarn::CompiledBlocks(none), quarn::kVolume3DBlock);
    EXPECT_EQ(quarn::CompiledBlocks(quarn::WithoutBlocks(all, quarn::kInertiaBlock | quarn::kVolume3DBlock)),
              quarn::kStudio3DBlock | quarn::kRevealBlock);
}

}  // namespace
