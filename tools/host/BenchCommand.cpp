// `bench <plugin> [--sizes WxH,WxH] [--frames N] [--warmup N] [--pattern NAME | --input FILE]
//        [--only SETTING] [--set Name=Value]...`
// Whole frames through plugMain (glFinish after each), interleaved frame by frame with two baselines drawn in
// the same run and context: a plain copy (one tap per pixel, the least any effect costs) and a one-pass glyph
// shader of the simplest kind (colour at the cell centre, an 8-step 5x5 bitmap ramp). For each named setting
// and each of two output sizes a fresh instance is made; from the medians at the two sizes come the cost per
// pixel (the slope) and the cost per frame that does not grow with the picture (the intercept). Also: the CPU
// time of the calling thread inside plugMain per frame, the GL calls per frame (Linux), the time of GL
// initialisation (INSTANTIATE_GL) and of the first frame. Benchmarks report; they never fail on a number.
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "Commands.h"
#include "GLCallCounter.h"
#include "GLState.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "Patterns.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "Text.h"

namespace host {

namespace {

const char* kVertex = R"glsl(#version 410 core
out vec2 uv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

const char* kCopy = R"glsl(#version 410 core
in vec2 uv;
out vec4 color;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main() { color = texture(inputTexture, uv * maxUV); }
)glsl";

// Blank . : - + * # @ as 5x5 bitmaps, row-major from the top, bit 24 first.
const char* kGlyph = R"glsl(#version 410 core
in vec2 uv;
out vec4 color;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 resolution;
uniform vec2 cellSize;
const int kGlyphs[8] = int[8](0, 4096, 4194432, 14336, 4357252, 11512810, 11533764, 15324974);
void main() {
    vec2 pixel = uv * resolution;
    vec2 cell = floor(pixel / cellSize);
    vec4 source = texture(inputTexture, (cell + 0.5) * cellSize / resolution * maxUV);
    float level = dot(source.rgb, vec3(0.299, 0.587, 0.114));
    int glyph = kGlyphs[clamp(int(level * 8.0), 0, 7)];
    ivec2 bit = ivec2(floor(fract(pixel / cellSize) * 5.0));
    int on = (glyph >> (24 - (4 - bit.y) * 5 - bit.x)) & 1;
    color = vec4(source.rgb * float(on), float(on)) * source.a;
}
)glsl";

GLuint Link(const char* fragment) {
    return LinkProgram(kVertex, fragment);
}

double ThreadCpuSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) * 1e-7;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
#endif
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Controls every row starts from: full render scale, so both sizes draw every pixel, and no flicker, whose
// random glyphs would make frames differ in content.
const std::pair<const char*, const char*> kBaseSettings[] = {{"Render_Scale", "Full"}, {"Flicker", "0"}};

// The named settings, one row each; a row of another feature is one more line here.
struct NamedSetting {
    const char* name;
    std::vector<std::pair<const char*, const char*>> sets;
};
const NamedSetting kSettings[] = {
    {"defaults", {}},
    {"Inertia 0", {{"Inertia", "0"}}},
    {"Studio 3D on", {{"Studio_3D", "1"}}},
    {"Motion reveal on", {{"Motion_Mode", "Motion"}}},
    {"Person scope", {{"Scope", "Person"}}},
    {"Render Auto", {{"Render_Scale", "Auto"}}},
    {"Render 75%", {{"Render_Scale", "75%"}}},
    {"Render 50%", {{"Render_Scale", "50%"}}},
};

struct BenchSize {
    int width = 0, height = 0;
    double Pixels() const { return static_cast<double>(width) * height; }
};

struct BenchOptions {
    std::string plugin, input, pattern = "bars", only;
    BenchSize sizes[2] = {{2880, 1620}, {3840, 2160}};
    int frames = 5, warmup = 2;
    std::vector<std::pair<std::string, std::string>> sets;
};

bool ParseSizes(const std::string& text, BenchOptions& o) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    BenchSize(&s)[2] = o.sizes;
    return ParseSize(text.substr(0, comma), s[0].width, s[0].height) &&
           ParseSize(text.substr(comma + 1), s[1].width, s[1].height) && s[0].Pixels() != s[1].Pixels();
}

bool ParseBench(const Arguments& args, BenchOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        bool ok = true;
        if (a == "--sizes")
            ok = more && ParseSizes(args[++i], o);
        else if (a == "--frames")
            ok = more && ParseInt(args[++i], o.frames) && o.frames > 0;
        else if (a == "--warmup")
            ok = more && ParseInt(args[++i], o.warmup) && o.warmup >= 0;
        else if (a == "--pattern")
            ok = more && !(o.pattern = args[++i]).empty();
        else if (a == "--input")
            ok = more && !(o.input = args[++i]).empty();
        else if (a == "--only")
            ok = more && !(o.only = args[++i]).empty();
        else if (a == "--set") {
            ok = more && args[i + 1].find('=') != std::string::npos;
            if (ok) {
                const std::string& v = args[++i];
                o.sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
            }
        } else if (o.plugin.empty() && a.rfind("--", 0) != 0)
            o.plugin = a;
        else
            ok = false;
        if (!ok) {
            std::cerr << "bench: bad or incomplete option " << a << "\n";
            return false;
        }
    }
    if (o.plugin.empty()) std::cerr << "bench: no plugin given\n";
    return !o.plugin.empty();
}

