// The analysis passes work on a field 480 texels wide whatever the output size, so their cost must not grow
// with the output. This times them with the plugin's own programs, fed by a 1920x1080 and by a 3840x2160 input
// picture (the synthetic performer), and prints the 4K / 1080p ratio of each (about 1 expected). For contrast it
// also times the full-resolution stage, which works at the input's size and runs only while the person edge
// smoothing or the motion reveal asks for it, and a whole frame through plugMain at both sizes.
//
// NOTE: llvmpipe's GPU timer queries do not measure its deferred rasterisation; the times here are wall time on
// the CPU around the passes, with glFinish before and after. Benchmarks report; they never fail on a number.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchMain.h"
#include "GLState.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "Performer.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "ShaderSources.h"
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/AnalysisFields.h"
#include "framework/passes/MaskField.h"
#include "framework/passes/Motion.h"
#include "framework/passes/Physics.h"
#include "gl/GLLoader.h"
#include "gl/PingPong.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

#ifndef QUARN_PLUGIN_PATH
#error "QUARN_PLUGIN_PATH must name the built plugin"
#endif

namespace {

const OutputSize kSmall{1920, 1080};
const OutputSize kLarge{3840, 2160};

// The framework's analysis programs, built once for the context.
struct Programs {
    ffgl::ScreenQuad quad;
    ffgl::FrameBindings bindings;
    quarn::PassRunner runner{bindings, quad};
    ffgl::ShaderProgram maskField, blur, fieldStab, motion, physics, prefilter, fullStab, revealChanges, reveal;

    bool Build() {
        const std::string vs = shaders::framework_vs;
        return quad.Initialise() && runner.Initialise() && maskField.Build(vs, shaders::mask_field) &&
               blur.Build(vs, shaders::blur) && fieldStab.Build(vs, shaders::field_stab) &&
               motion.Build(vs, shaders::motion_field) && physics.Build(vs, shaders::physics) &&
               prefilter.Build(vs, shaders::inertia_prefilter) && fullStab.Build(vs, shaders::full_stab) &&
               revealChanges.Build(vs, shaders::reveal_changes) && reveal.Build(vs, shaders::reveal);
    }

    void Release() {
        for (ffgl::ShaderProgram* p :
             {&maskField, &blur, &fieldStab, &motion, &physics, &prefilter, &fullStab, &revealChanges, &reveal})
            p->Release();
        runner.Release();
        quad.Release();
    }
};

// Everything one frame's analysis touches at one output size: the host's input picture, the field targets
// (480 x field height, the same for every 16:9 output) and the full-resolution pairs (the input's size).
// Pairs are written alternately, as the frame driver does, so no pass reads the target it draws into.
class Analysis {
public:
    bool Create(const OutputSize& size, std::string& error) {
        size_ = size;
        const host::PerformerPose pose =
            host::PosePerformer(host::PerformerMotion::Walk, 0.5, 30, size.width, size.height);
        if (!input_.Upload(host::RenderPerformer(size.width, size.height, pose), 0, 0, error)) return false;
        fieldHeight_ = quarn::FieldHeightFor(size.width, size.height);
        bool ok = MakeField(raw_) && MakeField(blurTemp_) && MakeField(prefiltered_);
        for (int i = 0; i < 2; ++i) {
            ok = ok && MakeField(stab_[i]) && MakeField(motion_[i]) && MakeField(phys_[i].phys) &&
                 MakeField(phys_[i].spring);
            ok = ok && MakeFull(full_[i]) && MakeFull(reveal_[i]);
        }
        ok = ok && revealChanges_.Create(size.width, size.height, GL_R8);
        if (!ok) error = "cannot create the render targets";
        return ok;
    }

    void Release() {
        input_.Release();
        raw_ = {};
        blurTemp_ = {};
        prefiltered_ = {};
        revealChanges_ = {};
        stab_ = {};
        motion_ = {};
        phys_ = {};
        full_ = {};
        reveal_ = {};
    }

    const host::InputTexture& Input() const { return input_; }

    void MaskField() {
        quarn::MaskFieldParams p;
        p.texelX = quarn::kFieldTexelX;
        p.texelY = 1.0f / fieldHeight_;
        p.maskMode = 0.0f;
        quarn::DrawMaskField(programs->maskField, programs->runner, InputName(), raw_, p);
    }

    void FieldBlur() {
        quarn::DrawFieldBlur(programs->blur, programs->runner, raw_, blurTemp_, quarn::kFieldTexelX,
                             1.0f / fieldHeight_);
    }

