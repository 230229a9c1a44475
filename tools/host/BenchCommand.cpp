// `bench <plugin> [--sizes WxH,WxH] [--frames N] [--warmup N] [--pattern NAME | --input FILE]
//        [--only SETTING] [--set Name=Value]...`
// Whole frames through plugMain (glFinish after each), interleaved frame by frame with two baselines drawn in
// the same run and context: a plain copy (one tap per pixel, the least any effect costs) and a plain one-pass
// glyph shader (GlyphBaseline.h: a 5x5 bitmap per cell in the cell's colour). For each named setting
// and each of two output sizes a fresh instance is made; from the medians at the two sizes come the cost per
// pixel (the slope) and the cost per frame that does not grow with the picture (the intercept); both sizes stay
// on one side of the plugin's inertia switch, and each row names the path they take. Also: the CPU
// time of the calling thread inside plugMain per frame, the GL calls per frame (Linux), the time of GL
// initialisation (INSTANTIATE_GL) and of the first frame. Before the rows, the worst frame after each of a few
// control changes against the steady frame; after them, what debris costs over the same figure without it.
// Benchmarks report; they never fail on a number.
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "CommandLine.h"
#include "Commands.h"
#include "GLCallCounter.h"
#include "GLState.h"
#include "GlyphBaseline.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "Patterns.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "Text.h"