// Numeric values only (and option labels), resolved like render's --set.
bool FindSet(const PluginDescription& d, const std::string& name, const std::string& text, uint32_t& index,
             float& value) {
    for (const ParameterInfo& p : d.parameters) {
        if (p.name != name) continue;
        index = p.index;
        for (size_t e = 0; e < p.elementNames.size(); ++e) {
            if (Lower(p.elementNames[e]) == Lower(text)) return value = p.elementValues[e], true;
        }
        return ParseFloat(text, value);
    }
    return false;
}

struct Baselines {
    GLuint copy = 0, glyph = 0, vao = 0;
};

void DrawBaseline(GLuint program, const ffgl::FFGLTextureStruct& input, GLuint vao, int w, int h, float cell) {
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glUniform1i(glGetUniformLocation(program, "inputTexture"), 0);
    glUniform2f(glGetUniformLocation(program, "maxUV"), static_cast<float>(input.Width) / input.HardwareWidth,
                static_cast<float>(input.Height) / input.HardwareHeight);
    glUniform2f(glGetUniformLocation(program, "resolution"), static_cast<float>(w), static_cast<float>(h));
    glUniform2f(glGetUniformLocation(program, "cellSize"), cell * 0.66f, cell);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

// Medians of one setting at one size.
struct Sample {
    double plugin = 0, copy = 0, glyph = 0, cpu = 0, calls = 0, init = 0, first = 0;
};

// The frame's host side at one size: the framebuffer the plugin draws into and its input.
struct SizeRig {
    BenchSize size;
    HostFramebuffer target;
    InputTexture input;
};

bool ApplySettings(PluginHost& plugin, const PluginDescription& d, ffgl::FFInstanceID instance,
                   const std::vector<std::pair<std::string, std::string>>& sets, float& cellSize) {
    for (const auto& [name, text] : sets) {
        uint32_t index = 0;
        float value = 0.0f;
        if (!FindSet(d, name, text, index, value) || !plugin.SetParameter(instance, index, value)) {
            std::cerr << "bench: cannot set " << name << "\n";
            return false;
        }
        if (name == "Cell_Size") cellSize = value;
    }
    return true;
}

bool Measure(PluginHost& plugin, const PluginDescription& d,
             const std::vector<std::pair<std::string, std::string>>& sets, SizeRig& rig, const Baselines& b,
             const BenchOptions& o, Sample& out) {
    const int w = rig.size.width, h = rig.size.height;
    const std::array<int, 4> viewport = {0, 0, w, h};
    ApplyLegalHostState(static_cast<int>(rig.target.framebuffer()), viewport);
    glFinish();
    const double i0 = Now();
    ffgl::FFInstanceID instance = plugin.Instantiate({0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)});
    glFinish();
    out.init = Now() - i0;
    float cellSize = 14.0f;
    if (!instance) {
        std::cerr << "bench: INSTANTIATE_GL failed\n";
        return false;
    }
    if (!ApplySettings(plugin, d, instance, sets, cellSize)) return false;
    const ffgl::FFGLTextureStruct texture = rig.input.Describe();
    const float cellPixels = cellSize * h / 1080.0f;
    std::vector<double> pluginTimes, pluginCpu, copyTimes, glyphTimes, calls;
    for (int frame = 0; frame < 1 + o.warmup + o.frames; ++frame) {
        ApplyLegalHostState(static_cast<int>(rig.target.framebuffer()), viewport);
        const double t0 = Now();
        DrawBaseline(b.copy, texture, b.vao, w, h, cellPixels);
        glFinish();
        const double t1 = Now();
        DrawBaseline(b.glyph, texture, b.vao, w, h, cellPixels);
        glFinish();
        const double t2 = Now();
        plugin.SetTime(instance, frame / 60.0);
        const uint64_t calls0 = CountedGLCalls();
        const double cpu0 = ThreadCpuSeconds();
        const bool ok = plugin.Process(instance, &texture, rig.target.framebuffer());
        const double cpu1 = ThreadCpuSeconds();
        const uint64_t calls1 = CountedGLCalls();
        glFinish();
        const double t3 = Now();
        if (!ok) {
            std::cerr << "bench: PROCESS_OPENGL failed\n";
            return false;
        }
        if (frame == 0) out.first = t3 - t2;  // includes whatever is built on first need
        if (frame <= o.warmup) continue;
        copyTimes.push_back(t1 - t0);
        glyphTimes.push_back(t2 - t1);
        pluginTimes.push_back(t3 - t2);
        pluginCpu.push_back(cpu1 - cpu0);
        calls.push_back(static_cast<double>(calls1 - calls0));
    }
    plugin.Deinstantiate(instance);
    out.plugin = Median(pluginTimes);
    out.copy = Median(copyTimes);
    out.glyph = Median(glyphTimes);
    out.cpu = Median(pluginCpu);
    out.calls = Median(calls);
    return true;
}

