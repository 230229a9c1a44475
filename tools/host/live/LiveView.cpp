/*
 * Owns the GLFW window and its OpenGL 4.1 context, and shows a finished texture in it, scaled and
 * laid over a background. Open makes the context current, which other GL code relies on, so GL
 * objects made in it should be released before Close. Within a frame the order is DrawPicture,
 * anything drawn on top, ReadWindow if a copy is wanted, then Present. The two parsers at the end
 * turn option text into the view's settings.
 */
#include "LiveView.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <vector>

#include "GLState.h"
#include "Text.h"

namespace host {

namespace {

// A GLFW error callback gets no user pointer, so the last message is kept in a static that Open
// can read when a call fails.
std::string& GlfwError() {
    static std::string text;
    return text;
}

void KeepGlfwError(int, const char* description) {
    GlfwError() = description ? description : "unknown GLFW error";
}

// One quad over `rect` (x, y, width, height in window pixels, y up); the picture is premultiplied, so it goes
// over the background as colour + (1 - alpha) * background.
const char* kVertex = R"(#version 410 core
uniform vec4 rect;
uniform vec2 window;
out vec2 uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = corner;
    gl_Position = vec4((rect.xy + corner * rect.zw) / window * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The checkerboard is computed from window pixels, so its 16-pixel squares keep their size
// whatever the picture's scale. Pixel (20, 5) falls in square (1, 0), whose odd sum picks the
// lighter grey. For the blend, a premultiplied 0.5 with alpha 0.5 over 0.4 gives 0.5 + 0.5 * 0.4 =
// 0.7.
const char* kFragment = R"(#version 410 core
uniform sampler2D picture;
uniform int checker;
uniform vec3 colour;
in vec2 uv;
out vec4 result;
void main() {
    vec3 background = colour;
    if (checker != 0) {
        ivec2 square = ivec2(gl_FragCoord.xy) / 16;
        background = ((square.x + square.y) & 1) != 0 ? vec3(0.6) : vec3(0.4);
    }
    vec4 c = texture(picture, uv);
    result = vec4(c.rgb + (1.0 - c.a) * background, 1.0);
}
)";

// An index out of range falls to the nearest monitor: 5 with two connected gives the second. Null
// means that none is connected.
GLFWmonitor* MonitorAt(int index) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (count <= 0) return nullptr;
    return monitors[std::clamp(index, 0, count - 1)];
}

}  // namespace

bool LiveView::Open(const std::string& title, int width, int height, int monitor, bool fullscreen, bool vsync,
                    std::string& error) {
    // GLFW accepts this before glfwInit, and it has to come first for the reason of a failed
    // glfwInit to be kept.
    glfwSetErrorCallback(KeepGlfwError);
    if (!glfwInit()) return (error = "cannot open a window: " + GlfwError(), false);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // macOS gives a core context of this version only when it is forward compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    monitor_ = monitor;
    GLFWmonitor* target = fullscreen ? MonitorAt(monitor) : nullptr;
    // Without a monitor or its mode, a full-screen request falls back to an ordinary window.
    const GLFWvidmode* mode = target ? glfwGetVideoMode(target) : nullptr;
    window_ = mode ? glfwCreateWindow(mode->width, mode->height, title.c_str(), target, nullptr)
                   : glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window_) {
        error = "cannot open an OpenGL 4.1 window: " + GlfwError();
        // Close returns at once when there is no window, so GLFW has to be shut down here.
        glfwTerminate();
        return false;
    }
    // Position and size to return to from full screen, as x, y, width, height. A window opened
    // full screen has no earlier place, so it gets 64, 64 and the requested size.
    windowed_ = {64, 64, width, height};
    // The swap interval and the loading of GL functions both act on the current context, so this
    // goes before them.
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(vsync ? 1 : 0);
    if (!gladLoadGL(reinterpret_cast<GLADloadfunc>(glfwGetProcAddress))) {
        error = "cannot load the GL functions of the window's context";
        Close();
        return false;
    }
    program_ = LinkProgram(kVertex, kFragment);
    glGenVertexArrays(1, &vertexArray_);
    if (!program_) {
        error = "cannot build the view's shader";
        Close();
        return false;
    }
    return true;
}

// GL objects are deleted while their context still exists, then the window, then GLFW itself. Once
// window_ is null, another call does nothing.
void LiveView::Close() {
    if (!window_) return;
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    program_ = vertexArray_ = 0;
    glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
}

bool LiveView::CloseRequested() const {
    return glfwWindowShouldClose(window_);
}

