// The driver's own messages (KHR_debug) on a context the host made. Only the host installs a callback or turns
// debug output on in its context; the plugin never does. In a debug context the plugin wraps each pass in a
// debug group named after the pass, so every message here carries the pass that was drawing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host {

struct GLDebugMessage {
    unsigned source = 0;
    unsigned type = 0;
    unsigned id = 0;
    unsigned severity = 0;
    std::string text;
    std::string pass;  // the innermost debug group, the plugin's pass; empty outside any pass
};

// "error", "undefined behaviour", "performance", ... for a GL_DEBUG_TYPE_* value.
const char* GLDebugTypeName(unsigned type);
// One line: `GL error (high, API 1282) in pass "main": <text>`, or `... outside any pass: <text>`.
std::string FormatGLDebugMessage(const GLDebugMessage& message);
// An error, undefined behaviour or any message of the shader compiler: what a test fails on.
bool IsGLDebugFault(const GLDebugMessage& message);

class GLDebugOutput {
public:
    using Sink = std::function<void(const GLDebugMessage&)>;

    GLDebugOutput() = default;
    GLDebugOutput(const GLDebugOutput&) = delete;
    GLDebugOutput& operator=(const GLDebugOutput&) = delete;

    // On the current context, when it is a debug context offering KHR_debug: every message, delivered
    // synchronously (on the thread and inside the call that caused it) to `sink`. False, with nothing changed,
    // when the context offers no debug output.
    bool Install(Sink sink);
    // Takes the callback off the current context (which must be the one it was installed on).
    void Uninstall();
    bool Installed() const { return installed_; }

    // From the driver's callback: group markers keep the pass stack, every other message goes to the sink.
    void Deliver(unsigned source, unsigned type, unsigned id, unsigned severity, const char* text, size_t length);

private:
    Sink sink_;
    std::vector<std::string> groups_;
    bool installed_ = false;
};

// True when the current context is a debug context with KHR_debug (the functions loaded).
bool IsGLDebugContext();

}  // namespace host
