// Host parameters of the quick-start layer: a ranged float, an option list and a switch.
// Each control is at once a host parameter (its index is its place in the list) and a
// uniform of the same name in the effect's programs.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace ffglqs {

class Param {
public:
    virtual ~Param() = default;

    const std::string& GetName() const { return name; }
    const std::string& GetDisplayName() const { return displayName; }
    void SetDisplayName(std::string text) { displayName = std::move(text); }
    uint32_t GetType() const { return type; }
    float GetDefault() const { return defaultValue; }
    float GetValue() const { return value.load(std::memory_order_relaxed); }
    // The value as the effect reads it. A host may send any finite value and gets it back as sent, but a ranged
    // control is read within the range it advertises: that is what every formula it feeds was written for.
    float GetValueInRange() const {
        const float v = GetValue();
        return type == ffgl::FF_TYPE_STANDARD ? std::min(std::max(v, minValue), maxValue) : v;
    }
    float GetMin() const { return minValue; }
    float GetMax() const { return maxValue; }
    void SetRange(float min, float max) {
        minValue = min;
        maxValue = max;
    }

    // Stores a host value; an option keeps only values that select one of its labels.
    virtual void SetValue(float newValue) { value.store(newValue, std::memory_order_relaxed); }

    // Option labels; empty for the other kinds.
    virtual const std::vector<std::string>& GetLabels() const;

protected:
    Param(std::string name, uint32_t type, float defaultValue);

    std::string name;
    std::string displayName;
    uint32_t type;
    float defaultValue;
    // Written by the render thread, read by a host's interface thread for display texts: atomic so neither
    // waits and neither reads a torn value. Nothing else is published through it, so relaxed order suffices.
    std::atomic<float> value;
    float minValue = 0.0f;
    float maxValue = 1.0f;
};

class ParamRange : public Param {
public:
    static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, float min, float max);
    ParamRange(std::string name, float defaultValue, float min, float max);
};

class ParamOption : public Param {
public:
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels, int defaultIndex = 0);
    ParamOption(std::string name, std::vector<std::string> labels, int defaultIndex);

    void SetValue(float newValue) override;
    const std::vector<std::string>& GetLabels() const override { return labels; }
    // Index of the selected label, as shader code reads it: integer part of value + 0.5.
    int GetIndex() const { return static_cast<int>(GetValue() + 0.5f); }

private:
    std::vector<std::string> labels;
};

class ParamBool : public Param {
public:
    static std::shared_ptr<ParamBool> Create(std::string name, bool defaultValue);
    ParamBool(std::string name, bool defaultValue);
};

static_assert(std::atomic<float>::is_always_lock_free, "a control value is read and written without a lock");

// Name with every underscore turned into a blank.
std::string DisplayNameOf(const std::string& name);

}  // namespace ffglqs
