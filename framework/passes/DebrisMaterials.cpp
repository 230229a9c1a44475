/*
 * Keeps the table of constants for each debris material, picks a row from the value of the
 * Material control, and uploads that row to a shader program. The control value is rounded to an
 * option index, the index becomes a row, and the fields of that row are sent as uniforms. Names
 * and values are paired by position alone, so a new uniform needs its name and its value at the
 * same place in both lists.
 */
#include "framework/passes/DebrisMaterials.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quarn {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
    //  label          mG    mTau mInherit mPop mSpin mFlutA mFlutW mStretch mExpand mTwinkle mAdditive mLife mSizeMin mSizeMax mSpawn mDrip mQuant mTurb mShape mSizeBy mRest mFric mCollide
    {"Fragment",   0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.0f},
    {"Solid",      4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.0f},
    {"Leaf Paper", 4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.0f},
    {"Water",      4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},
    {"Viscous",    4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},
    {"Gas Fire",   -0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.0f},
    {"Light",      0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.0f},
    {"Sparks",     2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},
    {"Sand Dust",  4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.0f},
    {"Digital",    3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.0f},
};
// clang-format on

std::vector<std::string> DebrisMaterialLabels() {
    // The first two labels have no row of their own, which is why kDebrisFirstRowOption is 2;
    // adding another entry here means raising that constant.
    std::vector<std::string> labels = {"None", "Auto"};
    for (const DebrisMaterial& row : kDebrisMaterials) labels.push_back(row.label);
    return labels;
}

int DebrisMaterialIndex(float materialValue) {
    // Options keep their value within the label list; a value that is not a number counts as "None".
    if (!std::isfinite(materialValue)) return 0;
    // The clamp comes first because lround has no defined result for a value too large for long.
    // Halves round away from zero, so 2.4 gives 2 and 2.5 gives 3.
    return static_cast<int>(std::lround(std::clamp(materialValue, -1.0e6f, 1.0e6f)));
}

bool DebrisWanted(float materialValue, float amount) {
    // An amount that is not a number fails the comparison and so counts as no debris.
    return DebrisMaterialIndex(materialValue) != kDebrisNoneOption && amount > 0.001f;
}

int DebrisMaterialRow(float materialValue, int autoMaterial) {
    const int index = DebrisMaterialIndex(materialValue);
    // Option 5 is row 3, "Water". Options below 2 fall through to autoMaterial, "None" included.
    const int row = index >= kDebrisFirstRowOption ? index - kDebrisFirstRowOption : autoMaterial;
    // Keeps the table access in bounds: option 12 would be row 10 and becomes 9, and an
    // autoMaterial of -1 becomes 0.
    return std::clamp(row, 0, kDebrisMaterialCount - 1);
}

namespace {
// Same order as the values in the simulation branch of SetMaterialUniforms. mFloor comes last and
// has no field in the table, as it carries the ground argument.
constexpr const char* kSimulationNames[] = {"mG",       "mTau",     "mInherit", "mPop",  "mSpin", "mLife",
                                            "mSizeMin", "mSizeMax", "mSpawn",   "mDrip", "mTurb", "mSizeBy",
                                            "mRest",    "mFric",    "mCollide", "mFloor"};
// mShape stays last: it is an integer and is set on its own after the floats.
constexpr const char* kRenderNames[] = {"mLife",  "mStretch", "mExpand", "mTwinkle", "mAdditive",
                                        "mQuant", "mFlutA",   "mFlutW",  "mShape"};
const ffgl::UniformTable kSimulationTable(kSimulationNames);
const ffgl::UniformTable kRenderTable(kRenderNames);
}  // namespace

void SetMaterialUniforms(ffgl::ShaderProgram& program, DebrisProgram kind, const DebrisMaterial& m, float collide,
                         float ground) {
    // Only this branch uses collide and ground; the render branch ignores both.
    if (kind == DebrisProgram::Simulation) {
        const float values[] = {
            m.mG,     m.mTau,  m.mInherit, m.mPop,    m.mSpin, m.mLife, m.mSizeMin,           m.mSizeMax,
            m.mSpawn, m.mDrip, m.mTurb,    m.mSizeBy, m.mRest, m.mFric, collide * m.mCollide, ground};
        // Catches a missing or extra entry, but not two entries that have swapped places.
        static_assert(std::size(values) == std::size(kSimulationNames));
        const ffgl::Uniforms u = program.Resolve(kSimulationTable);
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i) u.Set(i, values[i]);
        return;
    }
    const float values[] = {m.mLife, m.mStretch, m.mExpand, m.mTwinkle, m.mAdditive, m.mQuant, m.mFlutA, m.mFlutW};
    static_assert(std::size(values) + 1 == std::size(kRenderNames));
    const ffgl::Uniforms u = program.Resolve(kRenderTable);
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) u.Set(i, values[i]);
    // The index after the last float, 8 here, is the place of mShape in kRenderNames.
    u.Set(static_cast<int>(std::size(values)), m.mShape);
}

}  // namespace quarn
