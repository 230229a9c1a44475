/*
 * Gives an effect extra textures to read in its main pass: a ring of earlier input frames, a
 * picture prepared ahead of the main pass, and a state that feeds back into itself from frame to
 * frame. The Enable calls set the configuration, Build requests just the programs it needs, and
 * Run draws history, pre-pass and state in that order. MainPassSamplers and SetMainPassUniforms
 * then hand the results over, leaving out products that are disabled or whose targets do not
 * exist. History and state both follow host time and start afresh after a long gap or a jump
 * backwards.
 */
#include "framework/passes/EffectMemory.h"

#include <algorithm>
#include <cmath>

#include "ShaderSources.h"
#include "framework/FrameMath.h"
#include "framework/passes/TextureUnits.h"

namespace quarn {
namespace {

constexpr double kMemoryPixelCap = 2073600.0;  // 1920 x 1080
constexpr double kHistoryResetGap = 1.5;
constexpr double kStateResetGap = 1.0;
// A delay of 0 still leaves this much between captures: at 60 frames per second, 0.017 s is too
// soon and 0.033 s is enough, so every second frame is captured.
constexpr float kMinDelay = 0.02f;

int AtLeast8(long v) {
    return static_cast<int>(std::max<long>(8, v));
}

// Reduces (w, h) to at most `budget` pixels, keeping the aspect ratio.
MemorySize WithinBudget(int w, int h, double budget) {
    // Computed in double, as the product of two large int sides could overflow.
    const double area = static_cast<double>(w) * h;
    if (area / budget <= 1.0) return {w, h};
    // The root splits the reduction evenly over both sides: 3840 x 2160 is 4 times the budget of
    // 2073600, so k is 0.5 and the result 1920 x 1080. Truncating rather than rounding keeps the
    // product from creeping back over the budget.
    const double k = 1.0 / std::sqrt(area / budget);
    return {AtLeast8(static_cast<long>(std::trunc(w * k))), AtLeast8(static_cast<long>(std::trunc(h * k)))};
}

// Draws `program` over all of `target` with a sampler list only known at run time.
template <typename SetUniforms>
void DrawMemoryPass(PassRunner& runner, const PassName& pass, const RenderTarget& target, ffgl::ShaderProgram& program,
                    const PassSampler* samplers, int count, SetUniforms&& setUniforms) {
    if (!target.Exists()) return;
    runner.Draw(pass, PassTarget::Of(target), program, PassSamplers(samplers, count), setUniforms, [] {});
}

// The memory uniforms are offered to whatever effect code runs: an effect that does not use one lets
// the compiler drop it, which is no fault.
enum {
    // Positions in kOffered, so both lists must keep the same order.
    kMaxUV,
    kFieldTexel,
    kBeatClock,
    kResolution,
    kPreTexel,
    kStateTexel,
    kStateIter,
    kStateDt,
    kEchoAge,
    kEchoCount,
};
const ffgl::UniformTable kOffered({"maxUV", "fieldTexel", "beatClock", "resolution", "preTexel", "stateTexel",
                                   "stateIter", "stateDt", "echoAge", "echoCount"},
                                  ffgl::Missing::Quiet);

// Inputs every effect-side memory program reads: the picture and the analysis fields.
int FieldSamplers(const MemoryFrame& f, PassSampler out[]) {
    // Writes three entries, or four with a motion field. Callers size their arrays for four plus
    // whatever they append.
    int n = 0;
    out[n++] = {samplers::inputTexture, kInputUnit, f.frameInput};
    out[n++] = {samplers::maskField, kMaskFieldUnit, f.maskField};
    if (f.motionField) out[n++] = {samplers::motionField, kMotionFieldUnit, f.motionField};
    out[n++] = {samplers::physField, kPhysFieldUnit, f.physField};
    return n;
}

void SetFieldUniforms(const ffgl::Uniforms& u, const MemoryFrame& f) {
    u.Set(kMaxUV, f.maxUVx, f.maxUVy);
    u.Set(kFieldTexel, kFieldTexelX, f.fieldTexelY);
    u.Set(kBeatClock, f.beatClock);
}

}  // namespace

// A render height above 720 is not scaled below 720 lines, and a smaller one is not scaled down at
// all. For 3840 x 2160 and a scale of 0.25 the height would be 540, so s becomes 1/3 and the size
// 1280 x 720, before the pixel budget applies.
MemorySize PreTargetSize(const MemoryConfig& c, int renderWidth, int renderHeight) {
    float s = c.preScale;
    const float H = static_cast<float>(renderHeight);
    if (renderHeight > 720) {
        if (H * s < 720.0f) s = 720.0f / H;
    } else if (s < 1.0f) {
        s = 1.0f;
    }
    const int w = AtLeast8(std::lroundf(s * static_cast<float>(renderWidth)));
    const int h = AtLeast8(std::lroundf(H * s));
    // The lower bound of 4096 pixels, a 64 x 64 picture, keeps a zero or tiny budget from
    // collapsing the target to 8 x 8.
    MemorySize size = WithinBudget(w, h, std::max(4096.0, c.prePixelBudget));
    // A fixed size overrides scale and budget alike. Testing the width is enough, because
    // EnablePre stores zeros unless both sides are positive.
    if (c.preFixedSize.width > 0) size = c.preFixedSize;
    return size;
}

MemorySize CappedMemorySize(int viewportWidth, int viewportHeight, float scale) {
    const int w = AtLeast8(std::lroundf(static_cast<float>(viewportWidth) * scale));
    const int h = AtLeast8(std::lroundf(static_cast<float>(viewportHeight) * scale));
    return WithinBudget(w, h, kMemoryPixelCap);
}

void EffectMemory::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    config.preEnabled = true;
    config.preScale = scale;
    config.prePixelBudget = pixelBudget;
    config.preFixedSize = fixedWidth > 0 && fixedHeight > 0 ? MemorySize{fixedWidth, fixedHeight} : MemorySize{};
}

