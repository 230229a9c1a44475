/*
 * Moves the debris pieces on the GPU and draws them over the effect's picture. Prepare has to
 * succeed before the main pass, which then draws into the leased capture target; Draw reads that
 * capture, writes new state and a new atlas into the back buffers, flips, and renders from the
 * front. The four state textures and the atlas share one ping-pong index, so they change sides
 * together. Tile masks only narrow the work: when they cannot be made, the pieces are drawn
 * without them.
 */
#include "framework/passes/Debris.h"

#include <algorithm>
#include <cmath>

#include "ShaderSources.h"
#include "framework/passes/DebrisDump.h"
#include "framework/passes/DebrisRender.h"
#include "framework/passes/PassUtil.h"
#include "gl/ScopedBindings.h"

namespace quarn {

namespace {
// The layout constants, and the piece where the program reads the piece state, go right after the version
// line; "#line" keeps the program's own line numbers in driver messages (string 0), the layout's are string 2,
// the piece's string 1.
std::string WithLayout(const std::string& program, bool piece) {
    // A text without a line break gives npos + 1, which wraps to 0, so the layout then goes before
    // the whole text.
    const size_t afterVersion = program.find('\n') + 1;
    std::string text = program.substr(0, afterVersion) + "#line 1 2 // debris layout\n" + DebrisLayoutText();
    if (piece) text += std::string("#line 1 1 // shaders/debris_piece.glsl\n") + shaders::debris_piece;
    return text + "#line 2 0\n" + program.substr(afterVersion);
}
}  // namespace

DebrisProgramTexts DefaultDebrisProgramTexts() {
    return {WithLayout(shaders::debris_sim, true),    WithLayout(shaders::debris_render, true),
            WithLayout(shaders::debris_atlas, true),  WithLayout(shaders::debris_tiles, true),
            WithLayout(shaders::debris_empty, false), WithLayout(shaders::debris_reach, true)};
}

// Follows the capture target's size, not the host viewport, so simulation, atlas and drawing agree
// on one ratio.
float Debris::Aspect() const {
    const SharedTarget* held = capture.Get();
    return held ? DebrisAspect(held->width, held->height) : DebrisAspect(0, 0);
}

// The pointers lead into this object's own members, so replacing programTexts changes what the
// next build reads without touching this table.
std::array<Debris::ProgramText, 6> Debris::Programs() {
    return {{{&simulation, &programTexts.simulation},
             {&render, &programTexts.render},
             {&atlas, &programTexts.atlas},
             {&tiles, &programTexts.tiles},
             {&empty, &programTexts.empty},
             {&tileReach, &programTexts.reach}}};
}

void Debris::UseProgramTexts(const DebrisProgramTexts& texts) {
    programTexts = texts;
    // Releasing also ends a Failed state, which would otherwise keep BuildPrograms from trying the
    // new texts.
    for (const ProgramText& p : Programs()) p.program->Release();
}

void Debris::BuildAhead() {
    const std::string vs = shaders::framework_vs;
    for (const ProgramText& p : Programs()) p.program->StartBuildOnce(vs, *p.text);
}

bool Debris::BuildPrograms() {
    // All or none: after a failure the others are given back and the failed one keeps its state, so
    // nothing is built again until Release.
    if (CompileFailed()) return false;
    const std::string vs = shaders::framework_vs;
    bool built = true;
    // The result is assigned inside the condition, so the loop ends at the first failure and later
    // programs are not built in this call.
    for (const ProgramText& p : Programs())
        if (!(built = p.program->BuildOnce(vs, *p.text))) break;
    if (built) return true;
    for (const ProgramText& p : Programs())
        if (p.program->State() != ffgl::ProgramState::Failed) p.program->Release();
    return false;
}

// All ten or none: a set left half made would never be completed, since only the first is checked.
bool Debris::CreateTargets(PassRunner& runner) {
    if (buffers[0].state[0].Exists()) return true;
    for (int b = 0; b < 2; ++b) {
        for (RenderTarget& stage : buffers[b].state) {
            // The comma operator drops the release's void result and returns false.
            if (!stage.Create(kDebrisPieces, 1, GL_RGBA32F)) return ReleaseTargets(), false;
        }
        if (!buffers[b].atlas.Create(kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8)) return ReleaseTargets(), false;
    }
    // The all-zero texel is a dead piece; the atlas starts transparent.
    for (int b = 0; b < 2; ++b) {
        // Reached only for a newly made set; on later frames the early return above keeps the
        // living pieces.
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
    // Programs come before the lease, so a failed build takes no capture target.
    if (!BuildPrograms()) return false;
    if (!capture.Acquire(width, height)) return false;
    return CreateTargets(runner);
}

void Debris::Simulate(PassRunner& runner, const DebrisStepInputs& in) {
    // Leaves before the clock and counter move, so a frame that cannot simulate does not advance
    // them.
    if (!capture.Held() || !buffers[0].state[0].Exists() || !simulation.IsReady()) return;
    // Wrapping keeps the float fine enough for small steps: 4095.99 plus 0.02 becomes about 0.01.
    ptime = std::fmod(ptime + in.dt, 4096.0f);
    // The seed repeats every 9973 frames, so the counter is kept below that and never overflows.
    counter = (counter + 1) % 9973;
    // Runs from 1 at counter 0 to about 6164 at counter 9972.
    seed = static_cast<float>(counter) * 0.61803f + 1.0f;
    const DebrisMaterial& material = kDebrisMaterials[in.row];
    const Buffer& front = buffers.Current();
    const Buffer& back = buffers.Next();
    // Each stage reads all four front textures and writes one back texture, so every stage sees
    // the same previous state. Flipping between stages would mix old and new values of a piece.
    for (int stage = 0; stage < kDebrisStages; ++stage) {
        DrawPass(runner, passes::kDebrisSimulation, back.state[stage], simulation,
                 {{samplers::fxTex, 0, capture.Target().Texture()},
                  {samplers::s0Tex, 1, front.state[0].Texture()},
                  {samplers::s1Tex, 2, front.state[1].Texture()},
                  {samplers::s2Tex, 3, front.state[2].Texture()},
                  {samplers::physTex, 4, in.physTex},
                  {samplers::fieldTex, 5, in.fieldTex},
                  {samplers::motionTex, 6, in.motionTex},
                  {samplers::s3Tex, 7, front.state[3].Texture()}},
                 [&](ffgl::ShaderProgram& p) {
                     // The enumerators index kNames, so both lists must keep the same order.
                     enum { kUseMotion, kDt, kAmount, kInertia, kSeed, kStage, kAspect };
                     static const ffgl::UniformTable kNames{"useMotion", "dt",    "amount", "inertia",
                                                            "seed",      "stage", "aspect"};
                     const ffgl::Uniforms u = p.Resolve(kNames);
                     u.Set(kUseMotion, in.useMotion ? 1.0f : 0.0f);
                     u.Set(kDt, in.dt);
                     u.Set(kAmount, in.amount);
                     u.Set(kInertia, in.inertia);
                     u.Set(kSeed, seed);
                     u.Set(kStage, static_cast<float>(stage));
                     u.Set(kAspect, Aspect());
                     SetMaterialUniforms(p, DebrisProgram::Simulation, material, in.collide, in.ground);
                 });
    }
}

namespace {
// The order s0 to s3 is the stage order in which Simulate writes them.
DebrisStateTextures StateOf(const RenderTarget (&state)[kDebrisStages]) {
    return {state[0].Texture(), state[1].Texture(), state[2].Texture(), state[3].Texture()};
}
}  // namespace

void Debris::Draw(PassRunner& runner, const DebrisStepInputs& in) {
    if (!capture.Held()) return;
    Simulate(runner, in);
    // Before the flip: the simulation has just written the back buffers; the atlas goes to the back too.
    CaptureDebrisAtlas(atlas, runner, buffers.Next().atlas, buffers.Current().atlas.Texture(),
                       capture.Target().Texture(), StateOf(buffers.Next().state), Aspect());
    Flip();
    // After the flip: the front buffers hold this frame's state and atlas.
    const GLint* vp = in.hostViewport;
    // The simulation leaves the viewport at the state size, so the host's is set again before
    // anything is drawn to the picture.
    runner.Bindings().Viewport(vp[0], vp[1], vp[2], vp[3]);
    DebrisDrawInputs draw;
    draw.capture = capture.Target().Texture();
    draw.atlas = buffers.Current().atlas.Texture();
    draw.state = StateOf(buffers.Current().state);
    draw.aspect = Aspect();
    draw.lastDt = in.dt;
    draw.ptime = ptime;
    const DebrisMaterial& row = kDebrisMaterials[in.row];
    if (const RenderTarget* tileTarget = PrepareTiles(vp[2], vp[3])) {
        draw.reached = ReachQuery();
        // Fills pieceReach and the masks. The mask texture is put into the draw inputs only
        // afterwards, so this pass is not handed the texture it writes.
        BinDebrisTiles({tileReach, tiles}, runner, {pieceReach, *tileTarget}, draw, row, vp);
        draw.tiles = tileTarget->Texture();
        DrawEmptyDebrisSquares(empty, runner, draw, vp);
    }
    DrawDebris(render, runner, draw, row, vp);
    // Reading after the flip dumps the state just simulated. The read waits for the GPU, so a dump
    // path costs time on every drawn frame.
    if (!dumpPath.empty()) {
        std::vector<float> pieces;
        if (ReadState(runner, pieces)) WriteDebrisDump(dumpPath, pieces);
    }
}

bool Debris::ReadState(PassRunner& runner, std::vector<float>& pieces) const {
    const Buffer& front = buffers.Current();
    if (!front.state[0].Exists()) return false;
    pieces.assign(kDebrisPieces * kDebrisStateFields, 0.0f);
    std::vector<float> texels(kDebrisPieces * 4);
    // With a host's pixel-pack buffer bound, the pixels would go into that buffer.
    ffgl::ScopedBufferBinding pack(GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING, 0);
    ffgl::FrameBindings& bindings = runner.Bindings();
    for (int stage = 0; stage < kDebrisStages; ++stage) {
        const GLuint framebuffer = front.state[stage].Framebuffer();
        // During a drawing call the bind goes through the runner's record, which keeps that record
        // true; otherwise the scoped binding puts the previous framebuffer back.
        if (bindings.Active()) {
            bindings.BindFramebuffer(framebuffer);
            glReadPixels(0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
        } else {
            ffgl::ScopedFBOBinding binding(framebuffer);
            glReadPixels(0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
        }
        // Turns one texture per stage into one run per piece: piece 2, stage 1, component 3 goes
        // from texels[11] to pieces[39], its spin.
        for (int i = 0; i < kDebrisPieces; ++i)
            for (int c = 0; c < 4; ++c) pieces[i * kDebrisStateFields + stage * 4 + c] = texels[i * 4 + c];
    }
    return true;
}

const RenderTarget* Debris::PrepareTiles(int width, int height) {
    const int w = DebrisTileCount(width), h = DebrisTileCount(height);
    if (w <= 0 || h <= 0 || !tiles.IsReady() || !tileReach.IsReady()) return nullptr;
    // The reach texture has a fixed size, while the masks follow the viewport and are remade when
    // it changes.
    pieceReach.Ensure(kDebrisPieces, 1, GL_RGBA32F);
    tileMasks.Ensure(w, h, GL_RGBA32UI);
    return pieceReach.Exists() && tileMasks.Exists() ? &tileMasks : nullptr;
}

GLuint Debris::ReachQuery() {
    // GL allows one active occlusion query per target, so beginning ours inside the host's would
    // be an error.
    if (!reach.Create() || reach.OtherRunning()) return 0;
    return reach.Handle();
}

// Also gives a failed build another try. The program texts and the dump path stay.
void Debris::Release() {
    for (const ProgramText& p : Programs()) p.program->Release();
    capture.Release();
    tileMasks.Release();
    pieceReach.Release();
    reach.Release();
    ReleaseTargets();
}

ControlRows DebrisControls() {
    // The default of 0.35 applies where the control exists; the fallback of 0 keeps debris off
    // where it does not.
    return {
        WithFallback(RangeControl("Debris", 0.35f, 0.0f, 1.0f, &FrameSettings::debris), 0.0f),
        RangeControl("Collide", 1.0f, 0.0f, 1.0f, &FrameSettings::collide),
        RangeControl("Ground", 1.0f, 0.0f, 1.0f, &FrameSettings::ground),
        OptionControl("Material", DebrisMaterialLabels(), kDebrisNoneOption, &FrameSettings::material),
    };
}

}  // namespace quarn
