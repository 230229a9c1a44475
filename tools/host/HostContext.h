// An OpenGL 4.1 core context without a display: EGL surfaceless on Linux (Mesa), WGL with a hidden window on
// Windows. Also loads the host's own GL entry points (the plugin loads its own).
#pragma once

#include <string>

namespace host {

class HostContext {
public:
    HostContext() = default;
    ~HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    // Creates the context, makes it current on this thread and loads the GL functions. With `debug`, a debug
    // context where the driver offers one (a plain one otherwise; GLDebugOutput tells which it got).
    bool Create(std::string& error, bool debug = false);
    void Destroy();
    bool MakeCurrent();
    bool IsCreated() const { return created_; }

    // GL_VERSION and GL_RENDERER of the context, for diagnostics.
    std::string Describe() const;

private:
    bool created_ = false;
#if defined(_WIN32)
    void* window_ = nullptr;
    void* dc_ = nullptr;
    void* context_ = nullptr;
#else
    void* display_ = nullptr;
    void* context_ = nullptr;
#endif
};

}  // namespace host