void EffectMemory::EnableState(float scale, int iterations) {
    config.stateEnabled = true;
    config.stateScale = scale;
    config.stateIterations = iterations;
}

void EffectMemory::EnableHistory(int count, float scale, float interval) {
    // A count of 0 leaves history off: Build requests no copy program and CaptureHistory returns
    // at once.
    config.historyCount = std::clamp(count, 0, kEchoSlots);  // there are only four slots
    config.historyScale = scale;
    config.historyInterval = interval;
}

// The requests point at programs inside this object, so it must stay where it is until they have
// been carried out. The Enable calls belong before this one, since a part enabled later has no
// program requested.
void EffectMemory::Build(std::vector<ffgl::ProgramRequest>& set, const std::string& stateText,
                         const std::string& preText, const std::string& frameworkVertex,
                         const std::string& effectVertex) {
    if (config.stateEnabled) set.push_back({&stateProgram, effectVertex, stateText});
    if (config.preEnabled) set.push_back({&preProgram, effectVertex, preText});
    if (config.historyCount > 0) set.push_back({&historyCopyProgram, frameworkVertex, shaders::history_copy});
}

// The pre-pass comes before the state passes because they sample its picture. The host's viewport
// is put back after each step, as the passes draw into targets of other sizes.
void EffectMemory::Run(const MemoryFrame& f, PassRunner& runner, const UniformUpload& upload) {
    const GLint* vp = f.hostViewport;
    CaptureHistory(f, runner);
    runner.Bindings().Viewport(vp[0], vp[1], vp[2], vp[3]);
    RunPrePass(f, runner, upload);
    runner.Bindings().Viewport(vp[0], vp[1], vp[2], vp[3]);
    RunStatePasses(f, runner, upload);
    runner.Bindings().Viewport(vp[0], vp[1], vp[2], vp[3]);
}

// ---------------------------------------------------------------------------------------------------------------
// Echo history.

// All slots or none. True when they were made again (a history that starts anew).
bool EffectMemory::PrepareEchoTargets(MemorySize size) {
    bool remade = false, all = true;
    for (int i = 0; i < config.historyCount && all; ++i) {
        // Ensure stands on the left of the "or" so that it runs for every slot; the other way
        // round, the first remade slot would keep the rest from being resized.
        remade = echoTargets[i].Ensure(size.width, size.height, GL_RGBA8) || remade;
        all = echoTargets[i].Exists();
    }
    // Dropping the partial set lets the rest of the class test slot 0 alone to know whether there
    // is a history.
    if (!all)
        for (RenderTarget& target : echoTargets) target.Release();
    return remade;
}

void EffectMemory::DrawCapture(int slot, const MemoryFrame& f, PassRunner& runner) {
    const PassSampler input[1] = {{samplers::inputTexture, kInputUnit, f.frameInput}};
    DrawMemoryPass(runner, passes::kHistory, echoTargets[slot], historyCopyProgram, input, 1,
                   [&](ffgl::ShaderProgram& p) { p.Resolve(kOffered).Set(kMaxUV, f.maxUVx, f.maxUVy); });
    // Kept per slot so that SetMainPassUniforms can tell the effect how old each echo really is,
    // even when captures come at uneven times.
    echoTimes[slot] = f.hostTime;
}

