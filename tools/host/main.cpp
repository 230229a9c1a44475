// quarn_host: a headless FFGL 2.x host for testing and rendering with the plugin without a VJ application.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "CommandLine.h"
#include "Commands.h"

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
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) { return host::FailureMessage(*failed, e); });
    int exitCode = 0;
    host::AddInfoCommand(app, exitCode);
    host::AddRenderCommand(app, exitCode);
    host::AddCompareCommand(app, exitCode);
    host::AddPatternCommand(app, exitCode);
    host::AddBenchCommand(app, exitCode);
    host::AddCostCommand(app, exitCode);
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
