/*
 * Passes the GL driver's debug messages to a sink, each labelled with the debug group it arose in.
 * Install() registers Receive with the object as user pointer; Receive settles the text length and
 * calls Deliver, which keeps a stack of open groups and forwards everything else. The helpers
 * name, classify and format a message.
 */
#include "GLDebug.h"

#include <glad/gl.h>

namespace host {

namespace {

void GLAD_API_PTR Receive(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message,
                          const void* self) {
    // GL gives the length without the terminator; a negative one is treated as null-terminated
    // text, and a null message as empty.
    const size_t n =
        message ? (length >= 0 ? static_cast<size_t>(length) : std::char_traits<char>::length(message)) : 0;
    // `self` is the pointer Install() registered, so the object must stay alive at the same
    // address until Uninstall().
    static_cast<GLDebugOutput*>(const_cast<void*>(self))->Deliver(source, type, id, severity, message, n);
}

const char* SourceName(unsigned source) {
    switch (source) {
        case GL_DEBUG_SOURCE_API:
            return "API";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
            return "window system";
        case GL_DEBUG_SOURCE_SHADER_COMPILER:
            return "shader compiler";
        case GL_DEBUG_SOURCE_THIRD_PARTY:
            return "third party";
        case GL_DEBUG_SOURCE_APPLICATION:
            return "application";
        default:
            return "other source";
    }
}

const char* SeverityName(unsigned severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH:
            return "high";
        case GL_DEBUG_SEVERITY_MEDIUM:
            return "medium";
        case GL_DEBUG_SEVERITY_LOW:
            return "low";
        default:
            return "notification";
    }
}

}  // namespace

const char* GLDebugTypeName(unsigned type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR:
            return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
            return "deprecated behaviour";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
            return "undefined behaviour";
        case GL_DEBUG_TYPE_PORTABILITY:
            return "portability";
        case GL_DEBUG_TYPE_PERFORMANCE:
            return "performance";
        case GL_DEBUG_TYPE_MARKER:
            return "marker";
        default:
            return "other";
    }
}

bool IsGLDebugFault(const GLDebugMessage& message) {
    // A compiler warning is a fault too: what one driver only warns about (a variable read before it is set)
    // another runs as garbage.
    return message.type == GL_DEBUG_TYPE_ERROR || message.type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR ||
           message.source == GL_DEBUG_SOURCE_SHADER_COMPILER;
}

std::string FormatGLDebugMessage(const GLDebugMessage& m) {
    std::string line = std::string("GL ") + GLDebugTypeName(m.type) + " (" + SeverityName(m.severity) + ", " +
                       SourceName(m.source) + " " + std::to_string(m.id) + ")";
    line += m.pass.empty() ? " outside any pass" : " in pass \"" + m.pass + "\"";
    std::string text = m.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return line + ": " + text;
}

bool IsGLDebugContext() {
    // The function pointer is tested too, since calling it unloaded would crash.
    if (!GLAD_GL_KHR_debug || !glDebugMessageCallback) return false;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    return (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
}

bool GLDebugOutput::Install(Sink sink) {
    // On refusal the previous sink and groups stay untouched.
    if (!IsGLDebugContext()) return false;
    sink_ = std::move(sink);
    groups_.clear();
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output calls back within the GL call that caused the message, so group markers
    // and messages arrive in order and groups_ matches the running pass.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // Low-severity and notification messages (the group markers among them) are off by default.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(Receive, this);
    installed_ = true;
    return true;
}

void GLDebugOutput::Uninstall() {
    // Makes a repeated call harmless, and makes no GL call when nothing was installed.
    if (!installed_) return;
    glDebugMessageCallback(nullptr, nullptr);
    installed_ = false;
    groups_.clear();
}

void GLDebugOutput::Deliver(unsigned source, unsigned type, unsigned id, unsigned severity, const char* text,
                            size_t length) {
    // The marker's text is the group's name. Markers are handled before the sink is checked and
    // are not forwarded.
    if (type == GL_DEBUG_TYPE_PUSH_GROUP) {
        groups_.emplace_back(text, length);
        return;
    }
    if (type == GL_DEBUG_TYPE_POP_GROUP) {
        // A group opened before Install() can close afterwards, with no entry to match it.
        if (!groups_.empty()) groups_.pop_back();
        return;
    }
    if (!sink_) return;
    GLDebugMessage message{source, type, id, severity, std::string(text, length), {}};
    // With nested groups the innermost one names the pass; outside any group it stays empty, which
    // FormatGLDebugMessage prints as "outside any pass".
    if (!groups_.empty()) message.pass = groups_.back();
    sink_(message);
}

}  // namespace host
