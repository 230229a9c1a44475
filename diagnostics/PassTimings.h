// The pass timings: with FX_PASS_TIMES set when the library is loaded, a frame is split into the
// groups of passes its caller's pass table names, each timed by a GPU time-elapsed query, and every
// 30 frames their average milliseconds go to standard error. Meant for measurement only: the end of each frame waits
// for every result.
#pragma once

#include <string>

namespace quarn::diagnostics {

// The most groups a frame is split into.
constexpr int kMaxPassGroups = 16;
// The groups of a frame, in frame order: each one's label in the timings line.
struct PassGroups {
    const char* const* labels = nullptr;
    int count = 0;
};

// Start of a timed frame split into `groups` (at most kMaxPassGroups; the same for every frame): finds
// the current context's queries, and leaves the frame untimed when the host is running a
// time-elapsed query of its own (said once on standard error).
void StartFrameTimings(PassGroups groups);
// Ends the query of the running group and begins the one of group `group`.
void BeginPassGroup(int group);
// Ends the running group, collects the frame's results and prints every 30th frame.
void EndFrameTimings();

// GL de-initialisation of an instance: deletes the current context's timing queries (the next timed
// frame in that context makes them again).
void ReleaseFrameTimings();

bool PassTimesEnabled();

// "passes ms: <label> <ms> …\n" from each group's sum over 30 frames.
std::string FormatPassTimesLine(const double* sumsMs, PassGroups groups);

// Test seams: switch the timings on or off regardless of the environment (the sums and the frame
// count start again), the number of GL contexts that hold a set of timing queries, the key that
// stands for the current context (null: the real one), and the group being timed in the current
// frame (-1 when none).
void SetPassTimesEnabledForTesting(bool on);
int PassTimingContextCount();
void SetPassTimingContextKeyForTesting(const void* key);
int ActivePassGroupForTesting();

}  // namespace quarn::diagnostics
