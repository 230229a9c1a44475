// Every pass of a frame, in one table: its name (for diagnostics and debug groups), the timing group
// it is measured in, and its place in the frame. The groups are the columns of the pass-timings line;
// the timings read their labels from here.
#pragma once

#include "diagnostics/PassTimings.h"

namespace quarn {

// The timing groups, in the order a frame reaches them.
enum class PassGroup { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };
inline constexpr const char* kPassGroupLabels[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
constexpr int kPassGroupCount = static_cast<int>(sizeof(kPassGroupLabels) / sizeof(kPassGroupLabels[0]));
static_assert(kPassGroupCount == static_cast<int>(PassGroup::Debris) + 1, "one label per group");
static_assert(kPassGroupCount <= diagnostics::kMaxPassGroups, "the timings hold every group");
inline constexpr diagnostics::PassGroups kPassGroups{kPassGroupLabels, kPassGroupCount};

// A pass as the frame knows it: a name for diagnostics and the timing group it is measured in.
struct PassName {
    const char* name;
    PassGroup group;
};

// In frame order. A pass drawn outside the order of its group (the debris preparation runs at the
// start of "main") is measured in the group running then.
inline constexpr PassName kPassTable[] = {
    {"full stabilisation", PassGroup::Stab},
    {"reveal history", PassGroup::Stab},
    {"mask field", PassGroup::Fields},
    {"horizontal blur", PassGroup::Fields},
    {"vertical blur", PassGroup::Fields},
    {"field stabilisation", PassGroup::Fields},
    {"motion field", PassGroup::Fields},
    {"physics spring", PassGroup::Fields},
    {"physics", PassGroup::Fields},
    {"inertia pre-filter", PassGroup::Fields},
    {"echo capture", PassGroup::Hist},
    {"pre-pass", PassGroup::Pre},
    {"state", PassGroup::State},
    // Preparation decides where the main pass draws, so it runs at the start of the "main" group.
    {"debris preparation", PassGroup::Main},
    {"inertia shift", PassGroup::Main},
    {"main cells", PassGroup::Main},
    {"main", PassGroup::Main},
    {"blit", PassGroup::Blit},
    {"debris simulation", PassGroup::Debris},
    {"debris atlas", PassGroup::Debris},
    {"debris tiles", PassGroup::Debris},
    {"debris empty squares", PassGroup::Debris},
    {"debris render", PassGroup::Debris},
    // The neutral input texture, cleared once at initialisation, outside any frame.
    {"neutral input", PassGroup::Stab},
};

namespace passes {
inline constexpr const PassName& kFullStab = kPassTable[0];
inline constexpr const PassName& kReveal = kPassTable[1];
inline constexpr const PassName& kMaskField = kPassTable[2];
inline constexpr const PassName& kBlurH = kPassTable[3];
inline constexpr const PassName& kBlurV = kPassTable[4];
inline constexpr const PassName& kFieldStab = kPassTable[5];
inline constexpr const PassName& kMotionField = kPassTable[6];
inline constexpr const PassName& kSpring = kPassTable[7];
inline constexpr const PassName& kPhysics = kPassTable[8];
inline constexpr const PassName& kInertia = kPassTable[9];
inline constexpr const PassName& kHistory = kPassTable[10];
inline constexpr const PassName& kPre = kPassTable[11];
inline constexpr const PassName& kState = kPassTable[12];
inline constexpr const PassName& kDebrisPreparation = kPassTable[13];
inline constexpr const PassName& kShift = kPassTable[14];
inline constexpr const PassName& kCells = kPassTable[15];
inline constexpr const PassName& kMain = kPassTable[16];
inline constexpr const PassName& kBlit = kPassTable[17];
inline constexpr const PassName& kDebrisSimulation = kPassTable[18];
inline constexpr const PassName& kDebrisAtlas = kPassTable[19];
inline constexpr const PassName& kDebrisTiles = kPassTable[20];
inline constexpr const PassName& kDebrisEmpty = kPassTable[21];
inline constexpr const PassName& kDebrisRender = kPassTable[22];
inline constexpr const PassName& kNeutralInput = kPassTable[23];
}  // namespace passes

}  // namespace quarn
