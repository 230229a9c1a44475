// The framework's controls as data. Each is one row, declared by the component that reads it: name, kind,
// range, default, labels, and where its value goes in the frame's snapshot, with the fallback the document
// gives a reader where the effect has no such control (the default, unless the row says otherwise). The same
// rows add the controls to the host's list and fill the snapshot, read once at the start of each frame; the
// components get their inputs from the snapshot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ffgl/Quickstart.h"

namespace quarn {

// Every control value the framework reads in a frame.
struct FrameSettings {
    float motionMode = 0.0f, motion = 0.0f, motionSens = 0.0f, motionDecay = 0.0f;
    float studio3D = 0.0f, volume3D = 0.0f;
    float debris = 0.0f, collide = 0.0f, ground = 0.0f, material = 0.0f;
    float edgeSmooth = 0.0f, inertia = 0.0f, scope = 0.0f, maskSource = 0.0f, lumaKey = 0.0f;
    float renderScale = 0.0f;
    float delay = 0.0f;
    bool hasRenderScale = false;
    bool hasDelay = false;
};

enum class ControlKind {
    Range,
    Option,
    Bool,
    EffectOwn,  // a control of the effect's own that the framework reads where the effect has it; adds nothing
};

struct ControlRow {
    const char* name;
    ControlKind kind;
    float defaultValue;  // an option's: the label index
    float min = 0.0f, max = 1.0f;
    std::vector<std::string> labels;
    float FrameSettings::*value = nullptr;
    std::optional<float> fallback;           // where the effect has no such control; none: the default
    bool FrameSettings::*present = nullptr;  // set where the effect has the control
};
using ControlRows = std::vector<ControlRow>;

// Rows as the components write them.
inline ControlRow RangeControl(const char* name, float defaultValue, float min, float max,
                               float FrameSettings::*value) {
    return ControlRow{name, ControlKind::Range, defaultValue, min, max, {}, value, std::nullopt, nullptr};
}
inline ControlRow OptionControl(const char* name, std::vector<std::string> labels, int defaultIndex,
                                float FrameSettings::*value) {
    return ControlRow{name,
                      ControlKind::Option,
                      static_cast<float>(defaultIndex),
                      0.0f,
                      1.0f,
                      std::move(labels),
                      value,
                      std::nullopt,
                      nullptr};
}
// An effect's own control; `fallback` where the effect has none.
inline ControlRow EffectControl(const char* name, float fallback, float FrameSettings::*value) {
    return ControlRow{name, ControlKind::EffectOwn, fallback, 0.0f, 1.0f, {}, value, std::nullopt, nullptr};
}
// Where the document gives a reader of an absent control another value than the default.
inline ControlRow WithFallback(ControlRow row, float fallback) {
    row.fallback = fallback;
    return row;
}
// Where a reader needs to know whether the effect has the control at all.
inline ControlRow WithPresence(ControlRow row, bool FrameSettings::*present) {
    row.present = present;
    return row;
}

// The rows of a frame, bound to the controls of one effect object.
class ControlTable {
public:
    // Appends each row's control to `plugin`'s list, in order (with `add` false, or for an effect's own control,
    // only the row is kept: the value is read from a control of that name if the effect has one).
    void Declare(ffglqs::Plugin& plugin, const ControlRows& rows, bool add = true);
    // Finds each row's control in the finished list, by name, once.
    void Bind(const ffglqs::Plugin& plugin);
    // The snapshot of this frame.
    FrameSettings Read() const;

private:
    struct Bound {
        ControlRow row;
        const ffglqs::Param* param = nullptr;
    };
    std::vector<Bound> rows;
};

}  // namespace quarn
