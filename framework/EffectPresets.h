// Names for the three choices an effect makes when it calls FinishEffect(source, make3D, autoMaterial,
// scopePreset), so a constructor reads as what it picks rather than as bare numbers.
#pragma once

namespace quarn {

// make3D: whether the effect gets the "Studio_3D" relighting control and the main program compiled with it.
constexpr bool kWithStudio3D = true;
constexpr bool kWithoutStudio3D = false;

// autoMaterial: the row of the debris material table that Material "Auto" takes; the rows are the Material
// labels after "None" and "Auto", in the same order.
namespace auto_material {
constexpr int kFragment = 0;
constexpr int kSolid = 1;
constexpr int kLeafPaper = 2;
constexpr int kWater = 3;
constexpr int kViscous = 4;
constexpr int kGasFire = 5;
constexpr int kLight = 6;
constexpr int kSparks = 7;
constexpr int kSandDust = 8;
constexpr int kDigital = 9;
}  // namespace auto_material

// scopePreset: the defaults of "Scope" and "Mask_Source".
namespace scope_preset {
constexpr int kPersonAlpha = 0;     // "Person", "Alpha (QuarnAlpha)" (any value but the two below)
constexpr int kPersonLumaKey = 1;   // "Person", "Luma Key"
constexpr int kFullFrameAlpha = 2;  // "Full Frame", "Alpha (QuarnAlpha)"
}  // namespace scope_preset

}  // namespace quarn
