/*
 * Loads a plugin, keeps one instance of it and draws that instance into an offscreen target,
 * measuring its CPU and GPU time. Control values and pending events collect here between frames
 * and reach the plugin only inside Draw. Open builds the chain from library to target to instance,
 * and Close takes it down with the library last. Each of these needs the GL context current.
 */
#include "LivePlugin.h"

#include <glad/gl.h>

#include <chrono>

#include "ControlNames.h"
#include "GLState.h"
#include "Preset.h"

namespace host {

bool LivePlugin::Open(const std::string& path, int width, int height, bool checkState, std::string& error) {
    if (!library_.Load(path, error)) return false;
    if (!target_.Create(width, height, error)) return false;
    plugin_.SetStateCheck(checkState);
    if (!plugin_.Initialise(description_, error) || !plugin_.QueryGlobals(description_, error)) return false;
    // The instance is created with the target's framebuffer and full-size viewport, the same
    // arguments Draw passes before each frame.
    ApplyLegalHostState(static_cast<int>(target_.framebuffer()), {0, 0, width, height});
    const hostabi::FFGLViewportStruct viewport = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    instance_ = plugin_.Instantiate(viewport);
    if (!instance_) return (error = "the plugin failed to make an instance (INSTANTIATE_GL)", false);
    // The names a host shows beside its controls come from the instance.
    if (!plugin_.QueryDisplayNames(instance_, description_, error)) return false;
    // values_ runs parallel to description_.parameters: the same position means the same control
    // in both.
    for (const ParameterInfo& p : description_.parameters) values_.push_back(p.defaultValue);
    glGenQueries(4, queries_);
    return true;
}

// The plugin's own calls come before Unload, since they run code inside the library. queries_[0]
// stands for all four query names, which are made and deleted together.
void LivePlugin::Close() {
    if (queries_[0]) glDeleteQueries(4, queries_);
    queries_[0] = 0;
    if (instance_) plugin_.Deinstantiate(instance_);
    if (library_.IsLoaded()) plugin_.Deinitialise();
    instance_ = nullptr;
    input_.Release();
    target_.Release();
    library_.Unload();
}

// Only stores the number; the plugin sees it at the next Draw. A position past the end is ignored,
// and the value is not clamped.
void LivePlugin::Set(size_t control, float value) {
    if (control < values_.size()) values_[control] = value;
}

bool LivePlugin::SetByText(const std::string& set, std::vector<std::string>& warnings, std::string& error) {
    // Splits at the first equals sign, so in Name=a=b the value is a=b.
    const size_t eq = set.find('=');
    if (eq == std::string::npos) return (error = set + ": expected Name=Value", false);
    ControlSetting setting;
    if (!ResolveControl(description_, set.substr(0, eq), set.substr(eq + 1), setting, warnings, error)) return false;
    // ResolveControl answers with the plugin's parameter index, while Set takes a position in the
    // list, so the position is looked up here.
    for (size_t i = 0; i < description_.parameters.size(); ++i) {
        if (description_.parameters[i].index == setting.index) Set(i, setting.value);
    }
    return true;
}

bool LivePlugin::Draw(double seconds, float bpm, float barPhase, std::string& error) {
    using Clock = std::chrono::steady_clock;
    // Starts from transparent black, so what the plugin leaves undrawn lets the view's background
    // through.
    target_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
    ApplyLegalHostState(static_cast<int>(target_.framebuffer()), {0, 0, target_.width(), target_.height()});
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < description_.parameters.size(); ++i) {
        const ParameterInfo& p = description_.parameters[i];
        if (IsValueControl(p) && !plugin_.SetParameter(instance_, p.index, values_[i])) {
            return (error = "the plugin refused the value of " + p.name, false);
        }
    }
    // An event is a pulse: 1 before the plugin draws and 0 after it, so it lasts one frame however
    // often it was fired.
    for (size_t control : events_) plugin_.SetParameter(instance_, description_.parameters[control].index, 1.0f);
    if (!plugin_.SetTime(instance_, seconds)) return (error = "the plugin refused the time (SET_TIME)", false);
    if (!plugin_.SetBeatInfo(instance_, bpm, barPhase)) {
        return (error = "the plugin refused the tempo (SET_BEATINFO)", false);
    }
    // Timestamps rather than an elapsed-time query: the plugin's own pass timings use that one, and they
    // cannot nest.
    unsigned int* pair = queries_ + 2 * (frame_ % 2);
    glQueryCounter(pair[0], GL_TIMESTAMP);
    const hostabi::FFGLTextureStruct texture = input_.Describe();
    const bool drawn = plugin_.Process(instance_, &texture, target_.framebuffer());
    glQueryCounter(pair[1], GL_TIMESTAMP);
    for (size_t control : events_) plugin_.SetParameter(instance_, description_.parameters[control].index, 0.0f);
    events_.clear();
    // Taken before the query results are read, so a wait for the GPU does not count as plugin CPU
    // time.
    times_.cpuMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (frame_ > 0) {
        // The other pair was issued a frame ago; its results are as good as in by now.
        const unsigned int* earlier = queries_ + 2 * ((frame_ + 1) % 2);
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(earlier[0], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(earlier[1], GL_QUERY_RESULT, &end);
        // Timestamps are nanoseconds: a gap of 2,500,000 gives 2.5 ms. The comparison keeps the
        // unsigned subtraction from wrapping.
        times_.gpuMs = end > begin ? (end - begin) / 1e6 : 0.0;
    }
    ++frame_;
    if (!drawn) error = "the plugin failed to draw (PROCESS_OPENGL)";
    return drawn;
}

}  // namespace host
