// Debris: up to 96 pieces break off the performer's moving outline, fly with gravity, drag and
// depth, bounce off the body, a floor and the frame sides, and die after their material's life.
// The state of the pieces lives on the GPU in four 96 x 1 float textures (one texel per piece),
// advanced every active frame by one pass per texture; an atlas keeps, per piece, the bit of the
// effect's picture it broke off from. The component owns its programs and targets; FXBase drives
// it from the frame and releases it at GL de-initialisation.
#pragma once

#include "ffgl/OcclusionQuery.h"
#include "ffgl/Program.h"
#include "framework/PingPong.h"
#include "framework/RenderTarget.h"
#include "framework/SharedTargetPool.h"
#include "framework/passes/DebrisMaterials.h"
#include "framework/passes/PassRunner.h"

namespace quarn {

constexpr int kDebrisPieces = 96;
constexpr int kDebrisStages = 4;
constexpr int kDebrisAtlasWidth = 384;   // 12 tiles of 32
constexpr int kDebrisAtlasHeight = 256;  // 8 tiles of 32

namespace passes {
inline constexpr PassName kDebrisSimulation{"debris simulation", diagnostics::PassSlot::Debris};
inline constexpr PassName kDebrisRender{"debris render", diagnostics::PassSlot::Debris};
// Preparation decides where the main pass draws, so it runs at the start of the "main" slot.
inline constexpr PassName kDebrisPreparation{"debris preparation", diagnostics::PassSlot::Main};
}  // namespace passes

// Fragment texts of the five debris programs (each linked with the framework vertex stage).
struct DebrisProgramTexts {
    const char* simulation;
    const char* render;
    const char* atlas;
    const char* tiles;
    const char* empty;
};
DebrisProgramTexts DefaultDebrisProgramTexts();

// What one simulation step reads besides the piece state and the capture target.
struct DebrisStepInputs {
    GLuint fieldTex = 0;   // mask field: r mask, g small blur, b large blur
    GLuint physTex = 0;    // physics field: rg body velocity in uv/s
    GLuint motionTex = 0;  // motion field (r history), or the mask field when there is none
    bool useMotion = false;
    float dt = 1.0f / 60.0f;  // this frame's analysis step
    float amount = 0.0f;      // "Debris"
    float inertia = 1.0f;     // "Inertia"
    float collide = 1.0f;     // "Collide"
    float ground = 1.0f;      // "Ground"
    int row = 0;              // row of kDebrisMaterials
};

class Debris {
public:
    Debris() = default;
    Debris(const Debris&) = delete;
    Debris& operator=(const Debris&) = delete;

    // Makes sure the programs, the capture target of width x height and the ten state and atlas
    // targets exist. A failed program build fails this and every later call until Release.
    bool Prepare(PassRunner& runner, int width, int height);
    // Advances the debris clock and seed, then runs the four stage passes: front buffers in, back
    // buffers out. The viewport is left at the state size; the caller restores its own.
    void Simulate(PassRunner& runner, const DebrisStepInputs& in);
    // After the atlas pass: what was written this frame becomes the front.
    void Flip() { buffers.Advance(); }
    // The tile masks of the render pass for a viewport of width x height, made again when that size
    // changes; null when they cannot be made (the render pass then visits every piece).
    const RenderTarget* PrepareTiles(int width, int height);
    // The occlusion query the tiles pass answers (whether any square holds a piece), made on first use;
    // 0 when there is none or the host runs an occlusion query of its own this frame.
    GLuint ReachQuery();
    // Gives every GL object back; the next Prepare starts from cleared state. The index, the clock
    // and the counter keep their values.
    void Release();

    // Fragment texts used by the next program build (tests inject broken ones).
    void UseProgramTexts(const DebrisProgramTexts& texts) { programTexts = texts; }

    // Buffers: `Front` is read by this frame's passes (and after Flip holds the newest state), `Back`
    // is written by them.
    const RenderTarget& FrontState(int stage) const { return buffers.Current().state[stage]; }
    const RenderTarget& BackState(int stage) const { return buffers.Next().state[stage]; }
    const RenderTarget& FrontAtlas() const { return buffers.Current().atlas; }
    const RenderTarget& BackAtlas() const { return buffers.Next().atlas; }
    const RenderTarget* Capture() const { return capture.Held() ? &capture.Target() : nullptr; }
    const SharedTarget* CaptureHolder() const { return capture.Get(); }

    ffgl::ShaderProgram& SimulationProgram() { return simulation; }
    ffgl::ShaderProgram& RenderProgram() { return render; }
    ffgl::ShaderProgram& AtlasProgram() { return atlas; }
    ffgl::ShaderProgram& TilesProgram() { return tiles; }
    ffgl::ShaderProgram& EmptyProgram() { return empty; }

    // capture width / height; 1.7778 without a capture target.
    float Aspect() const;
    float PTime() const { return ptime; }
    float Seed() const { return seed; }
    int Counter() const { return counter; }
    int Index() const { return buffers.Index(); }
    bool CompileFailed() const { return compileFailed; }
    int PreparedWidth() const { return preparedWidth; }
    int PreparedHeight() const { return preparedHeight; }

private:
    bool BuildPrograms();
    bool CreateTargets(PassRunner& runner);
    void ReleaseTargets();

    // One side of the five ping-pong pairs: the four stages and the atlas share one index.
    struct Buffer {
        RenderTarget state[kDebrisStages];  // 96 x 1 RGBA32F
        RenderTarget atlas;                 // 384 x 256 RGBA8
    };

    DebrisProgramTexts programTexts = DefaultDebrisProgramTexts();
    ffgl::ShaderProgram simulation;
    ffgl::ShaderProgram render;
    ffgl::ShaderProgram atlas;
    ffgl::ShaderProgram tiles;
    ffgl::ShaderProgram empty;
    bool compileFailed = false;

    PingPongOf<Buffer> buffers;
    SharedTargetLease capture;   // this frame's main pass output at the render size
    RenderTarget tileMasks;      // GL_RGBA32UI, one texel per square of the host viewport
    ffgl::OcclusionQuery reach;  // whether the tiles pass wrote any square
    int preparedWidth = 0, preparedHeight = 0;

    float ptime = 0.0f;  // debris clock in seconds, modulo 4096
    int counter = 0;     // active frames, modulo the seed period
    float seed = 0.0f;   // this frame's random seed
};

}  // namespace quarn
