// Turns a user's "Name=Value" into a parameter index and value the way a person reads the controls: names in
// any letter case and with blanks as the display names show them, option labels (or a unique start of one) or
// indices, on/off for switches; a mistyped name or label gets the nearest real one suggested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginHost.h"

namespace host {

struct ControlSetting {
    uint32_t index = 0;
    float value = 0.0f;
    std::string name;  // the control's own name, for messages
};

// `error` names what is wrong in one line; `warnings` gets a line for a value the control does not advertise
// (it is still sent: a host may send it too).
bool ResolveControl(const PluginDescription& d, const std::string& name, const std::string& text,
                    ControlSetting& setting, std::vector<std::string>& warnings, std::string& error);

// "Cell Size", "cell_size" and "CELL-SIZE" all read as "cell_size".
std::string NormaliseControlName(const std::string& name);

// The one of `names` that `typed` is most likely a slip of (compared as NormaliseControlName reads both), or ""
// when none is close enough to suggest.
std::string NearestName(const std::vector<std::string>& names, const std::string& typed);

// The one warning line for controls that are set yet can show nothing, given every control's value by parameter
// index: debris with Scope "Full Frame" (the whole frame is the person, so no outline sheds pieces). "" when the
// values have no such combination, or the plugin has no such controls.
std::string SilentControlsNote(const PluginDescription& d, const std::vector<float>& values);

// Edit distance (insertions, deletions, substitutions), for suggestions.
size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace host
