/*
 * Converts between preset text, one flat JSON-style object, and control settings. Reading yields
 * "name=value" strings in file order without checking the names against a plugin; writing pairs a
 * description's parameters with an array of values. The reader moves a single position forward
 * through the text and stops at the first error, which it reports with a line number.
 */
#include "Preset.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "Text.h"

namespace host {

namespace {

// Reads the one flat object a preset is; values are strings, numbers, true or false.
class PresetReader {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit PresetReader(const std::string& text) : text_(text) {}

    // Pairs are appended as they are read: duplicates are kept, and those before an error remain
    // in `sets`. A trailing comma, as in {"a": 1,}, fails because a name must follow it.
    bool Read(std::vector<std::string>& sets, std::string& error) {
        if (!Expect('{')) return Fail("expected an object", error);
        if (Peek() == '}') return ++at_, End(error);
        for (;;) {
            std::string name, value;
            if (Peek() != '"' || !ReadString(name)) return Fail("expected a control name", error);
            if (!Expect(':')) return Fail("expected ':' after \"" + name + "\"", error);
            if (!ReadValue(value)) return Fail("expected a string, number, true or false for " + name, error);
            sets.push_back(name + "=" + value);
            if (Expect(',')) continue;
            if (Expect('}')) return End(error);
            return Fail("expected ',' or '}'", error);
        }
    }

private:
    // Moves past whitespace for good, so `at_` then stands on the returned character. The cast is
    // needed because isspace is undefined for negative char values.
    char Peek() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    bool Expect(char c) { return Peek() == c ? (++at_, true) : false; }

    // Expects `at_` on the opening quote, which the loop's first step skips, and leaves it behind
    // the closing one.
    bool ReadString(std::string& out) {
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') return ++at_, true;
            if (c == '\\') {
                if (++at_ >= text_.size()) return false;
                c = text_[at_];
                if (c != '"' && c != '\\' && c != '/') return false;  // labels need no other escapes
            }
            out += c;
        }
        return false;
    }

    bool ReadValue(std::string& out) {
        const char c = Peek();
        if (c == '"') return ReadString(out);
        const size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
                                      text_[at_] == '+' || text_[at_] == '.')) {
            ++at_;
        }
        out = text_.substr(start, at_ - start);
        if (out == "true") return out = "on", true;
        if (out == "false") return out = "off", true;
        // Parsed only as a check; `out` keeps the number as spelled in the file.
        float number = 0.0f;
        return ParseFloat(out, number);
    }

    bool End(std::string& error) { return Peek() == '\0' ? true : Fail("text after the object", error); }

    bool Fail(const std::string& what, std::string& error) {
        size_t line = 1;
        for (size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n';
        error = what + " at line " + std::to_string(line);
        return false;
    }

    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

bool IsValueControl(const ParameterInfo& p) {
    return p.type != hostabi::FF_TYPE_EVENT && p.type != hostabi::FF_TYPE_TEXT && p.type != hostabi::FF_TYPE_FILE &&
           p.type != hostabi::FF_TYPE_BUFFER;
}

bool ReadPreset(const std::string& path, std::vector<std::string>& sets, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read preset " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string contents = text.str();
    if (!PresetReader(contents).Read(sets, error)) {
        error = "preset " + path + ": " + error;
        return false;
    }
    return true;
}

std::string FormatPreset(const PluginDescription& d, const std::vector<float>& values) {
    std::string out = "{";
    bool first = true;
    // values[i] belongs to parameters[i]; the shorter list sets the end.
    for (size_t i = 0; i < d.parameters.size() && i < values.size(); ++i) {
        const ParameterInfo& p = d.parameters[i];
        if (!IsValueControl(p)) continue;
        std::string value = FormatFloat(values[i]);
        // Only exact 0 and 1 become words; a boolean at 0.5 is written as a number.
        if (p.type == hostabi::FF_TYPE_BOOLEAN && (values[i] == 0.0f || values[i] == 1.0f)) {
            value = values[i] != 0.0f ? "true" : "false";
        } else if (p.type == hostabi::FF_TYPE_OPTION) {
            for (size_t e = 0; e < p.elementValues.size() && e < p.elementNames.size(); ++e) {
                // The label replaces the number only on an exact match, otherwise the number
                // stays.
                if (p.elementValues[e] == values[i]) value = Quoted(p.elementNames[e]);
            }
        }
        out += std::string(first ? "\n  " : ",\n  ") + Quoted(p.name) + ": " + value;
        first = false;
    }
    return out + "\n}\n";
}

}  // namespace host
