// Debris: up to 96 pieces break off the performer's moving outline, fly with gravity, drag and
// depth, bounce off the body, a floor and the frame sides, and die after their material's life.
// The state of the pieces lives on the GPU in four 96 x 1 float textures (one texel per piece),
// advanced every active frame by one pass per texture; an atlas keeps, per piece, the bit of the
// effect's picture it broke off from. The component owns its programs and targets; FXBase prepares
// it before the main pass, draws it after, and releases it at GL de-initialisation.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "framework/Controls.h"
#include "framework/passes/DebrisLayout.h"
#include "framework/passes/DebrisMaterials.h"
#include "framework/passes/PassRunner.h"
#include "gl/OcclusionQuery.h"
#include "gl/PingPong.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/SharedTargetPool.h"

namespace quarn {

constexpr int kDebrisStages = 4;

// The sixteen values of one piece as the stage textures hold them (s0.xyzw, s1.xyzw, s2.xyzw, s3.xyzw;
// see shaders/debris_piece.glsl), named as a reader of a dump thinks of them.
constexpr int kDebrisStateFields = 16;
inline constexpr const char* kDebrisStateFieldNames[kDebrisStateFields] = {
    "posX", "posY",  "velX",    "velY",      "life",  "gravity",    "angle", "spin",
    "size", "phase", "newborn", "lifeScale", "depth", "depthSpeed", "tilt",  "tiltSpeed"};

// The environment variable of the piece-state dump: with it naming a file when an instance is made,
// every frame that draws debris writes the newest state of its 96 pieces there (.json as an array of
// objects, anything else as CSV with a header line), for tools that reach the plugin only as a host does.
inline constexpr const char* kDebrisDumpVariable = "FX_DEBRIS_DUMP";

// Fragment texts of the six debris programs (each linked with the framework vertex stage). The
// default ones that read the piece state carry the shared piece (debris_piece.glsl) after their
// version line, as source string 1.
struct DebrisProgramTexts {
    std::string simulation;
    std::string render;
    std::string atlas;
    std::string tiles;
    std::string empty;
    std::string reach;  // each piece's reach, once per frame for the tiles pass
};
DebrisProgramTexts DefaultDebrisProgramTexts();

// What one simulation step reads besides the piece state and the capture target.
struct DebrisStepInputs {
    GLuint fieldTex = 0;   // mask field: r mask, g small blur, b large blur
    GLuint physTex = 0;    // physics field: rg body velocity in uv/s
    GLuint motionTex = 0;  // motion field (r history), or the mask field when there is none
    bool useMotion = false;
    float dt = 1.0f / 60.0f;               // this frame's analysis step
    float amount = 0.0f;                   // "Debris"
    float inertia = 1.0f;                  // "Inertia"
    float collide = 1.0f;                  // "Collide"
    float ground = 1.0f;                   // "Ground"
    int row = 0;                           // row of kDebrisMaterials, 0 .. 9 (DebrisMaterialRow)
    GLint hostViewport[4] = {0, 0, 0, 0};  // where Draw puts the picture
};

class Debris {
public:
    Debris() = default;
    Debris(const Debris&) = delete;
    Debris& operator=(const Debris&) = delete;

    // Makes sure the programs, the capture target of width x height and the ten state and atlas
    // targets exist. A failed program build fails this and every later call until Release. True when
    // the main pass draws into Capture() this frame.
    bool Prepare(PassRunner& runner, int width, int height);
    // Starts building the five programs ahead of the first frame with debris.
    void BuildAhead();
    // After the main pass has drawn into the capture target: the simulation, the atlas, the flip and
    // the picture with the pieces over the host viewport (the tile masks first where they can be made).
    void Draw(PassRunner& runner, const DebrisStepInputs& in);
    // Advances the debris clock and seed, then runs the four stage passes: front buffers in, back
    // buffers out. The viewport is left at the state size; the caller restores its own.
    void Simulate(PassRunner& runner, const DebrisStepInputs& in);
    // After the atlas pass: what was written this frame becomes the front.
    void Flip() { buffers.Advance(); }
    // Gives every GL object back; the next Prepare starts from cleared state. The index, the clock
    // and the counter keep their values.
    void Release();

