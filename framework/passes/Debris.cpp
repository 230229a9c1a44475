#include "framework/passes/Debris.h"

#include <algorithm>
#include <cmath>

#include "ShaderSources.h"
#include "framework/passes/DebrisRender.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

DebrisProgramTexts DefaultDebrisProgramTexts() {
    return {shaders::debris_sim, shaders::debris_render, shaders::debris_atlas, shaders::debris_tiles,
            shaders::debris_empty};
}

float Debris::Aspect() const {
    const SharedTarget* held = capture.Get();
    if (!held || held->height <= 0) return 1.7778f;
    return static_cast<float>(held->width) / static_cast<float>(held->height);
}

bool Debris::BuildPrograms() {
    if (simulation.IsReady() && render.IsReady() && atlas.IsReady() && tiles.IsReady() && empty.IsReady()) return true;
    if (compileFailed) return false;
    const std::string vs = shaders::framework_vs;
    const bool built = simulation.Build(vs, programTexts.simulation) && render.Build(vs, programTexts.render) &&
                       atlas.Build(vs, programTexts.atlas) && tiles.Build(vs, programTexts.tiles) &&
                       empty.Build(vs, programTexts.empty);
    if (built) return true;
    simulation.Release();
    render.Release();
    atlas.Release();
    tiles.Release();
    empty.Release();
    compileFailed = true;
    return false;
}

// All ten or none: a set left half made would never be completed, since only the first is checked.
bool Debris::CreateTargets(PassRunner& runner) {
    if (buffers[0].state[0].Exists()) return true;
    for (int b = 0; b < 2; ++b) {
        for (RenderTarget& stage : buffers[b].state) {
            if (!stage.Create(kDebrisPieces, 1, GL_RGBA32F)) return ReleaseTargets(), false;
        }
        if (!buffers[b].atlas.Create(kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8)) return ReleaseTargets(), false;
    }
    // The all-zero texel is a dead piece; the atlas starts transparent.
    for (int b = 0; b < 2; ++b) {
        for (RenderTarget& stage : buffers[b].state) runner.Clear(passes::kDebrisPreparation, stage);
        runner.Clear(passes::kDebrisPreparation, buffers[b].atlas);
    }
    return true;
}

void Debris::ReleaseTargets() {
    for (int b = 0; b < 2; ++b) {
        for (RenderTarget& stage : buffers[b].state) stage.Release();
        buffers[b].atlas.Release();
    }
}

bool Debris::Prepare(PassRunner& runner, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (!BuildPrograms()) return false;
    if (!capture.Acquire(width, height)) return false;
    if (!CreateTargets(runner)) return false;
    preparedWidth = width;
    preparedHeight = height;
    return true;
}

void Debris::Simulate(PassRunner& runner, const DebrisStepInputs& in) {
    if (!capture.Held() || !buffers[0].state[0].Exists() || !simulation.IsReady()) return;
    ptime = std::fmod(ptime + in.dt, 4096.0f);
    // The seed repeats every 9973 frames, so the counter is kept below that and never overflows.
    counter = (counter + 1) % 9973;
    seed = static_cast<float>(counter) * 0.61803f + 1.0f;
    const DebrisMaterial& material = kDebrisMaterials[std::clamp(in.row, 0, kDebrisMaterialCount - 1)];
    const Buffer& front = buffers.Current();
    const Buffer& back = buffers.Next();
    for (int stage = 0; stage < kDebrisStages; ++stage) {
        DrawPass(runner, passes::kDebrisSimulation, back.state[stage], simulation,
                 {{"fxTex", 0, capture.Target().Texture()},
                  {"s0Tex", 1, front.state[0].Texture()},
                  {"s1Tex", 2, front.state[1].Texture()},
                  {"s2Tex", 3, front.state[2].Texture()},
                  {"physTex", 4, in.physTex},
                  {"fieldTex", 5, in.fieldTex},
                  {"motionTex", 6, in.motionTex},
                  {"s3Tex", 7, front.state[3].Texture()}},
                 [&](ffgl::ShaderProgram& p) {
                     p.SetFloat("useMotion", in.useMotion ? 1.0f : 0.0f);
                     p.SetFloat("dt", in.dt);
                     p.SetFloat("amount", in.amount);
                     p.SetFloat("inertia", in.inertia);
                     p.SetFloat("seed", seed);
                     p.SetFloat("stage", static_cast<float>(stage));
                     p.SetFloat("aspect", Aspect());
                     SetMaterialUniforms(p, DebrisProgram::Simulation, material, in.collide, in.ground);
                 });
    }
}

const RenderTarget* Debris::PrepareTiles(int width, int height) {
    const int w = DebrisTileCount(width), h = DebrisTileCount(height);
    if (w <= 0 || h <= 0 || !tiles.IsReady()) return nullptr;
    if (tileMasks.Exists() && tileMasks.Width() == w && tileMasks.Height() == h) return &tileMasks;
    tileMasks.Release();
    return tileMasks.Create(w, h, GL_RGBA32UI) ? &tileMasks : nullptr;
}

GLuint Debris::ReachQuery() {
    if (!reach.Create() || reach.OtherRunning()) return 0;
    return reach.Handle();
}

void Debris::Release() {
    simulation.Release();
    render.Release();
    atlas.Release();
    tiles.Release();
    empty.Release();
    capture.Release();
    tileMasks.Release();
    reach.Release();
    ReleaseTargets();
    preparedWidth = preparedHeight = 0;
    compileFailed = false;
}

}  // namespace quarn
