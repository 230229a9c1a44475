// What the GL benchmarks share: the output sizes they name, GPU-drained wall timing and the main
// function (Google Benchmark's flags, a GL context and plugin started by the bench's state, the
// registered cases, and the bench's ratios after the run).
#pragma once

#include <glad/gl.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

struct OutputSize {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Wall time of `work` with the GL pipeline drained before and after.
template <typename Work>
void TimeGL(benchmark::State& state, Work&& work) {
    glFinish();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        glFinish();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
}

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
