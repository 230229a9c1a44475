/*
 * Opens an EGL display, makes an OpenGL 4.1 core context on it with no surface at all, and loads
 * the GL functions through glad. Create stores the display and the context in the object as soon
 * as each is usable, so after a later failure Destroy can undo just what was reached. Destroy is
 * also Create's first step, which lets one object be created again. created_ is set last, and
 * Describe queries GL only when it is set.
 */
#include <glad/gl.h>

#define EGL_NO_X11
#define MESA_EGL_NO_X11_HEADERS
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "HostContext.h"

namespace host {

namespace {

GLADapiproc LoadProc(const char* name) {
    return reinterpret_cast<GLADapiproc>(eglGetProcAddress(name));
}

EGLDisplay OpenSurfacelessDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The extension function can be missing, or present but refuse the platform; both cases fall
    // back to the default display.
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) return display;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// No config is named, since the context is never paired with a surface. Returns EGL_NO_CONTEXT
// when the driver refuses the request.
EGLContext CreateCoreContext(EGLDisplay display, bool debug) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    return eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
}

}  // namespace

HostContext::~HostContext() {
    Destroy();
}

bool HostContext::Create(std::string& error, bool debug) {
    Destroy();
    EGLDisplay display = OpenSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        error = "EGL: no display (surfaceless platform unavailable)";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        error = "EGL: eglInitialize failed";
        return false;
    }
    // Kept only after eglInitialize succeeded, so Destroy makes no calls on an uninitialised
    // display.
    display_ = display;
    // EGL starts a thread on OpenGL ES; without this the context request would go to the wrong
    // API.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL: eglBindAPI(EGL_OPENGL_API) failed";
        Destroy();
        return false;
    }
    EGLContext context = CreateCoreContext(display, debug);
    // A driver without debug contexts still makes a plain one.
    if (context == EGL_NO_CONTEXT && debug) context = CreateCoreContext(display, false);
    if (context == EGL_NO_CONTEXT) {
        error = "EGL: cannot create an OpenGL 4.1 core context";
        Destroy();
        return false;
    }
    context_ = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "EGL: eglMakeCurrent failed";
        Destroy();
        return false;
    }
    // glad queries the GL version while loading, so the context must already be current here.
    if (!gladLoadGL(LoadProc)) {
        error = "cannot load the OpenGL 4.1 functions";
        Destroy();
        return false;
    }
    created_ = true;
    return true;
}

bool HostContext::MakeCurrent() {
    return display_ && context_ && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

void HostContext::Destroy() {
    if (display_) {
        // Unbound first, because EGL puts off destroying a context that is still current. This
        // releases whichever context the thread holds, not just this object's.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_) eglDestroyContext(display_, context_);
        // NOTE: no eglTerminate: Mesa shares the display between all users in the process (the plugin
        // included), and terminating it would pull contexts from under them.
    }
    display_ = nullptr;
    context_ = nullptr;
    created_ = false;
}

std::string HostContext::Describe() const {
    if (!created_) return "no context";
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

}  // namespace host
