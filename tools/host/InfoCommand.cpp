// `info <plugin> [--markdown] [--check-state]`: what a host sees of the plugin.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "Commands.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "Text.h"

namespace host {

namespace {

// Numbers the elements from 0 in both forms. Markdown separates them with commas and leaves out
// the values; the plain form adds each value and so needs elementValues to be as long as
// elementNames. No elements gives an empty string.
std::string Options(const ParameterInfo& p, bool markdown) {
    std::string text;
    for (size_t e = 0; e < p.elementNames.size(); ++e) {
        if (e) text += markdown ? ", " : " ";
        text += markdown ? std::to_string(e) + ": " + Quoted(p.elementNames[e])
                         : std::to_string(e) + ":" + Quoted(p.elementNames[e]) + "=" + FormatFloat(p.elementValues[e]);
    }
    return text;
}

// The plain listing's range, or "none" when the plugin reported no range.
std::string Range(const ParameterInfo& p) {
    return p.hasRange ? FormatFloat(p.rangeMin) + ".." + FormatFloat(p.rangeMax) : "none";
}

void PrintPlain(const PluginDescription& d, std::ostream& out) {
    out << "name: " << Quoted(d.name) << "\n";
    out << "id: " << Quoted(d.id) << "\n";
    out << "type: " << PluginTypeName(d.type) << " (" << d.type << ")\n";
    out << "api: " << d.apiMajor << "." << d.apiMinor << "\n";
    // Version, description and about text exist only with extended info; without it a single
    // "version: none" line stands for all three.
    if (d.hasExtendedInfo) {
        out << "version: " << d.versionMajor << "." << d.versionMinor << "\n";
        out << "description: " << Quoted(d.description) << "\n";
        out << "about: " << Quoted(d.about) << "\n";
    } else {
        out << "version: none\n";
    }
    out << "short name: " << Quoted(d.shortName) << "\n";
    out << "inputs: min " << d.minInputs << ", max " << d.maxInputs << "\n";
    out << "set time: " << (d.setTime ? "yes" : "no") << "\n";
    out << "top-left textures: " << (d.topLeft ? "yes" : "no") << "\n";
    out << "parameters: " << d.parameters.size() << "\n";
    for (const ParameterInfo& p : d.parameters) {
        out << "param " << p.index << ": name=" << Quoted(p.name) << " display=" << Quoted(p.displayName)
            << " type=" << ParameterTypeName(p.type) << " (" << p.type << ")"
            << " default=" << FormatFloat(p.defaultValue) << " range=" << Range(p) << " visible=" << p.visibility;
        if (!p.group.empty()) out << " group=" << Quoted(p.group);
        // Only type 11 lists its elements here, while the Markdown table asks for them on every
        // row.
        if (p.type == 11) out << " options=[" << Options(p, false) << "]";
        out << "\n";
    }
}

void PrintMarkdown(const PluginDescription& d, std::ostream& out) {
    out << "| Index | Name | Display name | Type | Range | Default | Options |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (const ParameterInfo& p : d.parameters) {
        // The type decides whether the range cell is filled, not hasRange as in the plain listing;
        // other types get an empty cell.
        bool ranged = p.type == 10 || p.type == 13;
        out << "| " << p.index << " | " << p.name << " | " << p.displayName << " | " << ParameterTypeName(p.type)
            << " | " << (ranged ? FormatFloat(p.rangeMin) + " to " + FormatFloat(p.rangeMax) : "") << " | "
            << FormatFloat(p.defaultValue) << " | " << Options(p, true) << " |\n";
    }
}

struct InfoOptions {
    std::string path;
    bool markdown = false;
    bool checkState = false;
};

// Brings up a context, loads the plugin, asks for its description, makes one short-lived instance
// for the display names, then prints. Returns 0 on success, 1 when a step fails, and 3 when the
// description was printed but GL state violations were recorded.
int RunInfo(const InfoOptions& o) {
    const std::string& path = o.path;
    const bool markdown = o.markdown, checkState = o.checkState;
    std::string error;
    // Declared before the library and the plugin host, so it is destroyed after them and the
    // context is still there while they shut down.
    HostContext context;
    if (!context.Create(error)) {
        std::cerr << "info: " << error << "\n";
        return 1;
    }
    // Diagnostics go to stderr, which leaves stdout with nothing but the description.
    std::cerr << "GL: " << context.Describe() << "\n";
    PluginLibrary library;
    if (!library.Load(path, error)) {
        std::cerr << "info: " << error << "\n";
        return 1;
    }
    PluginHost plugin(library);
    // Set before Initialise, so the checking covers the plugin's start-up as well.
    plugin.SetStateCheck(checkState);

    const int width = 640, height = 360;
    HostFramebuffer framebuffer;
    PluginDescription d;
    // Runs left to right and stops at the first failure, whose reason is then in error. The
    // framebuffer comes first because its name is needed for the host state below.
    if (!framebuffer.Create(width, height, error) || !plugin.Initialise(d, error) || !plugin.QueryGlobals(d, error)) {
        std::cerr << "info: " << error << "\n";
        return 1;
    }
    // Display names are answered per instance (code 51): make one as a host does, with its framebuffer bound.
    ApplyLegalHostState(static_cast<int>(framebuffer.framebuffer()), {0, 0, width, height});
    hostabi::FFInstanceID instance =
        plugin.Instantiate({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    if (!instance) {
        std::cerr << "info: INSTANTIATE_GL failed\n";
        return 1;
    }
    // The result is only kept here and tested after the clean-up, so a failure still removes the
    // instance and shuts the plugin down.
    bool named = plugin.QueryDisplayNames(instance, d, error);
    plugin.Deinstantiate(instance);
    plugin.Deinitialise();
    if (!named) {
        std::cerr << "info: " << error << "\n";
        return 1;
    }
    std::ostringstream text;
    if (markdown)
        PrintMarkdown(d, text);
    else
        PrintPlain(d, text);
    // The text is built in full and written only once every query has succeeded, so a failed run
    // puts no partial description on stdout.
    std::fwrite(text.str().data(), 1, text.str().size(), stdout);
    std::fflush(stdout);
    for (const std::string& v : plugin.StateViolations()) std::cerr << "GL state changed " << v << "\n";
    // Must happen while the context is alive; HostFramebuffer does not release itself.
    framebuffer.Release();
    return plugin.StateViolations().empty() ? 0 : 3;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& exitCode) {
    // Parsing happens after this function has returned, so the options are shared: the callback's
    // copy of the pointer keeps them alive. exitCode is captured by reference and must outlive the
    // parsing.
    auto o = std::make_shared<InfoOptions>();
    CLI::App* c = app.add_subcommand("info", "Print what a host sees of the plugin: identity and every parameter");
    c->add_option("plugin", o->path, "The plugin binary (Quarn_ASCII.so or .dll)")->required();
    c->add_flag("--markdown", o->markdown, "The parameters as a Markdown table");
    c->add_flag("--check-state", o->checkState, "Fail when a plugMain call changes the host's GL state");
    // Runs when the subcommand is parsed; the result goes out through exitCode because a CLI11
    // callback returns nothing.
    c->callback([o, &exitCode] { exitCode = RunInfo(*o); });
}

}  // namespace host
