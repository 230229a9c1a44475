// `compare A B [--tolerance N] [--near N --share P] [--premultiply] [--require-content]`: per-channel comparison of
// two pictures of the same size, or of two folders of frames (every picture of the first folder against the one of
// the same name in the second, the counts summed). Prints the largest difference, the number of channels above the
// tolerance (default 1 of 255) and how much of the first picture shows anything; fails when any channel is above.
// --near and --share also fail when fewer than P % of the channel values lie within N. --premultiply compares the
// colours multiplied by their alpha, as a plugin renders them (a PNG holds straight alpha, where a difference of 1
// at alpha 1/255 reads as 255). --require-content also fails when the first picture is transparent black
// everywhere (a comparison of two empty frames proves nothing).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Image.h"
#include "Text.h"

namespace host {

namespace {

struct CompareOptions {
    std::string first, second;
    int tolerance = 1;
    int near = -1;
    double share = 100.0;
    bool premultiply = false;
    bool requireContent = false;
};

struct Counts {
    int largest = 0;
    size_t channels = 0, over = 0, near = 0, lit = 0, pixels = 0;
};

bool Add(const std::string& first, const std::string& second, const CompareOptions& o, Counts& counts,
         std::string& error) {
    Image a, b;
    if (!ReadImage(first, a, error) || !ReadImage(second, b, error)) return false;
    if (a.width != b.width || a.height != b.height) {
        error = "sizes differ: " + first + " is " + std::to_string(a.width) + "x" + std::to_string(a.height) + ", " +
                second + " " + std::to_string(b.width) + "x" + std::to_string(b.height);
        return false;
    }
    if (o.premultiply) {
        Premultiply(a);
        Premultiply(b);
    }
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3 && (a.rgba[i - 3] | a.rgba[i - 2] | a.rgba[i - 1] | a.rgba[i]) != 0) ++counts.lit;
        int d = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
        counts.largest = std::max(counts.largest, d);
        if (d > o.tolerance) ++counts.over;
        if (d <= o.near) ++counts.near;
    }
    counts.channels += a.rgba.size();
    counts.pixels += a.rgba.size() / 4;
    return true;
}

// The pictures of a folder, by name (the frames a render writes with --out-every).
std::vector<std::string> PicturesIn(const std::filesystem::path& folder, std::string& error) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".png" || ext == ".pam" || ext == ".ppm" || ext == ".pgm"))
            names.push_back(entry.path().filename().string());
    }
    if (ec) error = "cannot read the folder " + folder.string() + ": " + ec.message();
    std::sort(names.begin(), names.end());
    return names;
}

int RunCompare(const CompareOptions& o) {
    Counts counts;
    std::string error;
    size_t pictures = 1;
    const bool folders = std::filesystem::is_directory(o.first);
    if (folders != std::filesystem::is_directory(o.second)) {
        error = "compares a folder only with a folder";
    } else if (folders) {
        const std::vector<std::string> names = PicturesIn(o.first, error);
        pictures = names.size();
        if (error.empty() && names.empty()) error = "no pictures in " + o.first;
        for (const std::string& name : names) {
            const std::filesystem::path other = std::filesystem::path(o.second) / name;
            if (!std::filesystem::exists(other)) {
                error = other.string() + " is missing";
                break;
            }
            if (!Add((std::filesystem::path(o.first) / name).string(), other.string(), o, counts, error)) break;
        }
    } else {
        Add(o.first, o.second, o, counts, error);
    }
    if (!error.empty()) {
        std::cerr << "compare: " << error << "\n";
        return 1;
    }
    if (folders) std::cout << pictures << " pictures: ";
    std::cout << "largest difference " << counts.largest << ", " << counts.over << " channel values above "
              << o.tolerance << "; the first picture shows something (is not transparent black) in " << counts.lit
              << " of " << counts.pixels << " pixels\n";
    bool ok = counts.over == 0;
    if (o.near >= 0) {
        const double share = 100.0 * static_cast<double>(counts.near) / static_cast<double>(counts.channels);
        std::cout << std::fixed << std::setprecision(3) << share << " % of " << counts.channels
                  << " channel values within " << o.near << " (at least " << o.share << " % wanted)\n";
        ok = ok && share >= o.share;
    }
    if (o.requireContent && counts.lit == 0) {
        std::cout << "the first picture is empty (transparent black everywhere)\n";
        return 1;
    }
    return ok ? 0 : 1;
}

}  // namespace

void AddCompareCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<CompareOptions>();
    CLI::App* c = app.add_subcommand("compare",
                                     "Compare two pictures of the same size, or two folders of frames, "
                                     "channel by channel");
    c->add_option("first", o->first, "Picture (PAM/PPM/PGM, or anything ffmpeg reads), or a folder of them")
        ->required();
    c->add_option("second", o->second, "Picture (or folder) to compare it with")->required();
    c->add_option("--tolerance", o->tolerance, "Largest allowed difference per channel, 0..255")
        ->check(CLI::Range(0, 255))
        ->default_str("1");
    auto* near = c->add_option("--near", o->near, "With --share: a difference counted as near, 0..255")
                     ->check(CLI::Range(0, 255));
    c->add_option("--share", o->share, "Least share in % of channel values within --near")
        ->check(CLI::Range(0.0, 100.0))
        ->needs(near);
    c->add_flag("--premultiply", o->premultiply,
                "Compare colours multiplied by their alpha (PNGs hold straight alpha; a plugin renders premultiplied)");
    c->add_flag("--require-content", o->requireContent, "Also fail when the first picture is all zero");
    c->footer(
        "Exit code 0 when no channel differs by more than the tolerance (and, with --near, the share holds), "
        "else 1.");
    c->callback([o, &exitCode] { exitCode = RunCompare(*o); });
}

}  // namespace host