void EffectMemory::CaptureHistory(const MemoryFrame& f, PassRunner& runner) {
    const int n = config.historyCount;
    if (n <= 0) return;
    // Done on every frame, ahead of the interval test, so that a resized viewport refills the
    // history at once instead of at the next due capture.
    const bool recreated =
        PrepareEchoTargets(CappedMemorySize(f.hostViewport[2], f.hostViewport[3], config.historyScale));
    const double elapsed = f.hostTime - lastCaptureTime;
    // A negative lastCaptureTime marks a history that has captured nothing yet, as Release leaves
    // it.
    const bool reset = recreated || lastCaptureTime < 0.0 || elapsed < 0.0 || elapsed > kHistoryResetGap;
    // A negative delay means none is given, and the configured interval applies.
    const double interval = f.delay >= 0.0f ? std::max(f.delay, kMinDelay) : config.historyInterval;
    if (!echoTargets[0].Exists() || (!reset && elapsed < interval)) return;
    if (reset) {
        // Every slot shows the current frame until real history has built up.
        for (int slot = 0; slot < n; ++slot) DrawCapture(slot, f, runner);
        echoWritePos = 0;
    } else {
        DrawCapture(echoWritePos, f, runner);
        // The write position now names the oldest slot, the next one to be overwritten.
        echoWritePos = (echoWritePos + 1) % n;
    }
    lastCaptureTime = f.hostTime;
}

// Slot of the i-th newest capture, 0 being the latest. With three slots and a write position of 1,
// i = 0, 1, 2 give slots 0, 2, 1, and i = 3 repeats the oldest, slot 1. The count must be above 0,
// which the callers check, as it is the divisor.
int EffectMemory::EchoSlot(int i) const {
    const int n = config.historyCount;
    const int slot = (echoWritePos - 1 - std::min(i, n - 1)) % n;
    // In C++ the remainder keeps the sign of the dividend, so -1 % 3 is -1 and needs the count
    // added to become 2.
    return slot < 0 ? slot + n : slot;
}

// ---------------------------------------------------------------------------------------------------------------
// Pre-pass.

void EffectMemory::RunPrePass(const MemoryFrame& f, PassRunner& runner, const UniformUpload& upload) {
    if (!config.preEnabled) return;
    const MemorySize size = PreTargetSize(config, f.renderWidth, f.renderHeight);
    preTarget.Ensure(size.width, size.height, config.preFixedSize.width > 0 ? GL_RGBA32F : GL_RGBA16F);
    if (!preTarget.Exists()) return;
    // Four is the most FieldSamplers writes.
    PassSampler samplers[4];
    const int n = FieldSamplers(f, samplers);
    DrawMemoryPass(runner, passes::kPre, preTarget, preProgram, samplers, n, [&](ffgl::ShaderProgram& p) {
        // The effect's own uniforms go first, so the values set below win if both use the same
        // name.
        upload(p);
        const ffgl::Uniforms u = p.Resolve(kOffered);
        u.Set(kResolution, static_cast<float>(f.renderWidth), static_cast<float>(f.renderHeight));
        SetFieldUniforms(u, f);
        u.Set(kPreTexel, 1.0f / static_cast<float>(preTarget.Width()), 1.0f / static_cast<float>(preTarget.Height()));
    });
}

// ---------------------------------------------------------------------------------------------------------------
// State passes.

void EffectMemory::UpdateStateStep(double hostTime, bool targetsNew, PassRunner& runner) {
    const double gap = hostTime - lastStateTime;
    const bool restart = lastStateTime < 0.0 || gap < 0.0 || gap > kStateResetGap || targetsNew;
    lastStateTime = hostTime;
    if (!restart) {
        // Two frames with the same host time still advance by 1/240, and a stall of 0.5 s counts
        // as only 1/15, which keeps a single step from growing too large.
        stateStep = static_cast<float>(std::clamp(gap, 1.0 / 240.0, 1.0 / 15.0));
        return;
    }
    // The memory starts from zero after a pause, a jump back in time or a re-creation.
    stateStep = kDefaultStateStep;
    // Both halves are cleared because the passes alternate between them; an old picture left in
    // either could be read back later.
    runner.Clear(passes::kState, statePair[0]);
    runner.Clear(passes::kState, statePair[1]);
}

