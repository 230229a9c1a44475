// `cost <plugin> [--size WxH] [--set Name=Value]... [--preset FILE] [--pattern NAME | --input FILE] [--frame N]
//       [--gpu CLASS] [--json]`: what one frame of the plugin would cost on a GPU, from counts taken on any GL
// driver. The frames before `--frame` warm the plugin up; that frame's draws are counted (CostHooks.h): per pass
// the fragment invocations, the texture reads per invocation by sampler and the bytes read and written, with
// the arithmetic per invocation counted statically from each program's text (ShaderCounting.h). The throughput
// model of each GPU class (GpuModel.h) turns the counts into milliseconds. Beside the frame, the host's own
// one-pass glyph shader (GlyphBaseline.h) counted the same way.
#include <glad/gl.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "CommandLine.h"
#include "Commands.h"
#include "CostHooks.h"
#include "FileSafety.h"
#include "GlyphBaseline.h"
#include "GpuModel.h"
#include "Preset.h"
#include "Progress.h"
#include "RenderInput.h"
#include "RenderSession.h"
#include "ShaderCounting.h"
#include "Text.h"

namespace host {

namespace {

// Holds the command line as typed. The size stays text until RunCost parses it, and an empty
// pattern becomes performer:walk there when no input is given.
struct CostOptions {
    std::string plugin, size = "1920x1080", pattern, input, preset, gpu = "all";
    std::vector<std::string> sets;
    int frame = 3;
    bool json = false, quiet = false;
};

// GroupPasses fills everything but `times`: it first sums `reads` and `ops` over the draws, then
// divides them by `shaded`, while `work` keeps the undivided totals that ModelPass takes. `times`
// comes from Model, in the order of the chosen classes.
struct PassCost {
    std::string name;
    int width = 0, height = 0, draws = 0;
    uint64_t invocations = 0;  // as the driver's statistics count them
    double shaded = 0;         // invocations that ran for a pixel: the repeats on a quad's diagonal left out
    std::vector<std::pair<std::string, double>> reads;  // per invocation, by sampler, in first-read order
    double ops = 0;                                     // per invocation; < 0 when not counted
    double bytesRead = 0, bytesWritten = 0;
    PassWork work;
    std::vector<PassTime> times;  // one per chosen GPU class
};

// Returns the exit code 1 along with printing, so a caller can report and leave in one statement.
int Fail(const std::string& error) {
    std::cerr << "cost: " << error << "\n";
    return 1;
}

// The draws of one frame grouped into passes by name, in the order the frame first drew them.
std::vector<PassCost> GroupPasses(const std::vector<DrawRecord>& draws, std::string& warning) {
    std::vector<PassCost> passes;
    for (const DrawRecord& d : draws) {
        // Draws without a name share one pass, so where no pass is named the whole frame ends up
        // in a single row.
        const std::string name = d.pass.empty() ? "unnamed" : d.pass;
        auto p = std::find_if(passes.begin(), passes.end(), [&](const PassCost& c) { return c.name == name; });
        // The size is taken from the first draw of the pass. Inserting may move the vector's
        // storage, so `p` is replaced by the iterator that insert returns.
        if (p == passes.end()) {
            PassCost pass;
            pass.name = name;
            pass.width = d.width;
            pass.height = d.height;
            p = passes.insert(passes.end(), pass);
        }
        std::string why;
        // A negative count marks a program that could not be counted. Only the first reason is
        // kept, and since both GroupPasses calls in RunCost share the string, one warning covers
        // the frame and the baseline.
        const double ops = d.fragmentText ? StaticOperations(*d.fragmentText, why) : -1.0;
        if (ops < 0 && warning.empty()) warning = why.empty() ? "a program's text is unknown" : why;
        // NOTE: llvmpipe's statistics count the 2x2 blocks on the diagonal of a two-triangle quad twice (+0.4 %
        // at 1920x1080, +2.4 % at 480x270); the repeats shade nothing and read nothing, so work is per pixel.
        const double area = static_cast<double>(d.width) * d.height;
        // At 1920x1080 the area is 2,073,600, so a count 0.4 % higher, about 2,081,900, is cut
        // back to it. Draws that cover less than the area keep their count.
        const double n = std::min(static_cast<double>(d.invocations), area);
        ++p->draws;
        p->invocations += d.invocations;
        p->shaded += n;
        // Weights each draw by its pixels: 10 operations over 100 pixels and 30 over 300 total
        // 10,000, which the later division by 400 turns into 25. One uncounted draw makes the
        // whole pass -1, and it stays so.
        p->ops = (ops < 0 || p->ops < 0) ? -1.0 : p->ops + ops * n;  // a total until divided below
        p->work.draws = p->draws;
        // An uncounted draw adds 0 here, since its -1 is a marker and would otherwise lower the
        // total.
        p->work.laneOps += std::max(0.0, ops) * n;
        for (const SampledTexture& t : d.textures) {
            auto r = std::find_if(p->reads.begin(), p->reads.end(), [&](auto& e) { return e.first == t.sampler; });
            if (r == p->reads.end()) r = p->reads.insert(p->reads.end(), {t.sampler, 0.0});
            r->second += static_cast<double>(t.reads);
            // The texel count takes every read, while the bytes below are capped for each draw: a
            // million reads of a 256x256 texture with 4 bytes per texel count in full here but add
            // only 65,536 x 4 = 262,144 bytes.
            p->work.texels[SizeClass(t.bytesPerTexel)] += static_cast<double>(t.reads);
            // At most one read from memory per texel per pass: the texture caches catch the rest.
            p->bytesRead +=
                std::min(static_cast<double>(t.reads), static_cast<double>(t.width) * t.height) * t.bytesPerTexel;
        }
        // Each output adds the full pixel count, so two outputs of 4 bytes write 8 bytes per
        // pixel.
        for (int bytes : d.outputBytes) {
            const double pixels = std::min(n, area);
            p->work.pixels[SizeClass(bytes)] += pixels;
            p->bytesWritten += pixels * bytes;
        }
    }
    for (PassCost& p : passes) {
        // At least 1, so a pass whose draws shaded nothing does not divide by 0.
        const double n = std::max(1.0, p.shaded);
        if (p.ops >= 0) p.ops /= n;
        for (auto& r : p.reads) r.second /= n;
        // Samplers that were never read are dropped here, so neither the table nor the JSON lists
        // them.
        p.reads.erase(std::remove_if(p.reads.begin(), p.reads.end(), [](auto& r) { return r.second == 0.0; }),
                      p.reads.end());
        p.work.bytes = p.bytesRead + p.bytesWritten;
    }
    return passes;
}

// The averages can be added because GroupPasses has divided them all by the same pixel count.
double TotalReads(const PassCost& p) {
    double sum = 0;
    for (const auto& r : p.reads) sum += r.second;
    return sum;
}

// A stream of its own keeps the fixed format and the precision from sticking to std::cout.
std::string Fixed(double value, int digits) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << value;
    return s.str();
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
        // negative and turn into blanks. Real control characters are replaced because JSON forbids
        // them raw inside strings.
        if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Needs Model to have run with the same `gpus`, as times[g] is read by position. The object is
// built in a string stream and written in one go; the glyph baseline is not part of it.
void PrintJson(const std::vector<PassCost>& passes, const std::vector<GpuClass>& gpus, int width, int height) {
    std::ostringstream s;
    s << "{\"size\": [" << width << ", " << height << "], \"passes\": [";
    std::vector<PassTime> frame(gpus.size());
    for (size_t i = 0; i < passes.size(); ++i) {
        const PassCost& p = passes[i];
        s << (i ? ", " : "") << "{\"name\": " << JsonString(p.name) << ", \"width\": " << p.width
          << ", \"height\": " << p.height << ", \"draws\": " << p.draws << ", \"invocations\": " << p.invocations
          << ", \"reads\": {";
        for (size_t r = 0; r < p.reads.size(); ++r)
            s << (r ? ", " : "") << JsonString(p.reads[r].first) << ": " << Fixed(p.reads[r].second, 4);
        // An uncounted pass gives null, so a reader can tell it from a pass with 0 operations.
        s << "}, \"ops\": " << (p.ops < 0 ? "null" : Fixed(p.ops, 1)) << ", \"bytes_read\": " << Fixed(p.bytesRead, 0)
          << ", \"bytes_written\": " << Fixed(p.bytesWritten, 0) << ", \"ms\": {";
        for (size_t g = 0; g < gpus.size(); ++g) {
            const PassTime& t = p.times[g];
            s << (g ? ", " : "") << JsonString(gpus[g].id) << ": {\"low\": " << Fixed(t.low, 4)
              << ", \"mid\": " << Fixed(t.mid, 4) << ", \"high\": " << Fixed(t.high, 4)
              << ", \"bound\": " << JsonString(t.bound) << "}";
            // The frame's time is the plain sum over its passes, with low, mid and high each added
            // separately, as if the passes ran one after another.
            frame[g].low += t.low;
            frame[g].mid += t.mid;
            frame[g].high += t.high;
        }
        s << "}}";
    }
    s << "], \"frame_ms\": {";
    for (size_t g = 0; g < gpus.size(); ++g) {
        s << (g ? ", " : "") << JsonString(gpus[g].id) << ": {\"low\": " << Fixed(frame[g].low, 3)
          << ", \"mid\": " << Fixed(frame[g].mid, 3) << ", \"high\": " << Fixed(frame[g].high, 3) << "}";
    }
    s << "}}\n";
    std::cout << s.str() << std::flush;
}

std::string ReadsBySampler(const PassCost& p) {
    std::string text;
    // Whole averages print without decimals and others with two: 4 gives "4", 2.25 gives "2.25".
    for (const auto& [sampler, reads] : p.reads)
        text += (text.empty() ? "" : ", ") + sampler + " " + Fixed(reads, reads == std::floor(reads) ? 0 : 2);
    return text;
}

// The widths must match the header in PrintTable: 22, 10, 6, 12, 9, 8, 9 and 9, then 9, a blank
// and 10 per class. The size is joined into one string first because setw applies to the next item
// only, while left and right stay in force until changed.
void PrintRow(const PassCost& p, const std::vector<GpuClass>& gpus) {
    std::cout << std::left << std::setw(22) << p.name << std::right << std::setw(10)
              << (std::to_string(p.width) + "x" + std::to_string(p.height)) << std::setw(6) << p.draws << std::setw(12)
              << p.invocations << std::setw(9) << Fixed(TotalReads(p), 1) << std::setw(8)
              << (p.ops < 0 ? std::string("?") : Fixed(p.ops, 0)) << std::setw(9) << Fixed(p.bytesRead / 1e6, 2)
              << std::setw(9) << Fixed(p.bytesWritten / 1e6, 2);
    for (size_t g = 0; g < gpus.size(); ++g)
        std::cout << std::setw(9) << Fixed(p.times[g].mid, 2) << " " << std::left << std::setw(10) << p.times[g].bound
                  << std::right;
    std::cout << "  " << ReadsBySampler(p) << "\n";
}

// Needs at least one class, since the heading reads the efficiency of the first and states it for
// all. The baseline rows come after the frame line and do not enter its sums.
void PrintTable(const std::vector<PassCost>& passes, const std::vector<PassCost>& baseline,
                const std::vector<GpuClass>& gpus, const CostOptions& o, int width, int height) {
    std::cout << "cost of frame " << o.frame << " at " << width << "x" << height << "; reads counted, ops counted "
              << "statically, milliseconds modelled at " << Fixed(gpus.front().efficiency * 100, 0)
              << " % of each class's rates (mid) with the bound that binds\n";
    for (const GpuClass& g : gpus) std::cout << "  " << g.id << ": " << g.name << "\n";
    std::cout << std::left << std::setw(22) << "pass" << std::right << std::setw(10) << "size" << std::setw(6)
              << "draws" << std::setw(12) << "invocations" << std::setw(9) << "reads" << std::setw(8) << "ops"
              << std::setw(9) << "MB read" << std::setw(9) << "MB wrote";
    for (const GpuClass& g : gpus)
        std::cout << std::setw(9) << (g.id + " ms") << " " << std::left << std::setw(10) << "bound" << std::right;
    std::cout << "  reads by sampler\n";
    std::vector<PassTime> frame(gpus.size());
    int draws = 0;
    for (const PassCost& p : passes) {
        PrintRow(p, gpus);
        draws += p.draws;
        for (size_t g = 0; g < gpus.size(); ++g) {
            frame[g].low += p.times[g].low;
            frame[g].mid += p.times[g].mid;
            frame[g].high += p.times[g].high;
        }
    }
    std::cout << "frame: " << draws << " draws";
    for (size_t g = 0; g < gpus.size(); ++g)
        std::cout << "; " << gpus[g].id << " " << Fixed(frame[g].mid, 2) << " ms (" << Fixed(frame[g].low, 2) << " to "
                  << Fixed(frame[g].high, 2) << ")";
    std::cout << "\nnot part of the frame, the host's own one-pass glyph shader at the same size:\n";
    for (const PassCost& p : baseline) PrintRow(p, gpus);
    std::cout << std::flush;
}

void Model(std::vector<PassCost>& passes, const std::vector<GpuClass>& gpus) {
    for (PassCost& p : passes) {
        // Clearing first keeps times[g] matched to gpus[g] even if a pass is modelled twice.
        p.times.clear();
        for (const GpuClass& g : gpus) p.times.push_back(ModelPass(p.work, g));
    }
}

// The host's glyph shader drawn once into the host's framebuffer from this frame's picture, counted.
std::vector<DrawRecord> MeasureGlyphBaseline(const RenderSession& session, const Image& picture, int width, int height,
                                             std::string& error) {
    GlyphBaseline baseline;
    InputTexture input;
    std::vector<DrawRecord> draws;
    // If the shader or the upload fails, nothing is measured, the list comes back empty and the
    // table has no baseline row; the releases below run either way.
    if (baseline.Create() && input.Upload(picture, 0, 0, error)) {
        glBindFramebuffer(GL_FRAMEBUFFER, session.target().framebuffer());
        glViewport(0, 0, width, height);
        // Measuring starts after the upload, so that only the baseline's own drawing is recorded.
        // The last argument of Draw scales with the height: 14 at 1080, 7 at 540, 28 at 2160.
        StartMeasuringDraws();
        baseline.Draw(baseline.glyph, input.Describe(), width, height, 14.0f * height / 1080.0f);
        draws = TakeMeasuredDraws();
        for (DrawRecord& d : draws) d.pass = "glyph baseline";
    }
    input.Release();
    baseline.Release();
    return draws;
}

bool ChooseClasses(const std::string& wanted, std::vector<GpuClass>& gpus, std::string& error) {
    std::vector<GpuClass> all;
    if (!ParseGpuClasses(BuiltInGpuClasses(), all, error)) return false;
    if (Lower(wanted) == "all") return gpus = all, true;
    std::string names;
    for (const GpuClass& g : all) {
        // Only the typed word is lowered, so an id in the class table has to be lower case to
        // match.
        if (g.id == Lower(wanted)) return gpus = {g}, true;
        names += (names.empty() ? "" : ", ") + g.id;
    }
    error = "--gpu " + wanted + ": no such class (" + names + " or all)";
    return false;
}

int RunCost(const CostOptions& c) {
    std::vector<GpuClass> gpus;
    std::string error;
    if (!ChooseClasses(c.gpu, gpus, error)) return Fail(error);
    if (!InstallCostHooks()) return Fail("counting the plugin's draws needs the Linux host");
    RenderOptions o;
    o.plugin = c.plugin;
    o.input = c.input;
    o.pattern = c.input.empty() ? (c.pattern.empty() ? "performer:walk" : c.pattern) : "";
    o.sets = c.sets;
    if (!c.preset.empty()) {
        std::vector<std::string> presetSets;
        if (!ReadPreset(c.preset, presetSets, error)) return Fail(error);
        // Preset values go in front, so a --set for the same control comes later in the list,
        // which is what lets it win.
        o.sets.insert(o.sets.begin(), presetSets.begin(), presetSets.end());
    }
    if (!ParseSize(c.size, o.width, o.height) || o.width <= 0 || o.height <= 0)
        return Fail("--size " + c.size + ": expected WxH");
    o.size = c.size;
    o.fit = Fit::Crop;
    o.fps = kDefaultFps;
    // One more than the index, so the counted frame is the last one drawn: --frame 3 warms up with
    // frames 0 to 2, and --frame 0 has no warm-up.
    o.frames = c.frame + 1;
    o.viewport = {0, 0, o.width, o.height};
    o.clear = {0, 0, 0, 0};
    // The plugin names its passes only on a debug context.
    o.debugContext = true;
    RenderInput input;
    if (!input.Describe(o, error) || !input.Open(o, error)) return Fail(error);
    SetProcessEnvironment("FX_DEMO_CLOCK", true);
    RenderSession session(o);
    std::vector<std::string> warnings;
    const bool opened = session.Open(warnings, error);
    for (const std::string& w : warnings) std::cerr << "cost: warning: " << w << "\n";
    // Checked before `opened`, so a problem with the hooks is reported in preference to an error
    // from opening the session.
    if (!CostHooksProblem().empty()) return Fail(CostHooksProblem());
    if (!opened) return Fail(error);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    // A driver may not grant the debug context that was asked for, so the flag is read back. The
    // run goes on without it and loses only the names.
    if (!(flags & GL_CONTEXT_FLAG_DEBUG_BIT))
        std::cerr << "cost: warning: no debug context here, so the passes are not named\n";
    Progress progress(o.frames, "cost", c.quiet);
    std::vector<DrawRecord> draws;
    // Set by input.Next in the loop and used again after it. The --frame option refuses negative
    // numbers, so the loop runs at least once.
    const Image* picture = nullptr;
    for (int frame = 0; frame < o.frames; ++frame) {
        bool changed = false;
        if (frame == c.frame) StartMeasuringDraws();
        if (!input.Next(frame, frame / o.fps, picture, changed, error) ||
            !session.RenderFrame(frame, *picture, changed, error))
            return Fail(error);
        progress.Update(frame + 1);
    }
    draws = TakeMeasuredDraws();
    progress.Finish(o.frames);
    // Has to come before session.Close(), as it draws into the session's framebuffer. It reuses
    // the counted frame's picture, so the plugin and the baseline are measured on the same input.
    std::vector<DrawRecord> glyphDraws = MeasureGlyphBaseline(session, *picture, o.width, o.height, error);
    std::string warning;
    std::vector<PassCost> passes = GroupPasses(draws, warning);
    std::vector<PassCost> baseline = GroupPasses(glyphDraws, warning);
    if (!warning.empty()) std::cerr << "cost: warning: arithmetic not counted: " << warning << "\n";
    Model(passes, gpus);
    Model(baseline, gpus);
    session.Close();
    if (c.json)
        PrintJson(passes, gpus, o.width, o.height);
    else
        PrintTable(passes, baseline, gpus, c, o.width, o.height);
    return 0;
}

}  // namespace

void AddCostCommand(CLI::App& app, int& exitCode) {
    // The callback runs during parsing, after this function has returned, so it shares ownership
    // of the options. `exitCode` is held by reference and must outlive the parse.
    auto o = std::make_shared<CostOptions>();
    CLI::App* c = app.add_subcommand(
        "cost",
        "What one frame of the plugin costs on a GPU: counted reads, invocations and arithmetic per pass, "
        "modelled for GPU classes");
    c->add_option("plugin", o->plugin, "The plugin binary")->required();
    c->add_option("--size", o->size, "Output size WxH")->default_str("1920x1080");
    // Each --set takes one value and repeats are collected; without expected(1) a vector option
    // would also swallow the words after it, such as the plugin's path.
    c->add_option("--set", o->sets, "Control value Name=Value, as render takes it")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    c->add_option("--preset", o->preset, "Control values from a JSON preset; --set wins");
    auto* input = c->add_option("--input", o->input, "Input picture or video instead of a pattern");
    c->add_option("--pattern", o->pattern, "Generated input (see render --help)")
        ->default_str("performer:walk")
        ->excludes(input);
    c->add_option("--frame", o->frame, "The frame counted; the frames before it warm the plugin up")
        ->check(CLI::NonNegativeNumber)
        ->default_str("3");
    c->add_option("--gpu", o->gpu, "GPU class: igpu, discrete or all")->default_str("all");
    c->add_flag("--json", o->json, "One JSON object instead of the table");
    c->add_flag("-q,--quiet", o->quiet, "No progress line");
    c->footer(
        "Reads are counted exactly per sampler (loops and branches as executed) before the driver merges "
        "duplicates; arithmetic is counted statically per program by the rule in docs/develop.md; the model "
        "cannot see register pressure, occupancy, caches beyond one read per texel per pass, or the real "
        "driver's compiler.");
    c->callback([o, &exitCode] { exitCode = RunCost(*o); });
}

}  // namespace host