    // The piece-state dump after every Draw; empty for none.
    void DumpTo(std::string path) { dumpPath = std::move(path); }
    // The newest state (the front buffers), kDebrisStateFields floats per piece, piece by piece; false
    // without state. Binds through the runner's record when a drawing call is open.
    bool ReadState(PassRunner& runner, std::vector<float>& pieces) const;

    // Fragment texts of the programs, which are built again from them (tests inject broken ones).
    void UseProgramTexts(const DebrisProgramTexts& texts);

    // Buffers: `Front` is read by this frame's passes (and after Flip holds the newest state), `Back`
    // is written by them.
    const RenderTarget& FrontState(int stage) const { return buffers.Current().state[stage]; }
    const RenderTarget& BackState(int stage) const { return buffers.Next().state[stage]; }
    const RenderTarget& FrontAtlas() const { return buffers.Current().atlas; }
    const RenderTarget& BackAtlas() const { return buffers.Next().atlas; }
    const RenderTarget* Capture() const { return capture.Held() ? &capture.Target() : nullptr; }
    const SharedTarget* CaptureHolder() const { return capture.Get(); }

    const ffgl::ShaderProgram& SimulationProgram() const { return simulation; }
    const ffgl::ShaderProgram& RenderProgram() const { return render; }

    float PTime() const { return ptime; }
    float Seed() const { return seed; }
    int Counter() const { return counter; }
    int Index() const { return buffers.Index(); }
    bool CompileFailed() const {
        for (const ffgl::ShaderProgram* program : {&simulation, &render, &atlas, &tiles, &empty, &tileReach})
            if (program->State() == ffgl::ProgramState::Failed) return true;
        return false;
    }

private:
    // capture width / height (DebrisAspect); 1.7778 without a capture target.
    float Aspect() const;
    // The tile masks of the render pass for a viewport of width x height, made again when that size
    // changes; null when they cannot be made (the render pass then visits every piece).
    const RenderTarget* PrepareTiles(int width, int height);
    // The occlusion query the tiles pass answers (whether any square holds a piece), made on first use;
    // 0 when there is none or the host runs an occlusion query of its own this frame.
    GLuint ReachQuery();
    // The six programs with the fragment texts they are built from, in build order.
    struct ProgramText {
        ffgl::ShaderProgram* program;
        const std::string* text;
    };
    std::array<ProgramText, 6> Programs();
    bool BuildPrograms();
    bool CreateTargets(PassRunner& runner);
    void ReleaseTargets();

    // One side of the five ping-pong pairs: the four stages and the atlas share one index.
    struct Buffer {
        RenderTarget state[kDebrisStages];  // 96 x 1 RGBA32F
        RenderTarget atlas;                 // 384 x 256 RGBA8
    };

    DebrisProgramTexts programTexts = DefaultDebrisProgramTexts();
    std::string dumpPath;
    ffgl::ShaderProgram simulation;
    ffgl::ShaderProgram render;
    ffgl::ShaderProgram atlas;
    ffgl::ShaderProgram tiles;
    ffgl::ShaderProgram empty;
    ffgl::ShaderProgram tileReach;

    PingPongOf<Buffer> buffers;
    SharedTargetLease capture;   // this frame's main pass output at the render size
    RenderTarget tileMasks;      // GL_RGBA32UI, one texel per square of the host viewport
    RenderTarget pieceReach;     // kDebrisPieces x 1 GL_RGBA32F: what the tiles pass tests the squares against
    ffgl::OcclusionQuery reach;  // whether the tiles pass wrote any square

    float ptime = 0.0f;  // debris clock in seconds, modulo 4096
    int counter = 0;     // active frames, modulo the seed period
    float seed = 0.0f;   // this frame's random seed
};

// Debris, Collide, Ground and Material. Without a Debris control there is no debris.
ControlRows DebrisControls();

}  // namespace quarn
