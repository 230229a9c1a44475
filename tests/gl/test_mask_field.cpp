// The mask field passes on small fields with the real programs: the three mask modes, the two blur
// kernels, the field stabilisation and the full-resolution alpha stabilisation.
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "PassFixtures.h"
#include "ShaderSources.h"
#include "framework/passes/MaskField.h"
#include "gl/Program.h"
#include "gl/ScreenQuad.h"

namespace {

using quarn::DrawFieldBlur;
using quarn::DrawFieldStab;
using quarn::DrawFullStab;
using quarn::DrawMaskField;
using quarn::MaskFieldParams;
using quarn::testing::MakeSolidTexture;
using quarn::testing::MakeTexture;
using quarn::testing::PassSuite;

using quarn::testing::At;
using quarn::testing::Image;
using quarn::testing::Rgba;
using quarn::testing::Target;
using quarn::testing::Texture;
using quarn::testing::Upload;

// The weights sum to 1, so a grey keeps its own value. The opaque (0.3, 0.6, 0.9) row in the table
// below gets 0.0897 + 0.3522 + 0.1026 = 0.5445.
float Luma(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// Adds nothing to PassSuite; it gives these tests a suite name of their own, while Program() and
// runner come from the base.
class MaskFieldPasses : public PassSuite {
protected:
};

// The mask tests make their input twice this size, so one field texel covers a block of 2 x 2
// input texels.
constexpr int kFieldW = 32, kFieldH = 18;

// ---- mask modes ---------------------------------------------------------------------------------------------

struct ModeCase {
    const char* name;
    // 0 takes the alpha, 1 keys on luma, 2 takes the whole frame. It is a float control, so values
    // in between have to round to a mode, as the 0.6 row checks.
    float maskMode;
    Rgba premultiplied;  // the whole input
    float mask;          // expected r
    // This is the premultiplied luma: straight grey 0.5 at alpha 0.5 gives 0.25 in whichever mode.
    // The near-transparent row is the exception, with 0 wanted although its stored colour is 0.5.
    float luma;          // expected a
    // The band runs from key - 0.04 to key + 0.04 with a smoothstep across it. Luma 0.1 at key
    // 0.12 lies at t = 0.25, hence 3 x 0.0625 - 2 x 0.015625 = 0.15625. At key 0 the band is -0.04
    // to 0.04, which puts black in its middle at 0.5.
    float lumaKey = 0.12f;
};

// Luma_Key 0.12 puts the soft threshold between unpremultiplied lumas 0.08 and 0.16.
const ModeCase kModeCases[] = {
    {"whole frame ignores transparency", 2.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
    {"whole frame keeps the luma", 2.0f, {0.25f, 0.25f, 0.25f, 0.5f}, 1.0f, 0.25f},
    {"alpha of an opaque picture", 0.0f, {0.3f, 0.6f, 0.9f, 1.0f}, 1.0f, Luma(0.3f, 0.6f, 0.9f)},
    {"alpha of a keyed picture", 0.0f, {0.1f, 0.1f, 0.1f, 0.35f}, 0.35f, 0.1f},
    {"alpha of transparent black", 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
    {"luma key below the soft band", 1.0f, {0.079f, 0.079f, 0.079f, 1.0f}, 0.0f, 0.079f},
    {"luma key at a quarter of the band", 1.0f, {0.1f, 0.1f, 0.1f, 1.0f}, 0.15625f, 0.1f},
    {"luma key at the threshold", 1.0f, {0.12f, 0.12f, 0.12f, 1.0f}, 0.5f, 0.12f},
    {"luma key above the soft band", 1.0f, {0.161f, 0.161f, 0.161f, 1.0f}, 1.0f, 0.161f},
    // Premultiplied luma 0.1 would give 0.156; the key looks at the unpremultiplied 0.2.
    {"luma key unpremultiplies", 1.0f, {0.1f, 0.1f, 0.1f, 0.5f}, 1.0f, 0.1f},
    {"luma key ignores near-transparent colour", 1.0f, {0.5f, 0.5f, 0.5f, 0.00005f}, 0.0f, 0.0f},
    {"mode 0.6 rounds to the luma key", 0.6f, {0.05f, 0.05f, 0.05f, 1.0f}, 0.0f, 0.05f},
    // With the band reaching below 0 black would count as half a person; transparency never does.
    {"luma key 0 keeps transparent pixels out", 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"luma key 0 takes opaque black half in", 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0.0f, 0.0f},
};

// On a uniform picture the place of the taps cannot matter, so these rows test the mode arithmetic
// alone; the next test covers where the taps land.
TEST_F(MaskFieldPasses, MaskModesOnUniformPictures) {
    Target field(kFieldW, kFieldH, GL_RGBA16F);
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        const Rgba& p = c.premultiplied;
        Texture input(MakeSolidTexture(2 * kFieldW, 2 * kFieldH, p[0], p[1], p[2], p[3]));
        MaskFieldParams params;
        // The texel size is that of the field being drawn, not of the input, which has half that
        // step.
        params.texelX = 1.0f / kFieldW;
        params.texelY = 1.0f / kFieldH;
        params.maskMode = c.maskMode;
        params.lumaKey = c.lumaKey;
        DrawMaskField(Program(shaders::mask_field), runner, input.id, field.rt, params);
        const std::vector<float> out = field.Read();
        // Counts failed checks rather than texels: one texel can add up to three.
        int wrong = 0;
        for (int y = 0; y < kFieldH; ++y)
            for (int x = 0; x < kFieldW; ++x) {
                wrong += std::fabs(At(out, kFieldW, x, y, 0) - c.mask) > 2e-3f;
                // The mask pass has to leave g and b at exactly 0; the blur pass fills them later
                // with the narrow and the wide blur of r.
                wrong += At(out, kFieldW, x, y, 1) != 0.0f || At(out, kFieldW, x, y, 2) != 0.0f;
                wrong += std::fabs(At(out, kFieldW, x, y, 3) - c.luma) > 2e-3f;
            }
        EXPECT_EQ(wrong, 0) << "centre " << At(out, kFieldW, 16, 9, 0) << " " << At(out, kFieldW, 16, 9, 3);
    }
    EXPECT_NO_GL_ERROR();
}

// An input twice the field size puts the four taps of a field texel exactly on the four input
// texels it covers; the input sits in a larger allocated texture, read through maxUV.
TEST_F(MaskFieldPasses, AlphaModeAveragesTheFourTexelsUnderAFieldTexel) {
    const int usedW = 2 * kFieldW, usedH = 2 * kFieldH;
    const int allocW = usedW + 16, allocH = usedH + 4;
    // Eleven alpha levels from 0 to 1, scattered so that a tap on the wrong texel changes the
    // mean. Field texel (0, 0) covers 0, 0.7, 0.2 and 0.9, so r should be 0.45 and the luma in a
    // 0.225.
    auto alphaAt = [](int x, int y) { return static_cast<float>((x * 7 + y * 13) % 11) / 10.0f; };
    Texture input(MakeTexture(allocW, allocH, Image(allocW, allocH, [&](int x, int y) {
                                  // Outside the used area the picture is opaque white: it must not leak in.
                                  if (x >= usedW || y >= usedH) return Rgba{1.0f, 1.0f, 1.0f, 1.0f};
                                  const float a = alphaAt(x, y);
                                  return Rgba{0.5f * a, 0.5f * a, 0.5f * a, a};
                              })));
    Target field(kFieldW, kFieldH, GL_RGBA16F);
    MaskFieldParams params;
    // The used share of the texture is 64 / 80 = 0.8 across and 36 / 40 = 0.9 down. Without the
    // cast the integer division would give 0.
    params.maxUVx = static_cast<float>(usedW) / allocW;
    params.maxUVy = static_cast<float>(usedH) / allocH;
    params.texelX = 1.0f / kFieldW;
    params.texelY = 1.0f / kFieldH;
    params.maskMode = 0.0f;
    DrawMaskField(Program(shaders::mask_field), runner, input.id, field.rt, params);
    const std::vector<float> out = field.Read();
    int wrong = 0;
    for (int y = 0; y < kFieldH; ++y)
        for (int x = 0; x < kFieldW; ++x) {
            const float mean = 0.25f * (alphaAt(2 * x, 2 * y) + alphaAt(2 * x + 1, 2 * y) + alphaAt(2 * x, 2 * y + 1) +
                                        alphaAt(2 * x + 1, 2 * y + 1));
            wrong += std::fabs(At(out, kFieldW, x, y, 0) - mean) > 2e-3f;
            wrong += std::fabs(At(out, kFieldW, x, y, 3) - 0.5f * mean) > 2e-3f;  // straight grey 0.5
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_NO_GL_ERROR();
}

// ---- blur -----------------------------------------------------------------------------------------------------

double SmallWeight(int i) {
    // A Gaussian with a sigma of 2 texels, since 8 = 2 x 2^2. It is not normalised; the test
    // divides by the sum over the taps.
    return std::exp(-i * i / 8.0);
}
double LargeWeight(int i) {
    // A Gaussian with a sigma of 4 taps. The taps lie three texels apart, so the blur has a sigma
    // of about 12 texels.
    return std::exp(-i * i / 32.0);
}

// A single lit texel makes the output a picture of the kernel itself. The blur is separable, so
// the value at an offset is the horizontal weight times the vertical one.
TEST_F(MaskFieldPasses, BlurOfOneLitTexelIsTheProductOfBothKernels) {
    // Large enough that the wide kernel (+-21 texels) stays inside.
    const int w = 64, h = 48, cx = 30, cy = 22;
    Target field(w, h, GL_RGBA16F);
    Target temp(w, h, GL_RGBA16F);
    // r is the source of both blurs and has to come through unchanged. a differs at the lit texel
    // too, so blurring the luma by mistake would show.
    Upload(field.rt, Image(w, h, [&](int x, int y) {
               const bool lit = x == cx && y == cy;
               return Rgba{lit ? 1.0f : 0.0f, 0.0f, 0.0f, lit ? 0.7f : 0.3f};
           }));
    // The result is read back from field, the same target that supplied the input, so the call
    // works in place with temp as the intermediate target.
    DrawFieldBlur(Program(shaders::blur), runner, field.rt, temp.rt, 1.0f / w, 1.0f / h);
    const std::vector<float> out = field.Read();

    // The sums run over the taps the shader takes, 9 for the narrow kernel and 15 for the wide
    // one, so the weights of each add up to 1.
    double smallSum = 0.0, largeSum = 0.0;
    for (int i = -4; i <= 4; ++i) smallSum += SmallWeight(i);
    for (int i = -7; i <= 7; ++i) largeSum += LargeWeight(i);
    auto small = [&](int d) { return std::abs(d) <= 4 ? SmallWeight(d) / smallSum : 0.0; };
    // The wide kernel steps three texels, so only every third texel sees the lit one.
    auto large = [&](int d) { return std::abs(d) <= 21 && d % 3 == 0 ? LargeWeight(d / 3) / largeSum : 0.0; };

    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool lit = x == cx && y == cy;
            const double g = small(x - cx) * small(y - cy);
            const double b = large(x - cx) * large(y - cy);
            wrong += At(out, w, x, y, 0) != (lit ? 1.0f : 0.0f);
            // The tolerance has a fixed part for the zeros and the faint tails and a relative part
            // for the peak, where it comes to about 1.8e-4 on 0.0417.
            wrong += std::fabs(At(out, w, x, y, 1) - g) > 1e-4 + 2e-3 * g;
            wrong += std::fabs(At(out, w, x, y, 2) - b) > 1e-4 + 2e-3 * b;
            wrong += std::fabs(At(out, w, x, y, 3) - (lit ? 0.7f : 0.3f)) > 1e-3f;
        }
    EXPECT_EQ(wrong, 0);
    // Peak values: 1 / 4.89803^2 and 1 / 9.42370^2, the squared weight sums of the two kernels.
    EXPECT_NEAR(At(out, w, cx, cy, 1), 0.041683, 1e-4);
    EXPECT_NEAR(At(out, w, cx, cy, 2), 0.011260, 1e-4);
    EXPECT_NO_GL_ERROR();
}

// ---- field stabilisation -------------------------------------------------------------------------------------

struct AminCase {
    // The share of the old value kept per 1/60 s is 0.9 times this. At 1 the field therefore still
    // moves by a tenth per step, and at 0 nothing of the old value stays.
    float edgeSmooth;
    float dt;
    // The least share of a change that a frame takes over, which is 1 minus the fade for this dt.
    float amin;
};

// 0.9 x 0.8 = 0.72 per 1/60 s; two steps' worth (0.5184) at 1/30 s.
const AminCase kAminCases[] = {
    {0.8f, 1.0f / 60.0f, 0.28f},
    {0.8f, 1.0f / 30.0f, 0.4816f},
    {1.0f, 1.0f / 60.0f, 0.1f},
    {0.0f, 1.0f / 60.0f, 1.0f},
};

// The rate is chosen per channel: in one draw r creeps while g and b jump. With amin 0.28, r goes
// from 0.2 to 0.2 + 0.28 x 0.05 = 0.214, and g and b land on the current values whatever amin is.
TEST_F(MaskFieldPasses, FieldStabilisationFollowsAtAminAndJumpsOnBigChanges) {
    // r changes a little, g jumps by 0.35, b falls by 0.5, a stays.
    const Rgba prev = {0.2f, 0.1f, 0.9f, 0.6f};
    const Rgba cur = {0.25f, 0.45f, 0.4f, 0.6f};
    Texture prevTex(MakeSolidTexture(kFieldW, kFieldH, prev[0], prev[1], prev[2], prev[3]));
    Texture curTex(MakeSolidTexture(kFieldW, kFieldH, cur[0], cur[1], cur[2], cur[3]));
    Target out(kFieldW, kFieldH, GL_RGBA16F);
    for (const AminCase& c : kAminCases) {
        SCOPED_TRACE(c.edgeSmooth);
        SCOPED_TRACE(c.dt);
        const float amin = quarn::FieldStabAmin(c.edgeSmooth, quarn::EdgeFadeFor(c.edgeSmooth, c.dt));
        EXPECT_NEAR(amin, c.amin, 1e-5f);
        for (bool warm : {true, false}) {
            DrawFieldStab(Program(shaders::field_stab), runner, curTex.id, prevTex.id, out.rt, amin, warm);
            const std::vector<float> px = out.Read();
            // Built from the table's amin, not the computed one, so the formula and the shader are
            // held to the same independent number. A cold pass has to copy the current field,
            // ignoring prev.
            const Rgba want = warm ? Rgba{0.2f + c.amin * 0.05f, 0.45f, 0.4f, 0.6f} : cur;
            // Both inputs are uniform, so one texel stands for the whole field.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(At(px, kFieldW, 7, 5, k), want[k], 5e-4f) << "channel " << k;
        }
    }
    EXPECT_NO_GL_ERROR();
}

// ---- full-resolution stabilisation ---------------------------------------------------------------------------

struct FullStabCase {
    const char* name;
    Rgba prev;
    Rgba cur;
    // False means the history is not usable yet, and the pass has to return the current frame as
    // it is.
    bool warm;
    // Premultiplied like the inputs: the smoothed alpha times a straight colour. For the 0.1
    // change the alpha is 0.5 + 0.28 x 0.1 = 0.528 and the colour (1, 0.5, 0.25) x 0.528.
    Rgba want;
    float amin = 0.28f;  // Edge_Smooth 0.8 at 1/60 s
};

// Current straight colour (1, 0.5, 0.25) throughout.
const FullStabCase kFullStabCases[] = {
    {"alpha rise of 0.45 is taken at once",
     {0.0f, 0.45f, 0.0f, 0.45f},
     {0.9f, 0.45f, 0.225f, 0.9f},
     true,
     {0.9f, 0.45f, 0.225f, 0.9f}},
    {"alpha fall of 0.5 is taken at once, in the current colour",
     {0.0f, 0.6f, 0.0f, 0.6f},
     {0.1f, 0.05f, 0.025f, 0.1f},
     true,
     {0.1f, 0.05f, 0.025f, 0.1f}},
    {"alpha change of 0.1 moves at amin",
     {0.5f, 0.25f, 0.125f, 0.5f},
     {0.6f, 0.3f, 0.15f, 0.6f},
     true,
     {0.528f, 0.264f, 0.132f, 0.528f}},
    {"transparent current frame keeps the previous colour under the fading alpha",
     {0.1f, 0.05f, 0.0f, 0.1f},
     {0.0f, 0.0f, 0.0f, 0.0f},
     true,
     {0.072f, 0.036f, 0.0f, 0.072f}},
    {"warm-up copies the current frame",
     {0.5f, 0.25f, 0.125f, 0.5f},
     {0.6f, 0.3f, 0.15f, 0.6f},
     false,
     {0.6f, 0.3f, 0.15f, 0.6f}},
    // Without the floor the jump rate is smoothstep(0.1, 0.45, |change|) alone.
    {"without amin a change of 0.45 is still taken at once",
     {0.0f, 0.45f, 0.0f, 0.45f},
     {0.9f, 0.45f, 0.225f, 0.9f},
     true,
     {0.9f, 0.45f, 0.225f, 0.9f},
     0.0f},
    {"without amin a change of 0.275 goes half way",
     {0.3f, 0.15f, 0.075f, 0.3f},
     {0.575f, 0.2875f, 0.14375f, 0.575f},
     true,
     {0.4375f, 0.21875f, 0.109375f, 0.4375f},
     0.0f},
};

// The colour is not blended between frames: it comes from the current frame, or from the previous
// one where the current is transparent. In that row the alpha fades to 0.1 x 0.72 = 0.072 and
// keeps the old straight colour (1, 0.5, 0).
TEST_F(MaskFieldPasses, FullResolutionStabilisationSmoothsOnlyTheAlpha) {
    const int w = 24, h = 16;
    // An 8-bit target rounds by up to half a step, about 0.002. The tolerance of 3e-3 below allows
    // that but not a whole step of 0.0039.
    Target out(w, h, GL_RGBA8);
    // Ties the default amin of the table to the real formula; if the fade changed, the rows'
    // numbers would no longer describe Edge_Smooth 0.8.
    EXPECT_NEAR(1.0f - quarn::EdgeFadeFor(0.8f, 1.0f / 60.0f), 0.28f, 1e-5f);
    for (const FullStabCase& c : kFullStabCases) {
        SCOPED_TRACE(c.name);
        Texture prev(MakeSolidTexture(w, h, c.prev[0], c.prev[1], c.prev[2], c.prev[3]));
        Texture cur(MakeSolidTexture(w, h, c.cur[0], c.cur[1], c.cur[2], c.cur[3]));
        DrawFullStab(Program(shaders::full_stab), runner, cur.id, prev.id, out.rt, c.amin, c.warm);
        const std::vector<float> px = out.Read();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) wrong += std::fabs(At(px, w, x, y, k) - c.want[k]) > 3e-3f;
        EXPECT_EQ(wrong, 0) << "got " << At(px, w, 3, 3, 0) << " " << At(px, w, 3, 3, 1) << " " << At(px, w, 3, 3, 2)
                            << " " << At(px, w, 3, 3, 3);
    }
    EXPECT_NO_GL_ERROR();
}

// The stage keeps the layout of the host's allocated texture, capped by the render size only
// while the output is scaled down.
TEST(FullStageSize, FollowsTheAllocatedTextureAndTheScaledRenderSize) {
    // Pure arithmetic on sizes, so it is a plain TEST without the GL fixture.
    struct Case {
        int allocW, allocH;
        // Below 1 the output counts as scaled and the render size becomes an upper limit; at 1 the
        // render size is ignored.
        float scale;
        int renderW, renderH;
        int wantW, wantH;
    };
    // The cap shrinks but does not enlarge: 1024 x 512 stays as it is under a 1920 x 1080 render
    // size. An empty 0 x 0 allocation still yields 1 x 1, so the stage never gets a zero-sized
    // target.
    const Case cases[] = {
        {3840, 2160, 0.5f, 1920, 1080, 1920, 1080},
        {3840, 2160, 1.0f, 3840, 2160, 3840, 2160},
        {2048, 1024, 1.0f, 1280, 720, 2048, 1024},  // not scaled: the render size does not cap
        {2048, 1024, 0.75f, 1440, 810, 1440, 810},
        {1024, 512, 0.5f, 1920, 1080, 1024, 512},
        {0, 0, 1.0f, 16, 16, 1, 1},
    };
    for (const Case& c : cases) {
        const quarn::Size size = quarn::FullStageSize(c.allocW, c.allocH, c.scale, c.renderW, c.renderH);
        EXPECT_EQ(size.width, c.wantW) << c.allocW << "x" << c.allocH << " at " << c.scale;
        EXPECT_EQ(size.height, c.wantH) << c.allocW << "x" << c.allocH << " at " << c.scale;
    }
}

}  // namespace
