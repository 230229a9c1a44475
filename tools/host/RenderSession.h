// One plugin instance driven frame by frame as a host does: GL context, plugin library, host framebuffer and
// input texture, the controls set before every frame.
#pragma once

#include <string>
#include <vector>

#include "ControlNames.h"
#include "GLDebug.h"
#include "GLState.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "RenderOptions.h"

namespace host {

class RenderSession {
public:
    explicit RenderSession(const RenderOptions& o) : o_(o), plugin_(library_) {}
    ~RenderSession() { Close(); }
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Everything up to INSTANTIATE_GL; `warnings` gets a line per control value outside what it advertises.
    bool Open(std::vector<std::string>& warnings, std::string& error);
    bool RenderFrame(int frame, const Image& input, bool inputChanged, std::string& error);
    void Close();

    const HostFramebuffer& target() const { return target_; }
    const PluginHost& plugin() const { return plugin_; }

private:
    bool CheckSizeLimit(std::string& error) const;
    // The --set values (the preset's first) as parameter values; warnings name the preset for its own values.
    bool ResolveSets(std::vector<std::string>& warnings, std::string& error);
    void ApplyHostState();

    const RenderOptions& o_;
    HostContext context_;
    GLDebugOutput debug_;
    PluginLibrary library_;
    PluginHost plugin_;
    PluginDescription description_;
    HostFramebuffer target_;
    InputTexture input_;
    DirtyHostObjects dirty_;
    std::vector<ControlSetting> sets_;
    hostabi::FFInstanceID instance_ = nullptr;
};

}  // namespace host
