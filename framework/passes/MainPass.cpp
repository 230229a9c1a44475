#include "framework/passes/MainPass.h"

#include "framework/FXBase.h"
#include "framework/FrameMath.h"

namespace quarn {

static_assert(EffectMemory::kMaxMainSamplers <= MainPass::kMaxExtraSamplers, "every memory sampler has a place");

namespace {
enum { kMaxUV, kFieldTexel, kResolution, kBeatClock };
const ffgl::UniformTable kMainUniforms{"maxUV", "fieldTexel", "resolution", "beatClock"};
// Declared only where the generic inertia is compiled in.
const ffgl::UniformTable kInertiaUniforms{"fxInertiaPre"};
// Declared by every program; read only where Studio 3D is compiled in.
const ffgl::UniformTable kStudioNoiseUniforms({"studioNoiseOrigin[0]", "studioNoiseOrigin[1]", "studioNoiseOrigin[2]",
                                               "studioNoiseOrigin[3]", "studioNoiseOrigin[4]", "studioNoiseTexel"},
                                              ffgl::Missing::Quiet);
// Declared by the common library; set where the effect has per-cell data.
const ffgl::UniformTable kCellUniforms({"cellGrid"}, ffgl::Missing::Quiet);
}  // namespace

void MainPass::Configure(std::string source, const BuildSwitches& full, std::string programPrologue) {
    effectSource = std::move(source);
    switches = full;
    prologue = std::move(programPrologue);
}

void MainPass::StartVariant(unsigned idle) {
    ffgl::ShaderProgram& variant = variants[idle];
    // Built once: a variant that is ready, under way or failed is left as it is until GL de-initialisation.
    if (idle == 0 || variant.State() != ffgl::ProgramState::Empty) return;
    // Through the program cache like every program, so a second instance compiles nothing.
    BuildSwitches text = WithoutBlocks(switches, idle);
    text.noiseDirect = false;  // a frame without the noise lattice draws with the full program
    variant.StartBuild(ffglqs::kEffectVertexShader, prologue + AssembleMainText(effectSource, text));
}

bool MainPass::Drawable(unsigned idle) {
    ffgl::ShaderProgram& variant = variants[idle];
    if (variant.IsReady()) return true;
    StartVariant(idle);
    if (variant.State() == ffgl::ProgramState::Building && !variant.FinishBuild()) return false;
    return variant.IsReady();  // failed: the full program draws
}

ffgl::ShaderProgram& MainPass::Prepare(unsigned idle, ffgl::ShaderProgram& full) {
    if (idle == 0 || !Drawable(idle)) return full;
    return variants[idle];
}

void MainPass::SetFrameworkUniforms(ffgl::ShaderProgram& program, const PassTarget& target,
                                    const MainInputs& in) const {
    const ffgl::Uniforms u = program.Resolve(kMainUniforms);
    u.Set(kMaxUV, in.maxUVx, in.maxUVy);
    u.Set(kFieldTexel, kFieldTexelX, 1.0f / static_cast<float>(in.fieldHeight));
    if (in.offscreen)
        u.Set(kResolution, static_cast<float>(target.viewport[2]), static_cast<float>(target.viewport[3]));
    u.Set(kBeatClock, in.beatClock);
    if (switches.genericInertia) program.Resolve(kInertiaUniforms).Set(0, in.bigOutput ? 1.0f : 0.0f);
    if (switches.make3D) {
        // A texel size of 0 tells the full program to hash the noise itself.
        const ffgl::Uniforms noise = program.Resolve(kStudioNoiseUniforms);
        const NoiseLattice none;
        const NoiseLattice& l = in.lattice ? *in.lattice : none;
        for (int k = 0; k < kNoiseOctaves; ++k) noise.Set(k, l.origin[k][0], l.origin[k][1]);
        noise.Set(kNoiseOctaves, l.width > 0 ? 1.0f / static_cast<float>(l.width) : 0.0f,
                  l.height > 0 ? 1.0f / static_cast<float>(l.height) : 0.0f);
    }
    if (in.cellData)
        program.Resolve(kCellUniforms).Set(0, in.cellGrid[0], in.cellGrid[1], in.cellGrid[2], in.cellGrid[3]);
}

namespace {
const char* const kShiftFS =
    "#version 410 core\n"
    "uniform sampler2D physField;\n"
    "in vec2 uv;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(texelFetch(physField, ivec2(gl_FragCoord.xy), 0).ba, 0.0, 0.0); }\n";
}  // namespace

void InertiaShift::Build(std::vector<ffgl::ProgramRequest>& set, const std::string& frameworkVertex,
                         bool genericInertia) {
    if (genericInertia) set.push_back({&program, frameworkVertex, kShiftFS});
}

GLuint InertiaShift::Copy(PassRunner& runner, const RenderTarget& physField) {
    if (!program.IsReady() || !physField.Exists()) return 0;
    target.Ensure(physField.Width(), physField.Height(), GL_RG16F);
    if (!target.Exists()) return 0;
    const PassSampler samplers[1] = {{samplers::physField, kPhysFieldUnit, physField.Texture(), true}};
    runner.Draw(
        passes::kShift, PassTarget::Of(target), program, PassSamplers(samplers, 1), [](ffgl::ShaderProgram&) {}, [] {});
    return target.Texture();
}

void InertiaShift::Release() {
    program.Release();
    target.Release();
}

void MainPass::Release() {
    for (ffgl::ShaderProgram& variant : variants) variant.Release();
}

// ---------------------------------------------------------------------------------------------------------------
// The frame's side: which blocks the controls leave idle, and what the pass reads.

unsigned FXBase::IdleMainBlocks(const FrameSettings& c, bool bigOutput) const {
    const unsigned blocks = IdleBlocks(c.inertia, c.studio3D, c.motionMode, c.motion) | IdleVolumeBlock(c.volume3D);
    return mainPass.Compiled(blocks | IdleInertiaPath(blocks, bigOutput));
}

void FXBase::DrawMainProgram(const PassTarget& target, bool offscreen, const NoiseLattice* lattice) {
    const FrameValues& f = frameValues;
    MainInputs in;
    in.input = OrNeutral(f.frameInput);
    in.maskField = OrNeutral(fields.MaskField().Texture());
    in.motionField = OrNeutral(hasMotionControls ? fields.MotionField().Texture() : 0);
    in.physField = OrNeutral(fields.PhysicsField().Texture());
    in.inertiaField = OrNeutral(f.bigOutput ? fields.InertiaField().Texture() : 0);
    // The displacement the wrapper's inline taps low-pass, where they run.
    if (genericInertia && settings.inertia > 0.0f && !f.bigOutput)
        in.inertiaShift = inertiaShift.Copy(runner, fields.PhysicsField());
    in.revealField = OrNeutral(stage.RevealTexture());
    in.maxUVx = f.maxUVx;
    in.maxUVy = f.maxUVy;
    in.fieldHeight = f.fieldHeight;
    in.beatClock = f.beatClock;
    in.bigOutput = f.bigOutput;
    in.offscreen = offscreen;
    in.studioNoise = OrNeutral(lattice ? studioNoise.Atlas().Texture() : 0);
    in.lattice = lattice;
    if (RunCellPass(in, target)) {
        in.cellData = cells.Texture();
        cells.Grid(in.cellGrid);
    }
    PassSampler memorySamplers[EffectMemory::kMaxMainSamplers];
    const int memoryCount = memory.MainPassSamplers(memorySamplers);
    // Studio 3D without its noise lattice (the atlas could not be made): the full program hashes the noise.
    const bool noLattice = make3D && settings.studio3D > 0.001f && !lattice;
    ffgl::ShaderProgram& program = noLattice ? shader : mainPass.Prepare(IdleMainBlocks(settings, f.bigOutput), shader);
    mainPass.Run(
        runner, target, program, in, memorySamplers, memoryCount, [this](ffgl::ShaderProgram& p) { UploadUniforms(p); },
        [this](ffgl::ShaderProgram& p) {
            memory.SetMainPassUniforms(p, hostTime);
            if (brandEnabled) BindBrand(p.Handle());
            OnBeforeMainDraw();
        },
        [this] {
            OnAfterMainDraw();
            if (brandEnabled) UnbindBrand();
        });
}

bool FXBase::RunCellPass(const MainInputs& main, const PassTarget& target) {
    if (!cells.Enabled()) return false;
    // The cells read what the main pass reads, as it reads it.
    CellFrame in;
    in.input = main.input;
    in.maskField = main.maskField;
    in.motionField = main.motionField;
    in.physField = main.physField;
    in.maxUVx = main.maxUVx;
    in.maxUVy = main.maxUVy;
    in.fieldTexelY = 1.0f / static_cast<float>(main.fieldHeight);
    in.beatClock = main.beatClock;
    // The cells see the `resolution` the main pass sees: its target's size offscreen, the standard value otherwise.
    const bool offscreen = main.offscreen;
    in.setResolution = offscreen;
    in.width = offscreen ? target.viewport[2] : static_cast<int>(FrameViewport().width);
    in.height = offscreen ? target.viewport[3] : static_cast<int>(FrameViewport().height);
    in.smallestSize = cellSize ? cellSize->GetMin() : 1.0f;
    in.size = cellSize ? cellSize->GetValueInRange() : in.smallestSize;
    in.maxTextureSize = maxTextureSize;
    return cells.Run(runner, in, [this](ffgl::ShaderProgram& p) { UploadUniforms(p); });
}

ControlRows MainPassControls() {
    return {
        RangeControl("Studio_3D", 0.0f, 0.0f, 1.0f, &FrameSettings::studio3D),
        EffectControl("Volume_3D", 1.0f, &FrameSettings::volume3D),
    };
}

}  // namespace quarn