    void FieldStab() {
        quarn::DrawFieldStab(programs->fieldStab, programs->runner, raw_.Texture(), stab_.Current().Texture(),
                             stab_.Next(), quarn::FieldStabAmin(0.8f, 0.72f), true);
        stab_.Advance();
    }

    void MotionField() {
        quarn::MotionFieldParams p;
        p.texelX = quarn::kFieldTexelX;
        p.texelY = 1.0f / fieldHeight_;
        p.warm = true;
        quarn::DrawMotionField(programs->motion, programs->runner, InputName(), motion_.Current().Texture(),
                               motion_.Next(), p);
        motion_.Advance();
    }

    void Physics() {
        quarn::PhysicsParams p;
        p.texelX = quarn::kFieldTexelX;
        p.texelY = 1.0f / fieldHeight_;
        p.warm = true;
        quarn::DrawPhysics(programs->physics, programs->runner, stab_.Current().Texture(),
                           phys_.Current().phys.Texture(), phys_.Current().spring.Texture(), phys_.Next().spring,
                           phys_.Next().phys, p);
        phys_.Advance();
    }

    // Runs on big outputs only; timed at both sizes so the two field totals hold the same passes.
    void InertiaPrefilter() {
        quarn::DrawInertiaPrefilter(programs->prefilter, programs->runner, phys_.Current().phys.Texture(), prefiltered_,
                                    quarn::InertiaAspect(size_.width, size_.height));
    }

    // The field passes of one frame, in the frame driver's order.
    void FieldPasses() {
        MaskField();
        FieldBlur();
        FieldStab();
        MotionField();
        Physics();
        InertiaPrefilter();
    }

    // The alpha stabilisation of the input picture and the reveal history, at the input's size.
    void FullResolutionStage() {
        quarn::DrawFullStab(programs->fullStab, programs->runner, InputName(), full_.Current().Texture(), full_.Next(),
                            0.28f, true);
        full_.Advance();
        quarn::RevealParams p;
        p.texelX = 1.0f / size_.width;
        p.texelY = 1.0f / size_.height;
        p.warm = true;
        quarn::DrawRevealHistory({programs->revealChanges, programs->reveal}, programs->runner,
                                 full_.Current().Texture(), full_.Next().Texture(), reveal_.Current().Texture(),
                                 revealChanges_, reveal_.Next(), p);
        reveal_.Advance();
    }

    static Programs* programs;

private:
    GLuint InputName() const { return input_.Describe().Handle; }
    bool MakeField(quarn::RenderTarget& t) {
        if (!t.Create(quarn::kFieldWidth, fieldHeight_, GL_RGBA16F)) return false;
        programs->runner.Clear(quarn::passes::kMaskField, t);
        return true;
    }
    bool MakeFull(quarn::RenderTarget& t) {
        if (!t.Create(size_.width, size_.height, GL_RGBA8)) return false;
        programs->runner.Clear(quarn::passes::kFullStab, t);
        return true;
    }

    OutputSize size_{};
    int fieldHeight_ = 0;
    host::InputTexture input_;
    quarn::RenderTarget raw_, blurTemp_, prefiltered_, revealChanges_;
    quarn::PingPong stab_, motion_, full_, reveal_;
    quarn::PingPongOf<quarn::PhysicsSlot> phys_;
};

Programs* Analysis::programs = nullptr;

// One plugin instance drawing into a host framebuffer of the output size, with the default controls.
struct PluginFrame {
    host::HostFramebuffer framebuffer;
    hostabi::FFInstanceID instance = nullptr;
    int frame = 0;
};

// Process-wide state: one context, built on first need for the sizes a filter selects.
struct Bench {
    host::HostContext context;
    Programs programs;
    host::PluginLibrary library;
    std::unique_ptr<host::PluginHost> plugin;
    host::PluginDescription description;
    std::map<std::string, std::unique_ptr<Analysis>> analyses;
    std::map<std::string, std::unique_ptr<PluginFrame>> frames;
    std::string error;

    bool Start() {
        if (!context.Create(error)) return false;
        if (!ffgl::LoadGL()) return error = "cannot load the GL entry points", false;
        if (!programs.Build()) return error = "an analysis program did not build", false;
        Analysis::programs = &programs;
        if (!library.Load(QUARN_PLUGIN_PATH, error)) return false;
        plugin = std::make_unique<host::PluginHost>(library);
        return plugin->Initialise(description, error) && plugin->QueryGlobals(description, error);
    }

    Analysis* AnalysisAt(const OutputSize& size) {
        std::unique_ptr<Analysis>& a = analyses[size.Name()];
        if (!a) {
            a = std::make_unique<Analysis>();
            if (!a->Create(size, error)) return nullptr;
        }
        return a.get();
    }