void LiveView::ToggleFullscreen() {
    if (glfwGetWindowMonitor(window_)) {
        // GLFW ignores the refresh rate, the final 0, when the window leaves full screen.
        glfwSetWindowMonitor(window_, nullptr, windowed_[0], windowed_[1], windowed_[2], windowed_[3], 0);
        return;
    }
    GLFWmonitor* target = MonitorAt(monitor_);
    const GLFWvidmode* mode = target ? glfwGetVideoMode(target) : nullptr;
    if (!mode) return;
    // Saved before the switch, because afterwards GLFW would report the full-screen place and
    // size.
    glfwGetWindowPos(window_, &windowed_[0], &windowed_[1]);
    glfwGetWindowSize(window_, &windowed_[2], &windowed_[3]);
    glfwSetWindowMonitor(window_, target, 0, 0, mode->width, mode->height, mode->refreshRate);
}

// Uses the monitor the window fills, or the chosen one when it is windowed, and answers 60 when
// the rate is unknown.
double LiveView::RefreshRate() const {
    GLFWmonitor* monitor = glfwGetWindowMonitor(window_);
    if (!monitor) monitor = MonitorAt(monitor_);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode && mode->refreshRate > 0 ? mode->refreshRate : 60.0;
}

void LiveView::FramebufferSize(int& width, int& height) const {
    glfwGetFramebufferSize(window_, &width, &height);
}

void LiveView::DrawPicture(unsigned int texture, int textureWidth, int textureHeight, int areaWidth, ViewFit fit,
                           const ViewBackground& background) {
    int width = 0, height = 0;
    FramebufferSize(width, height);
    // The plugin and the panel draw with state of their own, so what matters here is set again
    // each time. A leftover scissor box or colour mask would also limit the clear.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.08f, 0.08f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (areaWidth <= 0 || height <= 0 || textureWidth <= 0 || textureHeight <= 0) return;
    // Example: an area of 940 x 720 and a 1920 x 1080 picture give sx = 0.49 and sy = 0.67. Fit
    // takes the smaller, for 940 x 528.75 with y = 95; Fill takes the larger, for 1280 x 720 with
    // x = -170.
    const double sx = double(areaWidth) / textureWidth, sy = double(height) / textureHeight;
    const double scale = fit == ViewFit::Fit ? std::min(sx, sy) : fit == ViewFit::Fill ? std::max(sx, sy) : 1.0;
    const float w = static_cast<float>(textureWidth * scale), h = static_cast<float>(textureHeight * scale);
    // Whole pixels, so a 1:1 picture maps texel to pixel.
    const float x = static_cast<float>(static_cast<int>((areaWidth - w) / 2));
    const float y = static_cast<float>(static_cast<int>((height - h) / 2));
    glEnable(GL_SCISSOR_TEST);
    // Fill and 1:1 can be larger than the area; the scissor cuts off what would spill into the
    // strip to its right.
    glScissor(0, 0, areaWidth, height);
    // glUniform calls write to the program in use, so it is bound before the uniforms are set.
    glUseProgram(program_);
    glUniform4f(glGetUniformLocation(program_, "rect"), x, y, w, h);
    glUniform2f(glGetUniformLocation(program_, "window"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glUniform1i(glGetUniformLocation(program_, "checker"), background.checker ? 1 : 0);
    glUniform3f(glGetUniformLocation(program_, "colour"), background.colour[0], background.colour[1],
                background.colour[2]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray_);
    // The shader derives the corners from gl_VertexID, 0 to 3 giving (0,0), (1,0), (0,1), (1,1),
    // so there is no vertex buffer. A core profile still wants a vertex array bound.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
}

// Has to run before Present, as the back buffer's contents are undefined after a swap.
Image LiveView::ReadWindow() const {
    int width = 0, height = 0;
    FramebufferSize(width, height);
    Image image(width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL returns the bottom row first, so the rows are turned over.
    FlipRows(image);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;  // the window is opaque
    return image;
}

void LiveView::Present() {
    glfwSwapBuffers(window_);
}

// Case does not matter. Unknown text returns false and leaves fit as it was.
bool ParseViewFit(const std::string& text, ViewFit& fit) {
    const std::string t = Lower(text);
    if (t == "fit") return fit = ViewFit::Fit, true;
    if (t == "fill") return fit = ViewFit::Fill, true;
    if (t == "1:1") return fit = ViewFit::Actual, true;
    return false;
}

bool ParseViewBackground(const std::string& text, ViewBackground& background) {
    // Only the flag changes, so the colour is still there when the checkerboard is turned off.
    if (Lower(text) == "checker") return background.checker = true, true;
    std::vector<int> rgb;
    if (!ParseInts(text, 3, rgb)) return false;
    background.checker = false;
    // Numbers outside 0 to 255 are clamped before scaling to 0..1: 300 becomes 1.0, and 128 about
    // 0.502.
    for (size_t i = 0; i < 3; ++i) background.colour[i] = std::clamp(rgb[i], 0, 255) / 255.0f;
    return true;
}

}  // namespace host
