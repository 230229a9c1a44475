// `pattern NAME [--size WxH] [--frame N] [--fps F] --out FILE`: writes one generated input picture (straight
// alpha), so the same input can be handed to both builds of the host or to other tools.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "CommandLine.h"
#include "Commands.h"
#include "Patterns.h"
#include "RenderOptions.h"
#include "Text.h"

namespace host {

namespace {

struct PatternOptions {
    std::string name, out, size = "640x360";
    int frame = 0;
    double fps = kDefaultFps;  // as render uses for patterns, so frame N is the same picture in both
};

int RunPattern(const PatternOptions& o) {
    int width = 0, height = 0;
    if (!ParseSize(o.size, width, height)) {
        std::cerr << "pattern: --size " << o.size << ": expected WxH\n";
        return 1;
    }
    Image image;
    std::string error;
    if (!GeneratePattern(o.name, width, height, o.frame / o.fps, o.frame, image, error) ||
        !WriteImage(o.out, image, error)) {
        std::cerr << "pattern: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

void AddPatternCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<PatternOptions>();
    CLI::App* c = app.add_subcommand("pattern", "Write one generated input picture (straight alpha) to a file");
    c->add_option("name", o->name,
                  "grey:<level>[:<alpha>], gradient, bars, performer[:still|walk|dance|startstop|jitter][:dark]")
        ->required();
    c->add_option("--out", o->out, "FILE.png or FILE.pam")->required();
    c->add_option("--size", o->size, "Picture size WxH")->default_str("640x360");
    c->add_option("--frame", o->frame, "Frame number of an animated pattern")->check(CLI::NonNegativeNumber);
    c->add_option("--fps", o->fps, "Frame rate that turns the frame number into time")
        ->check(GreaterThanZero())
        ->default_str(FormatFloat(static_cast<float>(kDefaultFps)));
    c->callback([o, &exitCode] { exitCode = RunPattern(*o); });
}

}  // namespace host
