// The pass timings: with FX_PASS_TIMES set when the library is loaded, a frame is split into eight
// groups of passes, each timed by a GPU time-elapsed query, and every 30 frames their average
// milliseconds go to standard error. Meant for measurement only: the end of each frame waits for
// every result.
#pragma once

#include <string>

namespace quarn::diagnostics {

enum class PassSlot { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };
// Each slot's name in the timings line, in slot order.
inline constexpr const char* kPassSlotLabels[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
constexpr int kPassSlotCount = static_cast<int>(sizeof(kPassSlotLabels) / sizeof(kPassSlotLabels[0]));
static_assert(kPassSlotCount == static_cast<int>(PassSlot::Debris) + 1, "one label per slot");

// Start of a timed frame: finds the current context's queries, and leaves the frame untimed when
// the host is running a time-elapsed query of its own (said once on standard error).
void StartFrameTimings();
// Ends the query of the running slot and begins the one of `slot`.
void BeginPassSlot(PassSlot slot);
// Ends the running slot, collects the frame's results and prints every 30th frame.
void EndFrameTimings();

// GL de-initialisation of an instance: deletes the current context's timing queries (the next timed
// frame in that context makes them again).
void ReleaseFrameTimings();

bool PassTimesEnabled();

// "passes ms: stab … debris …\n" from the eight sums of 30 frames.
std::string FormatPassTimesLine(const double sumsMs[kPassSlotCount]);

// Test seams: switch the timings on or off regardless of the environment (the sums and the frame
// count start again), the number of GL contexts that hold a set of timing queries, the key that
// stands for the current context (null: the real one), and the slot being timed in the current
// frame (-1 when none).
void SetPassTimesEnabledForTesting(bool on);
int PassTimingContextCount();
void SetPassTimingContextKeyForTesting(const void* key);
int ActivePassSlotForTesting();

}  // namespace quarn::diagnostics
