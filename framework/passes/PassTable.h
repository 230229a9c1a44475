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
    {"reveal changes", PassGroup::Stab},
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
    // Drawn right before the main pass, in its group.
    {"studio noise", PassGroup::Main},
};

namespace passes {
// A pass of the table by its name, found while compiling: a name the table lacks does not build.
constexpr bool SameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}
constexpr const PassName& Named(const char* name) {
    for (const PassName& pass : kPassTable) {
        if (SameName(pass.name, name)) return pass;
    }
    throw "no pass of that name in the table";
}

inline constexpr const PassName& kFullStab = Named("full stabilisation");
inline constexpr const PassName& kRevealChanges = Named("reveal changes");
inline constexpr const PassName& kReveal = Named("reveal history");
inline constexpr const PassName& kMaskField = Named("mask field");
inline constexpr const PassName& kBlurH = Named("horizontal blur");
inline constexpr const PassName& kBlurV = Named("vertical blur");
inline constexpr const PassName& kFieldStab = Named("field stabilisation");
inline constexpr const PassName& kMotionField = Named("motion field");
inline constexpr const PassName& kSpring = Named("physics spring");
inline constexpr const PassName& kPhysics = Named("physics");
inline constexpr const PassName& kInertia = Named("inertia pre-filter");
inline constexpr const PassName& kHistory = Named("echo capture");
inline constexpr const PassName& kPre = Named("pre-pass");
inline constexpr const PassName& kState = Named("state");
inline constexpr const PassName& kDebrisPreparation = Named("debris preparation");
inline constexpr const PassName& kShift = Named("inertia shift");
inline constexpr const PassName& kCells = Named("main cells");
inline constexpr const PassName& kMain = Named("main");
inline constexpr const PassName& kBlit = Named("blit");
inline constexpr const PassName& kDebrisSimulation = Named("debris simulation");
inline constexpr const PassName& kDebrisAtlas = Named("debris atlas");
inline constexpr const PassName& kDebrisTiles = Named("debris tiles");
inline constexpr const PassName& kDebrisEmpty = Named("debris empty squares");
inline constexpr const PassName& kDebrisRender = Named("debris render");
inline constexpr const PassName& kNeutralInput = Named("neutral input");
inline constexpr const PassName& kStudioNoise = Named("studio noise");
}  // namespace passes

}  // namespace quarn
