/*
 * Makes an OpenGL 4.1 core context on a hidden window and loads the GL functions through glad.
 * Create works in stages: window class, window, device context, pixel format, then a temporary
 * legacy context whose one purpose is to reach wglCreateContextAttribsARB, which makes the real
 * one. Window, device context and final context go into members as they appear, so Destroy can
 * clean up after a failure at any stage. created_ is set once everything has worked.
 */
#include <glad/gl.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "HostContext.h"

namespace host {

namespace {

// WGL_ARB_create_context and WGL_ARB_create_context_profile, declared here rather than generated: the host
// needs this one entry point and six constants.
constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x00000001;
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
// Equal in value to the core profile bit, but it belongs to WGL_CONTEXT_FLAGS_ARB, not to the
// profile mask; the two are not interchangeable.
constexpr int WGL_CONTEXT_DEBUG_BIT_ARB = 0x00000001;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"QuarnHeadlessHost";

GLADapiproc LoadProc(const char* name) {
    // wglGetProcAddress answers only for entry points past OpenGL 1.1; those come from opengl32.dll itself.
    PROC proc = wglGetProcAddress(name);
    auto bits = reinterpret_cast<intptr_t>(proc);
    // Some drivers report failure as 1, 2, 3 or -1 instead of null. Calling through such a value
    // would crash, so all five count as not found.
    if (bits == 0 || bits == 1 || bits == 2 || bits == 3 || bits == -1) {
        // Loaded on first need and kept for the life of the process, as the function pointers
        // handed to glad point into it.
        static HMODULE opengl32 = LoadLibraryW(L"opengl32.dll");
        proc = opengl32 ? GetProcAddress(opengl32, name) : nullptr;
    }
    return reinterpret_cast<GLADapiproc>(proc);
}

bool RegisterWindowClass() {
    WNDCLASSW windowClass = {};
    // Gives the window a device context of its own, so the pixel format and the GL binding stay
    // with one DC.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // The class is never unregistered, so a second Create in the process finds it there; that
    // counts as success.
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool SetBasicPixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    // Picks the closest format the driver has, not necessarily an exact match; 0 means none.
    // Windows lets a window's pixel format be set only once, which fits here because each Create
    // makes a new window.
    int index = ChoosePixelFormat(dc, &format);
    return index != 0 && SetPixelFormat(dc, index, &format);
}

}  // namespace

HostContext::~HostContext() {
    Destroy();
}

bool HostContext::Create(std::string& error, bool debug) {
    Destroy();
    if (!RegisterWindowClass()) {
        error = "WGL: cannot register the window class";
        return false;
    }
    // Never shown: WGL needs a window's device context to pick a pixel format; rendering goes to FBOs.
    HWND window = CreateWindowExW(0, kWindowClass, L"quarn_host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        error = "WGL: cannot create the hidden window (is an X server running for wine?)";
        return false;
    }
    window_ = window;
    HDC dc = GetDC(window);
    dc_ = dc;
    if (!dc || !SetBasicPixelFormat(dc)) {
        error = "WGL: no usable pixel format";
        Destroy();
        return false;
    }
    // wglGetProcAddress needs a current context, so a legacy one comes first.
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) {
        error = "WGL: cannot create the legacy context";
        // The legacy context is held only in this local, so Destroy does not know of it.
        if (legacy) wglDeleteContext(legacy);
        Destroy();
        return false;
    }
    auto createContextAttribs = reinterpret_cast<CreateContextAttribsFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                              4,
                              WGL_CONTEXT_MINOR_VERSION_ARB,
                              1,
                              WGL_CONTEXT_PROFILE_MASK_ARB,
                              WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              WGL_CONTEXT_FLAGS_ARB,
                              debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0,
                              0};
    HGLRC context = createContextAttribs ? createContextAttribs(dc, nullptr, attributes) : nullptr;
    // A driver without debug contexts still makes a plain one.
    if (!context && debug && createContextAttribs) {
        const int plain[] = {
            WGL_CONTEXT_MAJOR_VERSION_ARB,    4, WGL_CONTEXT_MINOR_VERSION_ARB, 1, WGL_CONTEXT_PROFILE_MASK_ARB,
            WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        context = createContextAttribs(dc, nullptr, plain);
    }
    // By now the new context has been tried, so the legacy one can go. This runs before the null
    // check so that it is freed on success and failure alike.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    // Null here also covers a driver that lacks wglCreateContextAttribsARB.
    if (!context) {
        error = "WGL: cannot create an OpenGL 4.1 core context";
        Destroy();
        return false;
    }
    context_ = context;
    if (!wglMakeCurrent(dc, context)) {
        error = "WGL: wglMakeCurrent failed";
        Destroy();
        return false;
    }
    if (!gladLoadGL(LoadProc)) {
        error = "cannot load the OpenGL 4.1 functions";
        Destroy();
        return false;
    }
    created_ = true;
    return true;
}

bool HostContext::MakeCurrent() {
    return dc_ && context_ && wglMakeCurrent(static_cast<HDC>(dc_), static_cast<HGLRC>(context_));
}

// Goes in reverse order of creation: context, device context, window. DestroyWindow works only on
// the thread that made the window, so call this on the thread that called Create.
void HostContext::Destroy() {
    if (context_) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(static_cast<HGLRC>(context_));
    }
    if (window_ && dc_) ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(dc_));
    if (window_) DestroyWindow(static_cast<HWND>(window_));
    context_ = nullptr;
    dc_ = nullptr;
    window_ = nullptr;
    created_ = false;
}

std::string HostContext::Describe() const {
    if (!created_) return "no context";
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

}  // namespace host
