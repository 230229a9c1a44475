// quarn_host: a headless FFGL 2.x host for testing and rendering with the plugin without a VJ application.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "CommandLine.h"
#include "Commands.h"

namespace host {

namespace {

struct BenchArguments {
    std::string plugin, sizes, pattern, input, only;
    int frames = 0, warmup = -1;
    std::vector<std::string> sets;
};

}  // namespace

// The benchmark keeps its own reader; this gives it the same help and checks as the other commands.
void AddBenchCommand(CLI::App& app, int& exitCode) {
    auto b = std::make_shared<BenchArguments>();
    CLI::App* c = app.add_subcommand(
        "bench",
        "Cost per pixel and per frame through plugMain, for named settings, beside a plain copy and a one-pass glyph "
        "shader");
    c->add_option("plugin", b->plugin, "The plugin binary")->required();
    c->add_option("--sizes", b->sizes, "The two frame sizes WxH,WxH")->default_str("2880x1620,3840x2160");
    c->add_option("--frames", b->frames, "Timed frames")->check(host::GreaterThanZero())->default_str("5");
    c->add_option("--warmup", b->warmup, "Untimed frames first")->check(CLI::NonNegativeNumber)->default_str("2");
    c->add_option("--only", b->only, "Only the named settings, comma-separated, e.g. \"Inertia 0,control change\"");
    auto* input = c->add_option("--input", b->input, "Input picture or video");
    c->add_option("--pattern", b->pattern, "Generated input (see render --help)")->default_str("bars")->excludes(input);
    c->add_option("--set", b->sets, "Control value Name=Value")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    c->callback([b, &exitCode] {
        Arguments args = {b->plugin};
        auto pass = [&](const char* name, const std::string& value) {
            if (!value.empty()) args.insert(args.end(), {name, value});
        };
        pass("--sizes", b->sizes);
        pass("--only", b->only);
        pass("--frames", b->frames > 0 ? std::to_string(b->frames) : "");
        pass("--warmup", b->warmup >= 0 ? std::to_string(b->warmup) : "");
        pass("--input", b->input);
        pass("--pattern", b->pattern);
        for (const std::string& s : b->sets) pass("--set", s);
        exitCode = RunBench(args);
    });
}

}  // namespace host

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Plain LF line ends, so the output of the Windows build under wine compares byte for byte with Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    CLI::App app("quarn_host: loads an FFGL 2.x plugin as a VJ host does and drives it without a display",
                 "quarn_host");
    app.require_subcommand(1);
    // Paths such as /work/Quarn_ASCII.dll under wine are arguments, not /option switches; set before the
    // commands are added so that they inherit it.
    app.allow_windows_style_options(false);
    app.failure_message([](const CLI::App*, const CLI::Error& e) { return host::FailureMessage(e); });
    int exitCode = 0;
    host::AddInfoCommand(app, exitCode);
    host::AddRenderCommand(app, exitCode);
    host::AddCompareCommand(app, exitCode);
    host::AddPatternCommand(app, exitCode);
    host::AddBenchCommand(app, exitCode);
#if defined(QUARN_HOST_LIVE)
    host::AddLiveCommand(app, exitCode);
#endif
    const std::string unknown = host::UnknownCommandMessage(app, argc, argv);
    if (!unknown.empty()) {
        std::fputs(unknown.c_str(), stderr);
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 1;
    }
    return exitCode;
}
