// The cost model's view of a plugin's draws, from the host's side of plugMain: the host hands the plugin
// wrappers of a few GL entry points through its own eglGetProcAddress (GLCallCounter.h). They rewrite every
// fragment text so that each texture read also bumps an atomic counter of its sampler, follow the program in
// use and the debug groups the plugin names its passes with (it pushes them in a debug context only), and,
// while measuring, wrap each draw in a fragment-invocation statistics query and read the counters after it.
// Nothing of this is in the plugin: a build of the plugin made for users draws the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct SampledTexture {
    std::string sampler;  // the name the program reads it by
    int width = 0, height = 0;
    int bytesPerTexel = 4;
    uint64_t reads = 0;  // counted over the draw
};

struct DrawRecord {
    std::string pass;           // the innermost debug group, "" outside any
    int width = 0, height = 0;  // the viewport drawn
    uint64_t invocations = 0;
    std::vector<SampledTexture> textures;
    std::vector<int> outputBytes;                     // bytes per pixel of each colour output written
    std::shared_ptr<const std::string> fragmentText;  // as the plugin wrote it; null when unknown
};

// Hooks every GL lookup from now on (call before the context is made). False where the host cannot.
bool InstallCostHooks();
// Draws from now on are measured, until TakeMeasuredDraws.
void StartMeasuringDraws();
std::vector<DrawRecord> TakeMeasuredDraws();
// Why reads or invocations cannot be counted on this driver ("" when they can).
std::string CostHooksProblem();

}  // namespace host
