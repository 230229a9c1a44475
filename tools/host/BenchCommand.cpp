// `bench <plugin> [--size WxH] [--frames N] [--warmup N] [--pattern NAME | --input FILE] [--set Name=Value]...`
// The median time of a whole frame through plugMain (glFinish after each), beside two baselines drawn in the
// same run and context: a plain copy (one tap per pixel, the least any effect costs) and a one-pass glyph
// shader of the simplest kind (colour at the cell centre, an 8-step 5x5 bitmap ramp). Also the CPU time of the
// calling thread inside plugMain per frame (the plugin's own work plus the driver's command recording), and the
// same frame from a second instance with debris on ("Solid", Debris 1, unless --set chose another material).
// Benchmarks report; they never fail on a number.
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "Commands.h"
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

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f ms", seconds * 1000.0);
    return text;
}

std::string Ratio(double a, double b) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fx", b > 0.0 ? a / b : 0.0);
    return text;
}

struct BenchOptions {
    std::string plugin, input, pattern = "bars";
    int width = 1920, height = 1080, frames = 30, warmup = 5;
    std::vector<std::pair<std::string, std::string>> sets;
};

bool ParseBench(const Arguments& args, BenchOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        bool ok = true;
        if (a == "--size")
            ok = more && ParseSize(args[++i], o.width, o.height);
        else if (a == "--frames")
            ok = more && ParseInt(args[++i], o.frames) && o.frames > 0;
        else if (a == "--warmup")
            ok = more && ParseInt(args[++i], o.warmup) && o.warmup >= 0;
        else if (a == "--pattern")
            ok = more && !(o.pattern = args[++i]).empty();
        else if (a == "--input")
            ok = more && !(o.input = args[++i]).empty();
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

}  // namespace

int RunBench(const Arguments& args) {
    BenchOptions o;
    if (!ParseBench(args, o)) return 1;
    std::string error;
    HostContext context;
    PluginLibrary library;
    HostFramebuffer target;
    InputTexture input;
    Image picture;
    if (!context.Create(error) || !library.Load(o.plugin, error) || !target.Create(o.width, o.height, error) ||
        !(o.input.empty() ? GeneratePattern(o.pattern, o.width, o.height, 0.0, 0, picture, error)
                          : ReadImage(o.input, picture, error)) ||
        !input.Upload(picture, 0, 0, error)) {
        std::cerr << "bench: " << error << "\n";
        return 1;
    }
    PluginHost plugin(library);
    PluginDescription d;
    if (!plugin.Initialise(d, error) || !plugin.QueryGlobals(d, error)) {
        std::cerr << "bench: " << error << "\n";
        return 1;
    }
    const std::array<int, 4> viewport = {0, 0, o.width, o.height};
    ApplyLegalHostState(static_cast<int>(target.framebuffer()), viewport);
    ffgl::FFInstanceID instance =
        plugin.Instantiate({0, 0, static_cast<uint32_t>(o.width), static_cast<uint32_t>(o.height)});
    if (!instance) {
        std::cerr << "bench: INSTANTIATE_GL failed\n";
        return 1;
    }
    ffgl::FFInstanceID withDebris =
        plugin.Instantiate({0, 0, static_cast<uint32_t>(o.width), static_cast<uint32_t>(o.height)});
    if (!withDebris) {
        std::cerr << "bench: INSTANTIATE_GL failed\n";
        return 1;
    }
    float cellSize = 14.0f;
    bool materialSet = false, amountSet = false;
    for (const auto& [name, text] : o.sets) {
        uint32_t index = 0;
        float value = 0.0f;
        if (!FindSet(d, name, text, index, value) || !plugin.SetParameter(instance, index, value) ||
            !plugin.SetParameter(withDebris, index, value)) {
            std::cerr << "bench: cannot set " << name << "\n";
            return 1;
        }
        if (name == "Cell_Size") cellSize = value;
        materialSet = materialSet || name == "Material";
        amountSet = amountSet || name == "Debris";
    }
    const std::pair<const char*, const char*> debrisDefaults[] = {{"Material", materialSet ? "" : "Solid"},
                                                                  {"Debris", amountSet ? "" : "1"}};
    for (const auto& [name, text] : debrisDefaults) {
        uint32_t index = 0;
        float value = 0.0f;
        if (*text && (!FindSet(d, name, text, index, value) || !plugin.SetParameter(withDebris, index, value))) {
            std::cerr << "bench: cannot set " << name << "\n";
            return 1;
        }
    }
    GLuint copy = Link(kCopy), glyph = Link(kGlyph), vao = 0;
    glGenVertexArrays(1, &vao);
    const ffgl::FFGLTextureStruct texture = input.Describe();
    const float cellPixels = cellSize * o.height / 1080.0f;
    std::vector<double> pluginTimes, pluginCpu, copyTimes, glyphTimes, debrisTimes;
    for (int frame = 0; frame < o.warmup + o.frames; ++frame) {
        const bool measured = frame >= o.warmup;
        ApplyLegalHostState(static_cast<int>(target.framebuffer()), viewport);
        double t0 = Now();
        DrawBaseline(copy, texture, vao, o.width, o.height, cellPixels);
        glFinish();
        double t1 = Now();
        DrawBaseline(glyph, texture, vao, o.width, o.height, cellPixels);
        glFinish();
        double t2 = Now();
        plugin.SetTime(instance, frame / 60.0);
        double cpu0 = ThreadCpuSeconds();
        bool ok = plugin.Process(instance, &texture, target.framebuffer());
        double cpu1 = ThreadCpuSeconds();
        glFinish();
        double t3 = Now();
        ApplyLegalHostState(static_cast<int>(target.framebuffer()), viewport);
        plugin.SetTime(withDebris, frame / 60.0);
        ok = ok && plugin.Process(withDebris, &texture, target.framebuffer());
        glFinish();
        double t4 = Now();
        if (!ok) {
            std::cerr << "bench: PROCESS_OPENGL failed\n";
            return 1;
        }
        if (measured) {
            copyTimes.push_back(t1 - t0);
            glyphTimes.push_back(t2 - t1);
            pluginTimes.push_back(t3 - t2);
            pluginCpu.push_back(cpu1 - cpu0);
            debrisTimes.push_back(t4 - t3);
        }
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(copy);
    glDeleteProgram(glyph);
    plugin.Deinstantiate(withDebris);
    plugin.Deinstantiate(instance);
    plugin.Deinitialise();
    const double p = Median(pluginTimes), c = Median(copyTimes), g = Median(glyphTimes), dp = Median(debrisTimes);
    std::cout << "bench " << o.width << "x" << o.height << ", " << o.frames << " frames after " << o.warmup
              << " warm-up, " << context.Describe() << "\n"
              << "  plugin frame      " << Ms(p) << " (median)\n"
              << "  copy baseline     " << Ms(c) << "  plugin/copy  " << Ratio(p, c) << "\n"
              << "  glyph baseline    " << Ms(g) << "  plugin/glyph " << Ratio(p, g) << "\n"
              << "  plugMain CPU      " << Ms(Median(pluginCpu)) << " per frame (calling thread)\n"
              << "  with debris       " << Ms(dp) << "  debris/plugin " << Ratio(dp, p) << ", " << Ms(dp - p)
              << " more\n";
    return 0;
}

}  // namespace host
