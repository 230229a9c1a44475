// `compare A B [--tolerance N] [--require-content]`: per-channel comparison of two pictures of the same size.
// Prints the largest difference, the number of channels above the tolerance (default 1 of 255) and how much of the
// first picture shows anything; fails when any channel is above. --require-content also fails when the first
// picture is transparent black everywhere (a comparison of two empty frames proves nothing).
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "Image.h"
#include "Text.h"

namespace host {

namespace {

struct CompareOptions {
    std::string first, second;
    int tolerance = 1;
    bool requireContent = false;
};

int RunCompare(const CompareOptions& o) {
    Image a, b;
    std::string error;
    if (!ReadImage(o.first, a, error) || !ReadImage(o.second, b, error)) {
        std::cerr << "compare: " << error << "\n";
        return 1;
    }
    if (a.width != b.width || a.height != b.height) {
        std::cerr << "compare: sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x" << b.height
                  << "\n";
        return 1;
    }
    int largest = 0;
    size_t over = 0, lit = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3 && (a.rgba[i - 3] | a.rgba[i - 2] | a.rgba[i - 1] | a.rgba[i]) != 0) ++lit;
        int d = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
        largest = std::max(largest, d);
        if (d > o.tolerance) ++over;
    }
    std::cout << "largest difference " << largest << ", " << over << " channel values above " << o.tolerance
              << "; the first picture shows something (is not transparent black) in " << lit << " of "
              << a.rgba.size() / 4 << " pixels\n";
    if (o.requireContent && lit == 0) {
        std::cout << "the first picture is empty (transparent black everywhere)\n";
        return 1;
    }
    return over == 0 ? 0 : 1;
}

}  // namespace

void AddCompareCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<CompareOptions>();
    CLI::App* c = app.add_subcommand("compare", "Compare two pictures of the same size channel by channel");
    c->add_option("first", o->first, "Picture (PAM/PPM/PGM, or anything ffmpeg reads)")->required();
    c->add_option("second", o->second, "Picture to compare it with")->required();
    c->add_option("--tolerance", o->tolerance, "Largest allowed difference per channel, 0..255")
        ->check(CLI::Range(0, 255))
        ->default_str("1");
    c->add_flag("--require-content", o->requireContent, "Also fail when the first picture is all zero");
    c->footer("Exit code 0 when no channel differs by more than the tolerance, else 1.");
    c->callback([o, &exitCode] { exitCode = RunCompare(*o); });
}

}  // namespace host