    PluginFrame* FrameAt(const OutputSize& size) {
        Analysis* analysis = AnalysisAt(size);
        std::unique_ptr<PluginFrame>& f = frames[size.Name()];
        if (!analysis) return nullptr;
        if (f) return f.get();
        f = std::make_unique<PluginFrame>();
        if (!f->framebuffer.Create(size.width, size.height, error)) return nullptr;
        host::ApplyLegalHostState(static_cast<int>(f->framebuffer.framebuffer()), {0, 0, size.width, size.height});
        f->instance =
            plugin->Instantiate({0, 0, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)});
        if (!f->instance) return error = "INSTANTIATE_GL failed", nullptr;
        // The first frames make the targets and warm the fields up; they are not what a show pays per frame.
        for (int i = 0; i < 3; ++i) Process(*f, analysis->Input());
        glFinish();
        return f.get();
    }

    bool Process(PluginFrame& f, const host::InputTexture& input) {
        const int w = f.framebuffer.width(), h = f.framebuffer.height();
        host::ApplyLegalHostState(static_cast<int>(f.framebuffer.framebuffer()), {0, 0, w, h});
        hostabi::FFGLTextureStruct texture = input.Describe();
        return plugin->SetTime(f.instance, f.frame++ / 60.0) &&
               plugin->Process(f.instance, &texture, f.framebuffer.framebuffer());
    }

    void Stop() {
        for (auto& [name, f] : frames) {
            if (f->instance) plugin->Deinstantiate(f->instance);
            f->framebuffer.Release();
        }
        if (plugin) plugin->Deinitialise();
        for (auto& [name, a] : analyses) a->Release();
        programs.Release();
        frames.clear();
        analyses.clear();
    }
};

Bench* bench = nullptr;

struct AnalysisPass {
    const char* name;
    void (Analysis::*run)();
};

const AnalysisPass kPasses[] = {
    {"mask_field", &Analysis::MaskField},     {"field_blur", &Analysis::FieldBlur},
    {"field_stab", &Analysis::FieldStab},     {"motion_field", &Analysis::MotionField},
    {"physics", &Analysis::Physics},          {"inertia_prefilter", &Analysis::InertiaPrefilter},
    {"field_passes", &Analysis::FieldPasses}, {"full_resolution_stage", &Analysis::FullResolutionStage},
};

void RegisterAll() {
    for (const OutputSize& size : {kSmall, kLarge}) {
        for (const AnalysisPass& pass : kPasses) {
            const std::string name = std::string("analysis/") + pass.name + "/" + size.Name();
            benchmark::RegisterBenchmark(name.c_str(),
                                         [size, pass](benchmark::State& state) {
                                             Analysis* a = bench->AnalysisAt(size);
                                             if (!a) return state.SkipWithError(bench->error.c_str());
                                             TimeGL(state, [&] { (a->*pass.run)(); });
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
        const std::string name = "frame/plugMain/" + size.Name();
        benchmark::RegisterBenchmark(name.c_str(),
                                     [size](benchmark::State& state) {
                                         PluginFrame* f = bench->FrameAt(size);
                                         if (!f) return state.SkipWithError(bench->error.c_str());
                                         const host::InputTexture& input = bench->AnalysisAt(size)->Input();
                                         TimeGL(state, [&] {
                                             if (!bench->Process(*f, input))
                                                 state.SkipWithError("PROCESS_OPENGL failed");
                                         });
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(6);
    }
}

// Passes the usual table through and keeps each benchmark's time (the median when repetitions are asked for)
// for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own console output does.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%s / %s, wall time with glFinish (1.0 = no dependence on the output size):\n",
                    kLarge.Name().c_str(), kSmall.Name().c_str());
        std::vector<std::string> groups;
        for (const AnalysisPass& pass : kPasses) groups.push_back(std::string("analysis/") + pass.name);
        groups.push_back("frame/plugMain");
        for (const std::string& group : groups) {
            auto small = times.find(group + "/" + kSmall.Name()), large = times.find(group + "/" + kLarge.Name());
            if (small == times.end() || large == times.end() || small->second <= 0.0) continue;
            std::printf("  %-34s %8.2f ms  %8.2f ms  ratio %5.2f\n", group.c_str(), small->second, large->second,
                        large->second / small->second);
        }
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    Bench state;
    bench = &state;
    return RunGLBenchmarks<Bench, RatioReporter>("analysis_bench", argc, argv, state, &RegisterAll);
}
