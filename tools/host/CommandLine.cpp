#include "CommandLine.h"

#include "ControlNames.h"
#include "Text.h"

namespace host {

namespace {

constexpr const char* kNotPositive = "must be greater than 0";

}  // namespace

CLI::Validator GreaterThanZero() {
    return CLI::Validator(
        [](std::string& text) {
            double value = 0.0;
            const bool read = CLI::detail::lexical_cast(text, value);
            return read && value > 0.0 ? std::string() : std::string(kNotPositive);
        },
        "> 0", "greater than zero");
}

std::string FailureMessage(const CLI::Error& e) {
    std::string what = e.what();
    // CLI11 words a failed check "--fps: <reason>"; ours reads as one sentence.
    const std::string suffix = std::string(": ") + kNotPositive;
    const size_t at = what.find(suffix);
    if (dynamic_cast<const CLI::ValidationError*>(&e) && at != std::string::npos && at + suffix.size() == what.size())
        what.replace(at, 2, " ");
    return "quarn_host: " + what + " (see --help)\n";
}

std::string UnknownCommandMessage(const CLI::App& app, int argc, const char* const* argv) {
    if (argc < 2 || argv[1][0] == '-') return "";
    const std::string typed = argv[1];
    std::vector<std::string> names;
    std::string list;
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