namespace host {

namespace {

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

// CPU time of every thread of the process: the software rasteriser's workers included, so this counts the
// work a frame takes rather than the time it waits for a shared machine.
double ProcessCpuSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) * 1e-7;
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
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

// The named settings, one row each; a row of another feature is one more line here. A row with its own
// pattern draws it instead of the run's input, generated anew for every frame (a figure that walks moves),
// and warms up for at least `warmup` frames (debris needs time to fill the air).
struct NamedSetting {
    const char* name;
    std::vector<std::pair<const char*, const char*>> sets;
    const char* pattern = nullptr;
    int warmup = 0;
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
    {"Debris Solid", {{"Scope", "Person"}, {"Material", "Solid"}, {"Debris", "1"}}},
    {"Figure still", {{"Scope", "Person"}}, "performer:still"},
    {"Debris idle", {{"Scope", "Person"}, {"Material", "Sparks"}, {"Debris", "1"}}, "performer:still"},
    {"Figure walking", {{"Scope", "Person"}}, "performer:walk", 20},
    {"Debris burst", {{"Scope", "Person"}, {"Material", "Sparks"}, {"Debris", "1"}}, "performer:walk", 20},
};

// Ratios between rows of one run that say what a feature costs: the first row's frame (CPU time of the
// process at the larger size) over the second's.
const std::pair<const char*, const char*> kRowRatios[] = {
    {"Debris idle", "Figure still"},
    {"Debris burst", "Figure walking"},
};

// Control changes that switch the main program to another set of blocks, one after the other on a running
// instance, each followed by a few frames: the worst of those frames against the steady frame before the
// first change says whether a frame waits for a program build.
const std::pair<const char*, const char*> kControlChanges[] = {
    {"Studio_3D", "0.5"},
    {"Motion_Mode", "Motion"},
    {"Inertia", "0"},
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

// The plugin's inertia switch: above this many drawn pixels the body displacement is low-passed once per field
// texel in a pass of its own (the pre-filter), at or below it every output pixel takes the nine taps itself. A
// slope between sizes on both sides of it would measure the switch, not a pixel.
constexpr double kInertiaSwitchPixels = 4000000.0;

// The render scale the row's Render_Scale gives at `size`, by the plugin's rule ("Auto" keeps full size up to
// about 9.8 million pixels and draws about 3840 x 2160 above).
double RowRenderScale(const std::vector<std::pair<std::string, std::string>>& sets, const BenchSize& size) {
    std::string scale = "auto";
    for (const auto& [name, value] : sets) {
        if (Lower(name) == "render_scale") scale = Lower(value);
    }
    if (scale == "full" || scale == "1") return 1.0;
    if (scale == "75%" || scale == "2") return 0.75;
    if (scale == "50%" || scale == "3") return 0.5;
    const double s = size.Pixels() > 1.0 ? std::sqrt(8294400.0 / size.Pixels()) : 1.0;
    return s < 0.92 ? s : 1.0;
}

bool PreFiltered(const BenchSize& size, double scale) {
    const double w = std::max(16L, std::lround(size.width * scale));
    const double h = std::max(16L, std::lround(size.height * scale));
    return w * h > kInertiaSwitchPixels;
}

// "pre-filter" when both sizes of the row take the pre-filter pass, "inline" when neither, else "mixed".
const char* InertiaPath(const std::vector<std::pair<std::string, std::string>>& sets, const BenchSize (&sizes)[2]) {
    const bool a = PreFiltered(sizes[0], RowRenderScale(sets, sizes[0]));
    const bool b = PreFiltered(sizes[1], RowRenderScale(sets, sizes[1]));
    return a && b ? "pre-filter" : !a && !b ? "inline" : "mixed";
}

bool ParseSizes(const std::string& text, BenchOptions& o) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    BenchSize(&s)[2] = o.sizes;
    return ParseSize(text.substr(0, comma), s[0].width, s[0].height) &&
           ParseSize(text.substr(comma + 1), s[1].width, s[1].height) && s[0].Pixels() != s[1].Pixels() &&
           PreFiltered(s[0], 1.0) == PreFiltered(s[1], 1.0);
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

// The frame's host side at one size: the framebuffer the plugin draws into, its input and the instance.
struct SizeRig {
    BenchSize size;
    HostFramebuffer target;
    InputTexture input;
    hostabi::FFInstanceID instance = nullptr;
    float cellPixels = 14.0f;
};

bool ApplySettings(PluginHost& plugin, const PluginDescription& d, hostabi::FFInstanceID instance,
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

// One frame of each kind at one size: CPU seconds of the process for copy, glyph and plugin (each to
// glFinish), the wall time of the plugin's frame, its calling thread's CPU time and its GL calls.
struct FrameCost {
    double copy = 0, glyph = 0, plugin = 0, wall = 0, thread = 0, calls = 0;
};

bool RunFrame(PluginHost& plugin, SizeRig& rig, const GlyphBaseline& b, int frame, FrameCost& cost) {
    const int w = rig.size.width, h = rig.size.height;
    const std::array<int, 4> viewport = {0, 0, w, h};
    const hostabi::FFGLTextureStruct texture = rig.input.Describe();
    ApplyLegalHostState(static_cast<int>(rig.target.framebuffer()), viewport);
    glFinish();
    const double c0 = ProcessCpuSeconds();
    b.Draw(b.copy, texture, w, h, rig.cellPixels);
    glFinish();
    const double c1 = ProcessCpuSeconds();
    b.Draw(b.glyph, texture, w, h, rig.cellPixels);
    glFinish();
    const double c2 = ProcessCpuSeconds(), t2 = Now();
    plugin.SetTime(rig.instance, frame / 60.0);
    const uint64_t calls0 = CountedGLCalls();
    const double thread0 = ThreadCpuSeconds();
    const bool ok = plugin.Process(rig.instance, &texture, rig.target.framebuffer());
    const double thread1 = ThreadCpuSeconds();
    const uint64_t calls1 = CountedGLCalls();
    glFinish();
    const double c3 = ProcessCpuSeconds(), t3 = Now();
    if (!ok) std::cerr << "bench: PROCESS_OPENGL failed\n";
    cost = FrameCost{c1 - c0, c2 - c1, c3 - c2, t3 - t2, thread1 - thread0, static_cast<double>(calls1 - calls0)};
    return ok;
}

// Whether `name` is one of the comma-separated names of --only, in any letter case.
bool Listed(const std::string& only, const std::string& name) {
    const std::string list = "," + Lower(only) + ",";
    return list.find("," + Lower(name) + ",") != std::string::npos;
}

// Slope (per pixel) and intercept (per frame) of a cost measured at the two sizes.
double Slope(double small, double large, const BenchSize (&sizes)[2]) {
    return (large - small) / (sizes[1].Pixels() - sizes[0].Pixels());
}

struct RowResult {
    double pluginPerPixel = 0, glyphPerPixel = 0, copyPerPixel = 0, ratio = 0, fixed = 0;
    double wall = 0, wallGlyphRatio = 0, thread = 0, calls = 0, init = 0, first = 0;
    double cost = 0;  // CPU time of the process for the plugin's frame at the larger size
};

// A row's own moving input: the pattern at this frame's time, uploaded before the frame is timed.
bool UploadPatternFrame(SizeRig& rig, const char* pattern, int frame, std::string& error) {
    Image picture;
    return GeneratePattern(pattern, rig.size.width, rig.size.height, frame / 60.0, frame, picture, error) &&
           rig.input.Upload(picture, 0, 0, error);
}

// Both sizes' instances live together and their frames alternate, so every slope comes from two frames
// measured moments apart; the row reports the medians over the measured frames.
bool MeasureRow(PluginHost& plugin, const PluginDescription& d, const NamedSetting& setting,
                const std::vector<std::pair<std::string, std::string>>& sets, SizeRig (&rigs)[2],
                const GlyphBaseline& b, const BenchOptions& o, RowResult& out) {
    for (int i = 0; i < 2; ++i) {
        SizeRig& rig = rigs[i];
        ApplyLegalHostState(static_cast<int>(rig.target.framebuffer()), {0, 0, rig.size.width, rig.size.height});
        glFinish();
        const double i0 = Now();
        rig.instance =
            plugin.Instantiate({0, 0, static_cast<uint32_t>(rig.size.width), static_cast<uint32_t>(rig.size.height)});
        glFinish();
        if (i == 0) out.init = Now() - i0;  // the second instance finds its programs in the cache
        float cellSize = 14.0f;
        if (!rig.instance) {
            std::cerr << "bench: INSTANTIATE_GL failed\n";
            return false;
        }
        if (!ApplySettings(plugin, d, rig.instance, sets, cellSize)) return false;
        rig.cellPixels = cellSize * rig.size.height / 1080.0f;
    }
    std::vector<double> pp, gp, cp, ratio, fixed, wall, wallRatio, thread, calls, cost;
    const int warmup = std::max(o.warmup, setting.warmup);
    bool ok = true;
    std::string error;
    for (int frame = 0; ok && frame < 1 + warmup + o.frames; ++frame) {
        FrameCost c[2];
        if (setting.pattern) {
            ok = UploadPatternFrame(rigs[0], setting.pattern, frame, error) &&
                 UploadPatternFrame(rigs[1], setting.pattern, frame, error);
            if (!ok) std::cerr << "bench: " << error << "\n";
        }
        ok = ok && RunFrame(plugin, rigs[0], b, frame, c[0]) && RunFrame(plugin, rigs[1], b, frame, c[1]);
        if (frame == 0) out.first = c[0].wall;  // includes whatever is built on first need
        if (!ok || frame <= warmup) continue;
        pp.push_back(Slope(c[0].plugin, c[1].plugin, o.sizes));
        gp.push_back(Slope(c[0].glyph, c[1].glyph, o.sizes));
        cp.push_back(Slope(c[0].copy, c[1].copy, o.sizes));
        ratio.push_back(gp.back() > 0 ? pp.back() / gp.back() : 0.0);
        fixed.push_back(c[0].plugin - pp.back() * o.sizes[0].Pixels());
        wall.push_back(c[1].wall);
        wallRatio.push_back(c[1].glyph > 0 ? c[1].plugin / c[1].glyph : 0.0);
        thread.push_back(c[1].thread);
        calls.push_back(c[1].calls);
        cost.push_back(c[1].plugin);
    }
    for (SizeRig& rig : rigs) plugin.Deinstantiate(std::exchange(rig.instance, nullptr));
    out.pluginPerPixel = Median(pp);
    out.glyphPerPixel = Median(gp);
    out.copyPerPixel = Median(cp);
    out.ratio = Median(ratio);
    out.fixed = Median(fixed);
    out.wall = Median(wall);
    out.wallGlyphRatio = Median(wallRatio);
    out.thread = Median(thread);
    out.calls = Median(calls);
    out.cost = Median(cost);
    return ok;
}

// One instance at the smaller size: steady frames, then each control change followed by frames of its own.
// Wall time, since a frame that waits for a build waits whether or not this process computes meanwhile.
bool MeasureControlChanges(PluginHost& plugin, const PluginDescription& d, SizeRig& rig, const GlyphBaseline& b,
                           const BenchOptions& o) {
    ApplyLegalHostState(static_cast<int>(rig.target.framebuffer()), {0, 0, rig.size.width, rig.size.height});
    rig.instance =
        plugin.Instantiate({0, 0, static_cast<uint32_t>(rig.size.width), static_cast<uint32_t>(rig.size.height)});
    if (!rig.instance) {
        std::cerr << "bench: INSTANTIATE_GL failed\n";
        return false;
    }
    float cellSize = 14.0f;
    std::vector<std::pair<std::string, std::string>> base(std::begin(kBaseSettings), std::end(kBaseSettings));
    base.insert(base.end(), o.sets.begin(), o.sets.end());
    bool ok = ApplySettings(plugin, d, rig.instance, base, cellSize);
    rig.cellPixels = cellSize * rig.size.height / 1080.0f;
    const int after = std::max(o.frames, 3);
    std::vector<double> steady, worst;
    int frame = 0;
    FrameCost c;
    for (; ok && frame < 1 + o.warmup + o.frames; ++frame) {
        ok = RunFrame(plugin, rig, b, frame, c);
        if (frame > o.warmup) steady.push_back(c.wall);
    }
    for (const auto& [name, value] : kControlChanges) {
        ok = ok && ApplySettings(plugin, d, rig.instance, {{name, value}}, cellSize);
        double w = 0;
        for (int i = 0; ok && i < after; ++i, ++frame) {
            ok = RunFrame(plugin, rig, b, frame, c);
            w = std::max(w, c.wall);
        }
        worst.push_back(w);
    }
    plugin.Deinstantiate(std::exchange(rig.instance, nullptr));
    if (!ok) return false;
    const double steadyWall = Median(steady);
    std::cout << "control changes at " << rig.size.width << "x" << rig.size.height << ", wall ms: steady " << std::fixed
              << std::setprecision(1) << steadyWall * 1e3;
    double worstAll = 0;
    for (size_t i = 0; i < worst.size(); ++i) {
        std::cout << "; " << kControlChanges[i].first << " " << kControlChanges[i].second << " worst "
                  << worst[i] * 1e3;
        worstAll = std::max(worstAll, worst[i]);
    }
    std::cout << std::setprecision(2) << "; worst / steady " << (steadyWall > 0 ? worstAll / steadyWall : 0.0) << "x\n"
              << std::defaultfloat << std::flush;
    return true;
}

void PrintHeader(const BenchOptions& o, bool countsCalls) {
    const BenchSize* s = o.sizes;
    std::cout << "sizes " << s[0].width << "x" << s[0].height << " and " << s[1].width << "x" << s[1].height << ", "
              << o.frames << " frames after " << o.warmup << " warm-up, medians. Costs in CPU time of the whole "
              << "process; per pixel = slope between the sizes, fixed = intercept per frame"
              << (countsCalls ? "" : "; GL calls not counted here") << ". Inertia: both sizes "
              << (PreFiltered(s[0], 1.0) ? "above" : "at or below")
              << " the 4,000,000-pixel switch at full scale; per row, the path both sizes take (pre-filter pass or "
                 "inline taps per pixel)\n"
              << std::left << std::setw(18) << "setting" << std::right << std::setw(12) << "inertia" << std::setw(9)
              << "ns/px" << std::setw(9) << "glyph" << std::setw(8) << "ratio" << std::setw(9) << "copy"
              << std::setw(10) << "fixed ms" << std::setw(10) << "frame ms" << std::setw(8) << "/glyph" << std::setw(8)
              << "cpu ms" << std::setw(8) << "calls" << std::setw(9) << "init ms" << std::setw(10) << "first ms"
              << "\n";
}

void PrintRow(const char* name, const char* inertia, const RowResult& r) {
    std::cout << std::left << std::setw(18) << name << std::right << std::setw(12) << inertia << std::fixed
              << std::setprecision(1) << std::setw(9) << r.pluginPerPixel * 1e9 << std::setw(9) << r.glyphPerPixel * 1e9
              << std::setw(7) << r.ratio << "x" << std::setw(9) << r.copyPerPixel * 1e9 << std::setw(10)
              << r.fixed * 1e3 << std::setw(10) << r.wall * 1e3 << std::setw(7) << r.wallGlyphRatio << "x"
              << std::setprecision(2) << std::setw(8) << r.thread * 1e3 << std::setprecision(0) << std::setw(8)
              << r.calls << std::setw(9) << r.init * 1e3 << std::setw(10) << r.first * 1e3 << "\n"
              << std::defaultfloat << std::flush;
}

}  // namespace

int RunBench(const BenchOptions& o) {
    std::string error;
    HostContext context;
    PluginLibrary library;
    SizeRig rigs[2];
    // The host's own GL entry points are looked up with the context; the plugin's, counted, after.
#if !defined(_WIN32)
    // Mesa's on-disk shader cache would hide what a program build costs a user the first time (a variable
    // already in the environment is kept).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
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
    GlyphBaseline b;
    if (!b.Create()) {
        std::cerr << "bench: the baseline programs do not build\n";
        return 1;
    }
    std::cout << "bench, " << context.Describe() << "\n";
    int status = 0;
    // First, while no row has built the programs the changes need.
    if ((o.only.empty() || Listed(o.only, "control change")) && !MeasureControlChanges(plugin, d, rigs[0], b, o))
        status = 1;
    PrintHeader(o, countsCalls);
    std::vector<std::pair<const char*, double>> costs;
    for (const NamedSetting& setting : kSettings) {
        if (status != 0) break;
        if (!o.only.empty() && !Listed(o.only, setting.name)) continue;
        std::vector<std::pair<std::string, std::string>> sets(std::begin(kBaseSettings), std::end(kBaseSettings));
        sets.insert(sets.end(), setting.sets.begin(), setting.sets.end());
        sets.insert(sets.end(), o.sets.begin(), o.sets.end());
        RowResult row;
        if (!MeasureRow(plugin, d, setting, sets, rigs, b, o, row)) {
            status = 1;
            break;
        }
        PrintRow(setting.name, InertiaPath(sets, o.sizes), row);
        costs.emplace_back(setting.name, row.cost);
    }
    for (const auto& [first, second] : kRowRatios) {
        double a = 0, z = 0;
        for (const auto& [name, cost] : costs) {
            if (Lower(name) == Lower(first)) a = cost;
            if (Lower(name) == Lower(second)) z = cost;
        }
        if (a > 0 && z > 0)
            std::cout << first << " / " << second << ": " << std::fixed << std::setprecision(2) << a / z << "x\n"
                      << std::defaultfloat;
    }
    b.Release();
    plugin.Deinitialise();
    return status;
}

void AddBenchCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<BenchOptions>();
    auto sizes = std::make_shared<std::string>();
    auto sets = std::make_shared<std::vector<std::string>>();
    CLI::App* c = app.add_subcommand(
        "bench",
        "Cost per pixel and per frame through plugMain, for named settings, beside a plain copy and a one-pass glyph "
        "shader");
    c->add_option("plugin", o->plugin, "The plugin binary")->required();
    c->add_option("--sizes", *sizes, "The two frame sizes WxH,WxH, of different areas")
        ->default_str("2880x1620,3840x2160")
        ->check(CLI::Validator(
            [](std::string& text) {
                BenchOptions probe;
                return ParseSizes(text, probe) ? std::string()
                                               : "two sizes WxH,WxH of different areas, both above or both at "
                                                 "most 4000000 pixels (the inertia switch)";
            },
            "WxH,WxH"));
    c->add_option("--frames", o->frames, "Timed frames")->check(GreaterThanZero())->default_str("5");
    c->add_option("--warmup", o->warmup, "Untimed frames first")->check(CLI::NonNegativeNumber)->default_str("2");
    c->add_option("--only", o->only, "Only the named settings, comma-separated, e.g. \"Inertia 0,control change\"");
    auto* input = c->add_option("--input", o->input, "Input picture or video");
    c->add_option("--pattern", o->pattern, "Generated input (see render --help)")->default_str("bars")->excludes(input);
    c->add_option("--set", *sets, "Control value Name=Value")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::Validator(
            [](std::string& text) { return text.find('=') != std::string::npos ? std::string() : "no = in it"; },
            "NAME=VALUE"));
    c->callback([o, sizes, sets, &exitCode] {
        if (!sizes->empty()) ParseSizes(*sizes, *o);
        for (const std::string& v : *sets) o->sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        exitCode = RunBench(*o);
    });
}

}  // namespace host
