/*
 * Words the messages for a command line that fails to parse. The check built here refuses a value
 * with a fixed text, which the failure path later recognises at the end of the parser's message
 * and joins into one sentence. Leftover arguments are compared with the long options of the
 * command in use, and a first argument that names no command with the registered commands, both
 * through NearestName. The builders for unknown options and commands return an empty string when
 * they have nothing to report.
 */
#include "CommandLine.h"

#include "ControlNames.h"
#include "Text.h"

namespace host {

namespace {

constexpr const char* kNotPositive = "must be greater than 0";

}  // namespace

CLI::Validator GreaterThanZero() {
    // CLI11 takes an empty string as a pass, so text that does not read as a number gets the same
    // refusal as 0 or -5.
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            const bool read = CLI::detail::lexical_cast(text, value);
            return read && value > 0.0 ? std::string() : std::string(kNotPositive);
        },
        "> 0", "greater than zero");
}

namespace {

// Words people reach for that name a control rather than an option of ours.
const std::pair<const char*, const char*> kControlWords[] = {
    {"colour", "Palette"}, {"color", "Palette"}, {"palette", "Palette"}};

// "render has no option --out-vid; did you mean --out-video?" for the first unknown option given to a command.
std::string UnknownOptionMessage(const CLI::App& app) {
    const std::vector<CLI::App*> given = app.get_subcommands();
    const CLI::App* command = given.empty() ? &app : given.front();
    std::vector<std::string> extras = app.remaining();
    for (const CLI::App* sub : given)
        for (const std::string& extra : sub->remaining()) extras.push_back(extra);
    for (const std::string& extra : extras) {
        if (extra.size() < 2 || extra[0] != '-') continue;
        // Cutting at '=' leaves the bare name: "--out-vid=a.mp4" becomes "--out-vid", which equals
        // the start of "--out-video" and so has distance 0 to it.
        const std::string typed = extra.substr(0, extra.find('='));
        std::vector<std::string> names;
        for (const CLI::Option* option : command->get_options())
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        std::string hint;
        const std::string nearest = NearestName(names, typed);
        if (!nearest.empty()) hint = "; did you mean " + nearest + "?";
        for (const auto& [word, control] : kControlWords) {
            if (hint.empty() && NormaliseControlName(typed.substr(typed.find_first_not_of('-'))) == word)
                hint = std::string("; did you mean --set ") + control + "=VALUE?";
        }
        if (hint.empty()) hint = " (see --help; controls are set with --set NAME=VALUE)";
        return "quarn_host: " + command->get_name() + " has no option " + typed + hint + "\n";
    }
    return "";
}

}  // namespace

std::string FailureMessage(const CLI::App& app, const CLI::Error& e) {
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::string unknown = UnknownOptionMessage(app);
        if (!unknown.empty()) return unknown;
    }
    std::string what = e.what();
    // CLI11 words a failed check "--fps: <reason>"; ours reads as one sentence.
    const std::string suffix = std::string(": ") + kNotPositive;
    const size_t at = what.find(suffix);
    // Only a message that ends in the suffix is changed: in "--fps: must be greater than 0" the
    // colon and blank at position 5 become one blank.
    if (dynamic_cast<const CLI::ValidationError*>(&e) && at != std::string::npos && at + suffix.size() == what.size())
        what.replace(at, 2, " ");
    return "quarn_host: " + what + " (see --help)\n";
}

std::string UnknownCommandMessage(const CLI::App& app, int argc, const char* const* argv) {
    if (argc < 2 || argv[1][0] == '-') return "";
    const std::string typed = argv[1];
    std::vector<std::string> names;
    std::string list;
    // The filter that accepts everything makes CLI11 list the registered commands; without a
    // filter the call returns only the parsed ones.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->check_name(typed)) return "";
        names.push_back(command->get_name());
        list += (list.empty() ? "" : ", ") + command->get_name();
    }
    const std::string nearest = NearestName(names, typed);
    return "quarn_host: unknown command " + Quoted(typed) +
           (nearest.empty() ? " (commands: " + list + ")" : "; did you mean " + Quoted(nearest) + "?") + "\n";
}

}  // namespace host