void EffectMemory::RunStatePasses(const MemoryFrame& f, PassRunner& runner, const UniformUpload& upload) {
    if (!config.stateEnabled) return;
    const MemorySize size = CappedMemorySize(f.hostViewport[2], f.hostViewport[3], config.stateScale);
    const bool targetsNew = statePair.Ensure(size.width, size.height, GL_RGBA16F);
    UpdateStateStep(f.hostTime, targetsNew, runner);
    if (!statePair.Exists()) return;
    // Each iteration reads what the one before it wrote. After the last Advance, Current holds the
    // newest state, which is what the main pass binds and the next frame starts from.
    for (int iteration = 0; iteration < config.stateIterations; ++iteration) {
        // Room for up to four field inputs, the state and the pre-pass picture.
        PassSampler samplers[6];
        int n = FieldSamplers(f, samplers);
        samplers[n++] = {samplers::stateTex, kStateUnit, statePair.Current().Texture()};
        if (config.preEnabled && preTarget.Exists()) samplers[n++] = {samplers::preTex, kPreUnit, preTarget.Texture()};
        DrawMemoryPass(
            runner, passes::kState, statePair.Next(), stateProgram, samplers, n, [&](ffgl::ShaderProgram& p) {
                upload(p);
                const ffgl::Uniforms u = p.Resolve(kOffered);
                // Here the resolution is the host's viewport, while the pre-pass gets the render
                // size.
                u.Set(kResolution, static_cast<float>(f.hostViewport[2]), static_cast<float>(f.hostViewport[3]));
                SetFieldUniforms(u, f);
                u.Set(kStateIter, iteration);
                SetProductTexels(u);
                // The step is not divided among the iterations: with four of them at 1/60, each
                // gets the full 1/60.
                u.Set(kStateDt, stateStep);
            });
        statePair.Advance();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Products for the main pass.

int EffectMemory::MainPassSamplers(PassSampler out[kMaxMainSamplers]) const {
    static const ffgl::UniformTable* const kEchoNames[kEchoSlots] = {&samplers::echoTex0, &samplers::echoTex1,
                                                                     &samplers::echoTex2, &samplers::echoTex3};
    int n = 0;
    // All four echo samplers are filled even with fewer slots, the surplus ones with the oldest
    // capture, so the effect finds a valid picture behind each of them. With state and pre-pass
    // added, the list can reach six entries.
    if (config.historyCount > 0 && echoTargets[0].Exists())
        for (int i = 0; i < kEchoSlots; ++i)
            out[n++] = {*kEchoNames[i], kFirstEchoUnit + static_cast<GLuint>(i), echoTargets[EchoSlot(i)].Texture()};
    if (config.stateEnabled && statePair.Current().Exists())
        out[n++] = {samplers::stateTex, kStateUnit, statePair.Current().Texture()};
    if (config.preEnabled && preTarget.Exists()) out[n++] = {samplers::preTex, kPreUnit, preTarget.Texture()};
    return n;
}

void EffectMemory::SetMainPassUniforms(ffgl::ShaderProgram& p, double hostTime) const {
    const ffgl::Uniforms u = p.Resolve(kOffered);
    if (config.historyCount > 0 && echoTargets[0].Exists()) {
        float age[kEchoSlots];
        for (int i = 0; i < kEchoSlots; ++i)
            age[i] = static_cast<float>(std::max(0.0, hostTime - echoTimes[EchoSlot(i)]));
        // Listed in the same order as the echo textures, both going through EchoSlot, so age i
        // belongs to echo i. echoCount tells the effect how many of them are distinct slots.
        u.Set(kEchoAge, age[0], age[1], age[2], age[3]);
        u.Set(kEchoCount, config.historyCount);
    }
    if (config.stateEnabled && statePair.Current().Exists()) u.Set(kStateDt, stateStep);
    SetProductTexels(u);
}

// Called from the state passes as well as the main pass. The size of Current serves for either
// half of the pair, since both are made to the same size.
void EffectMemory::SetProductTexels(const ffgl::Uniforms& u) const {
    const RenderTarget& state = statePair.Current();
    if (config.stateEnabled && state.Exists())
        u.Set(kStateTexel, 1.0f / static_cast<float>(state.Width()), 1.0f / static_cast<float>(state.Height()));
    if (config.preEnabled && preTarget.Exists())
        u.Set(kPreTexel, 1.0f / static_cast<float>(preTarget.Width()), 1.0f / static_cast<float>(preTarget.Height()));
}

void EffectMemory::Release() {
    for (ffgl::ShaderProgram* program : {&preProgram, &stateProgram, &historyCopyProgram}) program->Release();
    preTarget.Release();
    statePair[0].Release();
    statePair[1].Release();
    for (RenderTarget& target : echoTargets) target.Release();
    // With the times back at -1 the next Run behaves like a first frame, refilling the echoes and
    // clearing the state. The configuration stays, so Build can be called again without repeating
    // the Enable calls.
    echoWritePos = 0;
    lastCaptureTime = -1.0;
    lastStateTime = -1.0;
}

ControlRows MemoryControls() {
    return {WithPresence(EffectControl("Delay", 0.0f, &FrameSettings::delay), &FrameSettings::hasDelay)};
}

}  // namespace quarn
