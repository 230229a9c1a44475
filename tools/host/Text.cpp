/*
 * Prints floats and quoted strings and reads numbers, sizes and lists back, where ParseSize and
 * ParseInts cut the text up and leave each piece to ParseInt, whose refusal fails the whole text.
 */
#include "Text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace host {

std::string FormatFloat(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // to_chars ignores the locale and writes no terminating NUL, so the string has to end at
    // result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool ParseFloat(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0') return false;
    value = static_cast<float>(parsed);
    return true;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // strtol clamps an overflowing number to an end of long, which lies beyond a billion even
    // where long has 32 bits, so the range test refuses it too.
    if (*end != '\0' || parsed < -1000000000L || parsed > 1000000000L) return false;
    value = static_cast<int>(parsed);
    return true;
}

// A refusal can come after the outputs are written: "640x0" sets both and returns false.
bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    return x != std::string::npos && ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height) &&
           width > 0 && height > 0;
}

bool ParseInts(const std::string& text, size_t count, std::vector<int>& values) {
    values.clear();
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        int v = 0;
        // "1,,2" and a trailing comma fail here on an empty piece.
        if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v)) {
            return false;
        }
        values.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values.size() == count;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace host
