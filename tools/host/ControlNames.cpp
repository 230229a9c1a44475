/*
 * Turns typed control names and values into a parameter index and a float, and finds likely
 * corrections for typing slips. ResolveControl finds the parameter first, then hands the text to
 * one of three readers chosen by the parameter's type. Typed names and labels are compared after
 * NormaliseControlName, and suggestions rest on EditDistance through NearestName. A reader that
 * returns false has set the error, while a value the control does not advertise is kept as typed
 * and adds a warning.
 */
#include "ControlNames.h"

#include <algorithm>
#include <cctype>

#include "Text.h"

namespace host {

namespace {

// The first parameter whose normalised name matches wins. The returned pointer refers into `d`, so
// it is valid only while that description stays unchanged; null comes with the error set.
const ParameterInfo* FindControl(const PluginDescription& d, const std::string& name, std::string& error) {
    const std::string wanted = NormaliseControlName(name);
    std::vector<std::string> names;
    for (const ParameterInfo& p : d.parameters) {
        if (NormaliseControlName(p.name) == wanted) return &p;
        names.push_back(p.name);
    }
    error = "no control named " + Quoted(name);
    const std::string nearest = NearestName(names, name);
    error += nearest.empty() ? " (quarn_host info lists them)" : "; did you mean " + Quoted(nearest) + "?";
    return nullptr;
}

std::string LabelList(const ParameterInfo& p) {
    std::string list;
    for (const std::string& label : p.elementNames) list += (list.empty() ? "" : ", ") + label;
    return list;
}

// The one label that has `typed` as one of its words ("Fire" in "Gas Fire"), else "".
std::string LabelWithWord(const ParameterInfo& p, const std::string& typed) {
    const std::string wanted = NormaliseControlName(typed);
    std::string found;
    for (const std::string& label : p.elementNames) {
        // Underscores at both ends make the search match whole words: "_gas_fire_" contains
        // "_fire_" but not "_fir_".
        const std::string words = "_" + NormaliseControlName(label) + "_";
        if (wanted.empty() || words.find("_" + wanted + "_") == std::string::npos) continue;
        // A second label with the same word makes the choice ambiguous, so none is suggested.
        if (!found.empty()) return "";
        found = label;
    }
    return found;
}

// Labels as a person types them: the whole label in any case, its index, or the start of one label ("Alpha" for
// "Alpha (QuarnAlpha)", "spa" for "Sparks"). A start shared by several labels is refused with them listed, since
// guessing would set a control the user did not mean.
bool ReadOption(const ParameterInfo& p, const std::string& text, float& value, std::vector<std::string>& warnings,
                std::string& error) {
    const std::string wanted = NormaliseControlName(text);
    std::vector<size_t> starts;
    for (size_t e = 0; e < p.elementNames.size(); ++e) {
        const std::string label = NormaliseControlName(p.elementNames[e]);
        // A full match returns at once, so a label that is also the start of a longer one can
        // still be chosen.
        if (label == wanted) return value = p.elementValues[e], true;
        if (!wanted.empty() && label.compare(0, wanted.size(), wanted) == 0) starts.push_back(e);
    }
    int index = 0;
    const bool isIndex = ParseInt(text, index);
    // An index in range goes before a label start: "1" selects the second option even if some
    // label starts with "10".
    if (isIndex && index >= 0 && static_cast<size_t>(index) < p.elementNames.size())
        return value = p.elementValues[static_cast<size_t>(index)], true;
    if (starts.size() == 1) return value = p.elementValues[starts.front()], true;
    if (starts.size() > 1) {
        std::string candidates;
        for (size_t e : starts) candidates += (candidates.empty() ? "" : ", ") + p.elementNames[e];
        error = p.name + " has several options starting " + Quoted(text) + ": " + candidates;
        return false;
    }
    if (!isIndex) {
        std::string nearest = NearestName(p.elementNames, text);
        if (nearest.empty()) nearest = LabelWithWord(p, text);
        error = p.name + " has no option " + Quoted(text) +
                (nearest.empty() ? " (options: " + LabelList(p) + ")" : "; did you mean " + nearest + "?");
        return false;
    }
    // Only an index outside the list that starts no label gets here, and it is passed on
    // unclamped: 7 for four options becomes 7.0 with a warning naming 0 to 3.
    value = static_cast<float>(index);
    warnings.push_back(p.name + " " + text + " is not one of its options 0 to " +
                       std::to_string(p.elementNames.size() - 1));
    return true;
}

bool ReadSwitch(const ParameterInfo& p, const std::string& text, float& value, std::vector<std::string>& warnings,
                std::string& error) {
    const std::string t = Lower(text);
    if (t == "on" || t == "true" || t == "yes") return value = 1.0f, true;
    if (t == "off" || t == "false" || t == "no") return value = 0.0f, true;
    if (!ParseFloat(text, value)) {
        error = "cannot read " + Quoted(text) + " as a value of " + p.name + " (use on or off)";
        return false;
    }
    if (value != 0.0f && value != 1.0f) warnings.push_back(p.name + " " + text + " is neither off (0) nor on (1)");
    return true;
}

bool ReadNumber(const ParameterInfo& p, const std::string& text, float& value, std::vector<std::string>& warnings,
                std::string& error) {
    if (!ParseFloat(text, value)) {
        error = "cannot read " + Quoted(text) + " as a value of " + p.name;
        return false;
    }
    // Both ends of the range are allowed, and a value outside it is warned about but not clamped.
    if (p.hasRange && (value < p.rangeMin || value > p.rangeMax)) {
        warnings.push_back(p.name + " " + text + " is outside its range " + FormatFloat(p.rangeMin) + " to " +
                           FormatFloat(p.rangeMax));
    }
    return true;
}

// The parameter of that name, or null.
const ParameterInfo* Named(const PluginDescription& d, const char* name) {
    for (const ParameterInfo& p : d.parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// The label an option control's value selects ("" when none does).
std::string LabelOf(const ParameterInfo& p, float value) {
    // The value must be exactly equal, and the shorter of the two lists bounds the search.
    for (size_t e = 0; e < p.elementValues.size() && e < p.elementNames.size(); ++e)
        if (p.elementValues[e] == value) return p.elementNames[e];
    return "";
}

}  // namespace

std::string SilentControlsNote(const PluginDescription& d, const std::vector<float>& values) {
    const ParameterInfo* debris = Named(d, "Debris");
    const ParameterInfo* material = Named(d, "Material");
    const ParameterInfo* scope = Named(d, "Scope");
    if (!debris || !material || !scope) return "";
    const auto value = [&values](const ParameterInfo* p) { return p->index < values.size() ? values[p->index] : 0.0f; };
    const bool shedding = value(debris) > 0.001f && LabelOf(*material, value(material)) != "None";
    // With Debris 0.5, a Material other than None and Scope 0 the note is built; a Scope of 0.5 or
    // more ends here.
    if (!shedding || value(scope) >= 0.5f) return "";
    const std::string label = LabelOf(*scope, value(scope));
    return "Debris sheds pieces only with Scope Person: with Scope " +
           (label.empty() ? FormatFloat(value(scope)) : Quoted(label)) +
           " the whole frame is the person and has no outline to break off (--set Scope=Person)";
}

std::string NormaliseControlName(const std::string& name) {
    std::string out;
    // Each separator becomes one underscore and runs are not merged, so the result is as long as
    // the input. The cast to unsigned char is needed because tolower is undefined for most
    // negative values.
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_')
            out += '_';
        else
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string NearestName(const std::vector<std::string>& names, const std::string& typed) {
    const std::string wanted = NormaliseControlName(typed);
    if (wanted.empty()) return "";
    std::string nearest;
    size_t nearestDistance = std::string::npos;
    for (const std::string& name : names) {
        const std::string candidate = NormaliseControlName(name);
        // A long label is usually typed by its start ("Alpah" for "Alpha (QuarnAlpha)"): compare that too.
        const size_t distance =
            std::min(EditDistance(candidate, wanted), EditDistance(candidate.substr(0, wanted.size()), wanted));
        // Strictly smaller, so the earliest name wins a tie.
        if (distance < nearestDistance) nearest = name, nearestDistance = distance;
    }
    // Close enough to be a typing slip: at most two edits, and fewer than a third of the name.
    const bool close = nearestDistance <= 2 && nearestDistance * 3 <= wanted.size();
    // One edit needs at least three typed characters, two edits at least six. With no names the
    // distance is still npos, which fails the first test before the multiplication is reached.
    return close ? nearest : std::string();
}

size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is kept: after step i, row[j] is the cost of turning the first
    // i characters of `a` into the first j of `b`. For "ab" and "b" the row goes from 0 1 to 1 1
    // to 2 1, so the result is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, since the next column needs it as
            // its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool ResolveControl(const PluginDescription& d, const std::string& name, const std::string& text,
                    ControlSetting& setting, std::vector<std::string>& warnings, std::string& error) {
    const ParameterInfo* p = FindControl(d, name, error);
    if (!p) return false;
    // Index and name are filled before the value is read, so they are set even when the reader
    // fails.
    setting.index = p->index;
    setting.name = p->name;
    if (p->type == hostabi::FF_TYPE_OPTION) return ReadOption(*p, text, setting.value, warnings, error);
    if (p->type == hostabi::FF_TYPE_BOOLEAN) return ReadSwitch(*p, text, setting.value, warnings, error);
    return ReadNumber(*p, text, setting.value, warnings, error);
}

}  // namespace host