// Slope (seconds per pixel) and intercept (seconds per frame) of a cost measured at two sizes.
void Fit(double small, double large, const BenchSize (&sizes)[2], double& perPixel, double& perFrame) {
    perPixel = (large - small) / (sizes[1].Pixels() - sizes[0].Pixels());
    perFrame = small - perPixel * sizes[0].Pixels();
}

void PrintHeader(const BenchOptions& o, bool countsCalls) {
    const BenchSize* s = o.sizes;
    std::cout << "sizes " << s[0].width << "x" << s[0].height << " and " << s[1].width << "x" << s[1].height << ", "
              << o.frames << " frames after " << o.warmup << " warm-up, medians; per pixel = slope between the two "
              << "sizes, fixed = cost per frame at size 0" << (countsCalls ? "" : "; GL calls not counted here") << "\n"
              << std::left << std::setw(18) << "setting" << std::right << std::setw(9) << "ns/px" << std::setw(9)
              << "glyph" << std::setw(8) << "ratio" << std::setw(9) << "copy" << std::setw(10) << "fixed ms"
              << std::setw(10) << "frame ms" << std::setw(8) << "/glyph" << std::setw(8) << "cpu ms" << std::setw(8)
              << "calls" << std::setw(9) << "init ms" << std::setw(10) << "first ms"
              << "\n";
}

void PrintRow(const char* name, const Sample (&s)[2], const BenchOptions& o) {
    double pp = 0, pf = 0, gp = 0, gf = 0, cp = 0, cf = 0;  // the baselines' intercepts go unused
    Fit(s[0].plugin, s[1].plugin, o.sizes, pp, pf);
    Fit(s[0].glyph, s[1].glyph, o.sizes, gp, gf);
    Fit(s[0].copy, s[1].copy, o.sizes, cp, cf);
    std::cout << std::left << std::setw(18) << name << std::right << std::fixed << std::setprecision(1) << std::setw(9)
              << pp * 1e9 << std::setw(9) << gp * 1e9 << std::setw(7) << (gp > 0 ? pp / gp : 0.0) << "x" << std::setw(9)
              << cp * 1e9 << std::setw(10) << pf * 1e3 << std::setw(10) << s[1].plugin * 1e3 << std::setw(7)
              << (s[1].glyph > 0 ? s[1].plugin / s[1].glyph : 0.0) << "x" << std::setprecision(2) << std::setw(8)
              << s[1].cpu * 1e3 << std::setprecision(0) << std::setw(8) << s[1].calls << std::setw(9) << s[1].init * 1e3
              << std::setw(10) << s[1].first * 1e3 << "\n"
              << std::defaultfloat;
}

}  // namespace

int RunBench(const Arguments& args) {
    BenchOptions o;
    if (!ParseBench(args, o)) return 1;
    std::string error;
    HostContext context;
    PluginLibrary library;
    SizeRig rigs[2];
    // The host's own GL entry points are looked up with the context; the plugin's, counted, after.
    bool ok = context.Create(error);
    const bool countsCalls = ok && StartCountingGLLookups();
    ok = ok && library.Load(o.plugin, error);
    for (int i = 0; ok && i < 2; ++i) {
        Image picture;
        rigs[i].size = o.sizes[i];
        const int w = o.sizes[i].width, h = o.sizes[i].height;
        ok = rigs[i].target.Create(w, h, error) &&
             (o.input.empty() ? GeneratePattern(o.pattern, w, h, 0.0, 0, picture, error)
                              : ReadImage(o.input, picture, error)) &&
             rigs[i].input.Upload(picture, 0, 0, error);
    }
    if (!ok) {
        std::cerr << "bench: " << error << "\n";
        return 1;
    }
    PluginHost plugin(library);
    PluginDescription d;
    if (!plugin.Initialise(d, error) || !plugin.QueryGlobals(d, error)) {
        std::cerr << "bench: " << error << "\n";
        return 1;
    }
    Baselines b;
    b.copy = Link(kCopy);
    b.glyph = Link(kGlyph);
    glGenVertexArrays(1, &b.vao);
    std::cout << "bench, " << context.Describe() << "\n";
    PrintHeader(o, countsCalls);
    int status = 0;
    for (const NamedSetting& setting : kSettings) {
        if (!o.only.empty() && Lower(o.only) != Lower(setting.name)) continue;
        std::vector<std::pair<std::string, std::string>> sets(std::begin(kBaseSettings), std::end(kBaseSettings));
        sets.insert(sets.end(), setting.sets.begin(), setting.sets.end());
        sets.insert(sets.end(), o.sets.begin(), o.sets.end());
        Sample samples[2];
        if (!Measure(plugin, d, sets, rigs[0], b, o, samples[0]) ||
            !Measure(plugin, d, sets, rigs[1], b, o, samples[1])) {
            status = 1;
            break;
        }
        PrintRow(setting.name, samples, o);
    }
    glDeleteVertexArrays(1, &b.vao);
    glDeleteProgram(b.copy);
    glDeleteProgram(b.glyph);
    plugin.Deinitialise();
    return status;
}

}  // namespace host
