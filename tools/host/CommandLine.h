// The command line's own messages in the tool's voice: a value that must be positive says so in plain words, and a
// mistyped command gets the nearest real one suggested, as control names do.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace host {

// For counts and rates: refuses 0 and below with "--fps must be greater than 0" (CLI11's own check prints its
// numeric range, whose upper end is a 300-digit number).
CLI::Validator GreaterThanZero();

// The line printed for a parse error, "quarn_host: <what> (see --help)"; an unknown option gets the command's
// nearest option suggested ("render has no option --out-vid; did you mean --out-video?").
std::string FailureMessage(const CLI::App& app, const CLI::Error& e);

// When the first argument names no command (and is no option), the one line that says so, with the nearest
// command suggested; "" otherwise.
std::string UnknownCommandMessage(const CLI::App& app, int argc, const char* const* argv);

}  // namespace host
