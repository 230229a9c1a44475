// The main function the GL benchmarks share: Google Benchmark's flags, a GL context and plugin
// started by the bench's state, the registered cases, and the bench's ratios after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

// `State` has Start() → bool, Stop(), `error` and `context`; `Reporter` is a console reporter
// with PrintRatios(). `registerAll` registers the cases once the state has started.
template <typename State, typename Reporter>
int RunGLBenchmarks(const char* tool, int argc, char** argv, State& state, void (*registerAll)()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!state.Start()) {
        std::fprintf(stderr, "%s: %s\n", tool, state.error.c_str());
        return 1;
    }
    std::printf("%s\n", state.context.Describe().c_str());
    registerAll();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    state.Stop();
    benchmark::Shutdown();
    return 0;
}
