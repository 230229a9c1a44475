/*
 * Builds the three kinds of control on one base that holds the value as a float, whatever the
 * kind. The factories return shared pointers, and only the option list checks what SetValue
 * stores.
 */
#include "ffgl/Params.h"

#include <cmath>

namespace ffglqs {

// The display name copies the member, not the moved-from argument, which works because name is
// declared first.
Param::Param(std::string name_, uint32_t type_, float defaultValue_)
    : name(std::move(name_)), displayName(name), type(type_), defaultValue(defaultValue_), value(defaultValue_) {}

const std::vector<std::string>& Param::GetLabels() const {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<std::string> none;
    return none;
}

ParamRange::ParamRange(std::string name_, float defaultValue_, float min, float max)
    : Param(std::move(name_), ffgl::FF_TYPE_STANDARD, defaultValue_) {
    // Replaces the base's 0 to 1 range; the default is not clamped to it.
    SetRange(min, max);
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue, float min, float max) {
    return std::make_shared<ParamRange>(std::move(name), defaultValue, min, max);
}

// The default index bypasses the check in SetValue, so it must already select a label.
ParamOption::ParamOption(std::string name_, std::vector<std::string> labels_, int defaultIndex)
    : Param(std::move(name_), ffgl::FF_TYPE_OPTION, static_cast<float>(defaultIndex)), labels(std::move(labels_)) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels, int defaultIndex) {
    return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
}

void ParamOption::SetValue(float newValue) {
    // The whole-number part selects the label; anything outside the list selects the first.
    const float whole = std::trunc(newValue);
    // With three labels, 1.25 is kept with its fraction, while 3 and -1 become 0; an empty list
    // accepts nothing.
    const bool valid = std::isfinite(newValue) && whole >= 0.0f && whole < static_cast<float>(labels.size());
    value.store(valid ? newValue : 0.0f, std::memory_order_relaxed);
}

ParamBool::ParamBool(std::string name_, bool defaultValue_)
    : Param(std::move(name_), ffgl::FF_TYPE_BOOLEAN, defaultValue_ ? 1.0f : 0.0f) {}

std::shared_ptr<ParamBool> ParamBool::Create(std::string name, bool defaultValue) {
    return std::make_shared<ParamBool>(std::move(name), defaultValue);
}

std::string DisplayNameOf(const std::string& name) {
    std::string text = name;
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

}  // namespace ffglqs
