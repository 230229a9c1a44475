// Control values kept in a small JSON file, so a look tuned in the live view renders offline unchanged:
// one object, each control by its own name, options by label, switches as true/false, numbers as sent.
//   {"Palette": "Cyan", "Cell_Size": 12, "Person_Only": false}
#pragma once

#include <string>
#include <vector>

#include "PluginHost.h"

namespace host {

// The file as "Name=Value" settings in file order, ready for ResolveControl (a --set given after them wins).
bool ReadPreset(const std::string& path, std::vector<std::string>& sets, std::string& error);

// Every control that carries a value (not events, texts or files), `values` indexed like d.parameters.
std::string FormatPreset(const PluginDescription& d, const std::vector<float>& values);

// Whether a control of this kind holds a number a preset keeps and a host sends every frame.
bool IsValueControl(const ParameterInfo& p);

}  // namespace host
