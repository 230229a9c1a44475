// Text helpers that print the same on Linux and on Windows (no printf float formatting, which differs between
// C runtimes), so the two builds' outputs can be compared byte for byte.
#pragma once

#include <string>
#include <vector>

namespace host {

// Shortest text that reads back as the same float ("0.12", "14", "1e-05").
std::string FormatFloat(float value);
std::string Quoted(const std::string& text);

bool ParseFloat(const std::string& text, float& value);
bool ParseInt(const std::string& text, int& value);
// "WxH".
bool ParseSize(const std::string& text, int& width, int& height);
// Comma-separated integers, exactly `count` of them.
bool ParseInts(const std::string& text, size_t count, std::vector<int>& values);

std::string Lower(std::string text);

}  // namespace host
