// The plugin in the live view, driven as `render` drives it (the same loader, host calls, framebuffer and input
// texture), with the control values held here: whatever sets them (the panel, --set, a preset) goes through
// Set(), and every frame sends them all through SET_PARAMETER before PROCESS_OPENGL, as a host does.
#pragma once

#include <string>
#include <vector>

#include "HostTargets.h"
#include "PluginHost.h"
#include "PluginLibrary.h"

namespace host {

struct LiveTimes {
    double cpuMs = 0.0;  // inside plugMain this frame (parameters, time, beat, process)
    double gpuMs = 0.0;  // between timestamps around PROCESS_OPENGL, from an earlier frame (no stall)
};

class LivePlugin {
public:
    LivePlugin() : plugin_(library_) {}
    ~LivePlugin() { Close(); }
    LivePlugin(const LivePlugin&) = delete;
    LivePlugin& operator=(const LivePlugin&) = delete;

    // Loads the plugin into the current context and makes an instance drawing width x height.
    bool Open(const std::string& path, int width, int height, bool checkState, std::string& error);
    void Close();

    const PluginDescription& description() const { return description_; }
    const std::vector<float>& values() const { return values_; }
    void Set(size_t control, float value);
    // "Name=Value" as --set reads it; `warnings` as ResolveControl gives them.
    bool SetByText(const std::string& set, std::vector<std::string>& warnings, std::string& error);
    // An event control fires once, on the next frame.
    void Fire(size_t control) { events_.push_back(control); }

    bool Upload(const Image& straight, std::string& error) { return input_.Upload(straight, 0, 0, error); }
    bool Draw(double seconds, float bpm, float barPhase, std::string& error);

    const HostFramebuffer& target() const { return target_; }
    const LiveTimes& times() const { return times_; }
    const std::vector<std::string>& StateViolations() const { return plugin_.StateViolations(); }

private:
    PluginLibrary library_;
    PluginHost plugin_;
    PluginDescription description_;
    HostFramebuffer target_;
    InputTexture input_;
    hostabi::FFInstanceID instance_ = nullptr;
    std::vector<float> values_;
    std::vector<size_t> events_;
    unsigned int queries_[4] = {};  // two pairs of timestamps, used in turn
    int frame_ = 0;
    LiveTimes times_;
};

}  // namespace host
