// Debris materials: one row of constants per material decides how pieces are born, move, collide,
// live and look. The "Material" control picks a row every frame; "Collide" and "Ground" scale or
// switch its collision values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/Program.h"

namespace quarn {

struct DebrisMaterial {
    const char* label;  // its entry in the "Material" control
    float mG;           // gravity in uv/s^2; 0 <= mG < 0.5 floats (each piece draws 0.02 .. 0.14), negative rises
    float mTau;         // drag time constant in seconds for a piece of middle size
    float mInherit;     // share of the body velocity taken at birth
    float mPop;         // outward pop speed at birth; also scales the depth launch
    float mSpin;        // spin and tilt launch speed
    float mFlutA;       // flutter amplitude in frame heights
    float mFlutW;       // flutter angular frequency per second of age; 0 disables flutter
    float mStretch;     // stretch of the drawn piece along its velocity
    float mExpand;      // growth of the drawn piece over its life
    float mTwinkle;     // flicker depth of the emissive shapes
    float mAdditive;    // glow share of the gas shape
    float mLife;        // life time in seconds (times the piece's factor 0.6 .. 1.4)
    float mSizeMin;     // size range: half-extent in frame heights
    float mSizeMax;
    float mSpawn;    // spawn rate factor
    float mDrip;     // above 0: still undersides drip
    float mQuant;    // above 0.5: pieces snap to a grid of their own size
    float mTurb;     // random turbulence of the velocity
    int32_t mShape;  // drawing shape 0 .. 8
    float mSizeBy;   // movement strength to size: > 0 towards mSizeMax, < 0 towards mSizeMin
    float mRest;     // restitution on body, floor and walls
    float mFric;     // friction along surfaces and on the floor
    float mCollide;  // collision strength, times the "Collide" control
};

constexpr int kDebrisMaterialCount = 10;
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The "Material" control's entries: "None", "Auto", then one per row, so row = option - 2.
constexpr int kDebrisNoneOption = 0;
constexpr int kDebrisAutoOption = 1;
constexpr int kDebrisFirstRowOption = 2;
std::vector<std::string> DebrisMaterialLabels();

// Material option index: the control's value as the nearest integer.
int DebrisMaterialIndex(float materialValue);

// True when a frame wants debris: a material other than "None" and an amount above 0.001.
bool DebrisWanted(float materialValue, float amount);

// Row of kDebrisMaterials for a Material value: "Auto" takes the effect's own row, every other
// entry its place after "None" and "Auto"; always 0 .. 9, whatever `autoMaterial` is.
int DebrisMaterialRow(float materialValue, int autoMaterial);

// Which debris program the material values are for.
enum class DebrisProgram { Simulation, Render };

// Sets the material uniforms `program` takes from `material`: for the simulation mG .. mFric, mCollide
// (the row's value times `collide`) and mFloor (= `ground`); for the render pass the look values and
// the integer mShape.
void SetMaterialUniforms(ffgl::ShaderProgram& program, DebrisProgram kind, const DebrisMaterial& material,
                         float collide, float ground);

}  // namespace quarn
