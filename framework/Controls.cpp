/*
 * Turns declared rows into host parameters and, each frame, into a settings snapshot. Declare
 * stores rows without a parameter, Bind looks the parameters up by name, and Read copies their
 * values through the rows' member pointers. Bind must follow the last Declare, since an unbound
 * row reads as an absent control.
 */
#include "framework/Controls.h"

namespace quarn {

void ControlTable::Declare(ffglqs::Plugin& plugin, const ControlRows& declared, bool add) {
    for (const ControlRow& row : declared) {
        rows.push_back(Bound{row, nullptr});
        if (!add) continue;
        switch (row.kind) {
            case ControlKind::Range:
                plugin.AddParam(ffglqs::ParamRange::Create(row.name, row.defaultValue, row.min, row.max));
                break;
            case ControlKind::Option:
                plugin.AddParam(ffglqs::ParamOption::Create(row.name, row.labels, static_cast<int>(row.defaultValue)));
                break;
            case ControlKind::Bool:
                plugin.AddParam(ffglqs::ParamBool::Create(row.name, row.defaultValue != 0.0f));
                break;
            case ControlKind::EffectOwn:
                break;
        }
    }
}

void ControlTable::Bind(const ffglqs::Plugin& plugin) {
    for (Bound& bound : rows) bound.param = plugin.GetParam(bound.row.name);
}

FrameSettings ControlTable::Read() const {
    FrameSettings settings;
    for (const Bound& bound : rows) {
        const ControlRow& row = bound.row;
        // A row with a null member pointer writes no value, so the snapshot field keeps what it
        // had.
        if (row.value)
            settings.*row.value =
                bound.param ? bound.param->GetValueInRange() : row.fallback.value_or(row.defaultValue);
        if (row.present) settings.*row.present = bound.param != nullptr;
    }
    return settings;
}

}  // namespace quarn
