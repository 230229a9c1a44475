// What debris costs at the output end. The render pass loops over all 96 pieces for every output pixel, so
// unlike the analysis passes it grows with the output. This times, at 1920x1080 and 3840x2160:
//   - the debris render pass alone (the plugin's own program through the same free function the frame uses)
//     with no live piece and with 96 live pieces, and the atlas pass;
//   - the plain copy of a capture-sized picture to the host (what the blit of a frame without debris costs);
//   - whole frames through plugMain without debris and with debris ("Digital", Debris 1) on the walking
//     performer;
// and prints each against the frame without debris at the same size.
//
// NOTE: llvmpipe's GPU timer queries do not measure its deferred rasterisation; the times are wall time on the
// CPU around the passes, with glFinish before and after. Benchmarks report; they never fail on a number.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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
#include "framework/passes/Debris.h"
#include "framework/passes/DebrisMaterials.h"
#include "framework/passes/DebrisRender.h"
#include "framework/passes/PassRunner.h"
#include "gl/FrameBindings.h"
#include "gl/GLLoader.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

#ifndef QUARN_PLUGIN_PATH
#error "QUARN_PLUGIN_PATH must name the built plugin"
#endif

namespace {

const OutputSize kSizes[] = {{1920, 1080}, {3840, 2160}};
constexpr int kPieces = 96;
constexpr int kDigitalRow = 9;
constexpr uint32_t kDebrisParam = 15, kMaterialParam = 18;  // host parameter indices
constexpr float kDigitalOption = 11.0f;

float Fract(float v) {
    return v - std::floor(v);
}

// Piece state of a busy moment: 96 pieces spread over the frame at mixed depths, sizes and ages.
void WriteState(quarn::RenderTarget (&state)[4], bool alive) {
    std::vector<float> s[4];
    for (auto& v : s) v.assign(kPieces * 4, 0.0f);
    for (int i = 0; alive && i < kPieces; ++i) {
        const float h = Fract(i * 0.618034f);
        const float v[4][4] = {{0.1f + 0.8f * h, 0.05f + 0.9f * Fract(i * 0.414f), 0.3f * (h - 0.5f), -0.4f},
                               {0.3f + 0.7f * Fract(i * 0.73f), 3.0f, i * 0.3f, 1.0f},
                               {0.008f + 0.02f * Fract(i * 0.37f), i * 0.97f, 0.0f, 1.0f},
                               {-0.5f + 1.5f * Fract(i * 0.29f), 0.0f, i * 0.2f, 0.0f}};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 4; ++c) s[k][i * 4 + c] = v[k][c];
    }
    for (int k = 0; k < 4; ++k) {
        glBindTexture(GL_TEXTURE_2D, state[k].Texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, s[k].data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The debris passes' inputs and the host framebuffer at one output size.
struct PassScene {
    host::InputTexture capture;  // the walking performer, premultiplied, as the capture target holds it
    quarn::RenderTarget host, atlas[2], empty[4], busy[4];

    bool Create(const OutputSize& size, std::string& error) {
        const host::PerformerPose pose =
            host::PosePerformer(host::PerformerMotion::Walk, 0.5, 30, size.width, size.height);
        if (!capture.Upload(host::RenderPerformer(size.width, size.height, pose), 0, 0, error)) return false;
        bool ok = host.Create(size.width, size.height, GL_RGBA8) && atlas[0].Create(384, 256, GL_RGBA8) &&
                  atlas[1].Create(384, 256, GL_RGBA8);
        for (int k = 0; k < 4; ++k)
            ok = ok && empty[k].Create(kPieces, 1, GL_RGBA32F) && busy[k].Create(kPieces, 1, GL_RGBA32F);
        if (!ok) return error = "cannot create the render targets", false;
        WriteState(empty, false);
        WriteState(busy, true);
        atlas[0].Clear();
        return true;
    }
    void Release() {
        capture.Release();
        for (quarn::RenderTarget* t : {&host, &atlas[0], &atlas[1]}) t->Release();
        for (int k = 0; k < 4; ++k) empty[k].Release(), busy[k].Release();
    }
    GLuint Capture() const { return capture.Describe().Handle; }
    static quarn::DebrisStateTextures State(const quarn::RenderTarget (&s)[4]) {
        return {s[0].Texture(), s[1].Texture(), s[2].Texture(), s[3].Texture()};
    }
};

// One plugin instance drawing the walking performer into a host framebuffer of the output size.
struct PluginFrame {
    host::HostFramebuffer framebuffer;
    host::InputTexture input;
    hostabi::FFInstanceID instance = nullptr;
    int frame = 0;
};

struct Bench {
    host::HostContext context;
    ffgl::ScreenQuad quad;
    ffgl::FrameBindings bindings;
    quarn::PassRunner runner{bindings, quad};
    ffgl::ShaderProgram render, atlas, blit;
    host::PluginLibrary library;
    std::unique_ptr<host::PluginHost> plugin;
    host::PluginDescription description;
    std::map<std::string, std::unique_ptr<PassScene>> scenes;
    std::map<std::string, std::unique_ptr<PluginFrame>> frames;
    std::string error;

    bool Start() {
        if (!context.Create(error)) return false;
        if (!ffgl::LoadGL()) return error = "cannot load the GL entry points", false;
        const std::string vs = shaders::framework_vs;
        const quarn::DebrisProgramTexts debris = quarn::DefaultDebrisProgramTexts();
        if (!quad.Initialise() || !runner.Initialise() || !render.Build(vs, debris.render) ||
            !atlas.Build(vs, debris.atlas) || !blit.Build(vs, shaders::blit))
            return error = "a debris program did not build", false;
        if (!library.Load(QUARN_PLUGIN_PATH, error)) return false;
        plugin = std::make_unique<host::PluginHost>(library);
        return plugin->Initialise(description, error) && plugin->QueryGlobals(description, error);
    }

    PassScene* SceneAt(const OutputSize& size) {
        std::unique_ptr<PassScene>& s = scenes[size.Name()];
        if (!s) {
            s = std::make_unique<PassScene>();
            if (!s->Create(size, error)) return nullptr;
        }
        return s.get();
    }

    void DrawRender(const OutputSize& size, PassScene& s, bool busy) {
        quarn::DebrisDrawInputs in;
        in.capture = s.Capture();
        in.atlas = s.atlas[0].Texture();
        in.state = PassScene::State(busy ? s.busy : s.empty);
        in.aspect = quarn::DebrisAspect(size.width, size.height);
        in.ptime = 10.0f;
        const GLint viewport[4] = {0, 0, size.width, size.height};
        // The host framebuffer is the one bound when the runner's drawing call begins.
        glBindFramebuffer(GL_FRAMEBUFFER, s.host.Framebuffer());
        quarn::DrawDebris(render, runner, in, quarn::kDebrisMaterials[kDigitalRow], viewport);
    }

    void DrawBlit(PassScene& s) {
        runner.Draw(
            quarn::passes::kBlit, quarn::PassTarget::Of(s.host), blit, {{quarn::samplers::src, 0, s.Capture()}},
            [](ffgl::ShaderProgram&) {}, [] {});
    }

    PluginFrame* FrameAt(const OutputSize& size, bool debris) {
        std::unique_ptr<PluginFrame>& f = frames[size.Name() + (debris ? "/debris" : "")];
        if (f) return f.get();
        f = std::make_unique<PluginFrame>();
        const host::PerformerPose pose =
            host::PosePerformer(host::PerformerMotion::Walk, 0.5, 30, size.width, size.height);
        if (!f->input.Upload(host::RenderPerformer(size.width, size.height, pose), 0, 0, error)) return nullptr;
        if (!f->framebuffer.Create(size.width, size.height, error)) return nullptr;
        host::ApplyLegalHostState(static_cast<int>(f->framebuffer.framebuffer()), {0, 0, size.width, size.height});
        f->instance =
            plugin->Instantiate({0, 0, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)});
        if (!f->instance) return error = "INSTANTIATE_GL failed", nullptr;
        if (debris && !(plugin->SetParameter(f->instance, kMaterialParam, kDigitalOption) &&
                        plugin->SetParameter(f->instance, kDebrisParam, 1.0f)))
            return error = "cannot switch debris on", nullptr;
        // The first frames make the targets and warm the fields up; they are not what a show pays per frame.
        for (int i = 0; i < 3; ++i) Process(*f);
        glFinish();
        return f.get();
    }

    bool Process(PluginFrame& f) {
        const int w = f.framebuffer.width(), h = f.framebuffer.height();
        host::ApplyLegalHostState(static_cast<int>(f.framebuffer.framebuffer()), {0, 0, w, h});
        hostabi::FFGLTextureStruct texture = f.input.Describe();
        return plugin->SetTime(f.instance, f.frame++ / 60.0) &&
               plugin->Process(f.instance, &texture, f.framebuffer.framebuffer());
    }

    void Stop() {
        for (auto& [name, f] : frames) {
            if (f->instance) plugin->Deinstantiate(f->instance);
            f->framebuffer.Release();
            f->input.Release();
        }
        if (plugin) plugin->Deinitialise();
        for (auto& [name, s] : scenes) s->Release();
        render.Release(), atlas.Release(), blit.Release(), runner.Release(), quad.Release();
        frames.clear();
        scenes.clear();
    }
};

Bench* bench = nullptr;

template <typename Run>
void Register(const std::string& name, int iterations, Run run) {
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

void RegisterAll() {
    for (const OutputSize& size : kSizes) {
        const std::string tail = "/" + size.Name();
        for (bool debris : {false, true})
            Register(std::string(debris ? "frame/debris" : "frame/no_debris") + tail, 1,
                     [size, debris](benchmark::State& state) {
                         PluginFrame* f = bench->FrameAt(size, debris);
                         if (!f) return state.SkipWithError(bench->error.c_str());
                         TimeGL(state, [&] {
                             if (!bench->Process(*f)) state.SkipWithError("PROCESS_OPENGL failed");
                         });
                     });
        for (bool busy : {false, true})
            Register(std::string(busy ? "pass/render_96_pieces" : "pass/render_no_piece") + tail, 1,
                     [size, busy](benchmark::State& state) {
                         PassScene* s = bench->SceneAt(size);
                         if (!s) return state.SkipWithError(bench->error.c_str());
                         TimeGL(state, [&] { bench->DrawRender(size, *s, busy); });
                     });
        Register("pass/blit" + tail, 2, [size](benchmark::State& state) {
            PassScene* s = bench->SceneAt(size);
            if (!s) return state.SkipWithError(bench->error.c_str());
            TimeGL(state, [&] { bench->DrawBlit(*s); });
        });
        Register("pass/atlas" + tail, 2, [size](benchmark::State& state) {
            PassScene* s = bench->SceneAt(size);
            if (!s) return state.SkipWithError(bench->error.c_str());
            TimeGL(state, [&] {
                quarn::CaptureDebrisAtlas(bench->atlas, bench->runner, s->atlas[1], s->atlas[0].Texture(), s->Capture(),
                                          PassScene::State(s->busy), quarn::DebrisAspect(size.width, size.height));
            });
        });
    }
}

// Keeps each benchmark's time for the table of ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nAgainst the frame without debris at the same size (wall time with glFinish):\n");
        for (const OutputSize& size : kSizes) {
            const auto base = times.find("frame/no_debris/" + size.Name());
            if (base == times.end() || base->second <= 0.0) continue;
            for (const char* group :
                 {"frame/debris", "pass/render_no_piece", "pass/render_96_pieces", "pass/blit", "pass/atlas"}) {
                const auto t = times.find(std::string(group) + "/" + size.Name());
                if (t == times.end()) continue;
                std::printf("  %-24s %-10s %9.1f ms  x %5.2f of %9.1f ms\n", group, size.Name().c_str(), t->second,
                            t->second / base->second, base->second);
            }
        }
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    Bench state;
    bench = &state;
    return RunGLBenchmarks<Bench, RatioReporter>("debris_bench", argc, argv, state, &RegisterAll);
}
