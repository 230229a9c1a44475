// The live view's window: an OpenGL 4.1 core context (GLFW), the plugin's output drawn over a checkerboard or a
// flat colour so its transparency shows, fitted, filling or at its own size, and the window read back for a
// screenshot. Full screen goes to a chosen monitor at that monitor's own mode.
#pragma once

#include <array>
#include <string>

#include "Image.h"

struct GLFWwindow;

namespace host {

enum class ViewFit { Fit, Fill, Actual };

struct ViewBackground {
    bool checker = true;
    std::array<float, 3> colour{0.0f, 0.0f, 0.0f};
};

class LiveView {
public:
    LiveView() = default;
    ~LiveView() { Close(); }
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Opens the window (width x height, or full screen on monitor `monitor`, counted from 0) and makes its
    // context current. `vsync` paces drawing to the display.
    bool Open(const std::string& title, int width, int height, int monitor, bool fullscreen, bool vsync,
              std::string& error);
    void Close();

    GLFWwindow* window() const { return window_; }
    bool CloseRequested() const;
    void ToggleFullscreen();
    // The display's refresh rate (60 when it does not say).
    double RefreshRate() const;
    // Window contents in pixels.
    void FramebufferSize(int& width, int& height) const;

    // Clears the window and draws the texture into the area [0, areaWidth) x [0, height) of the window.
    void DrawPicture(unsigned int texture, int textureWidth, int textureHeight, int areaWidth, ViewFit fit,
                     const ViewBackground& background);
    // What the window shows now (its back buffer, before the swap), rows top-down.
    Image ReadWindow() const;
    void Present();

private:
    GLFWwindow* window_ = nullptr;
    int monitor_ = 0;
    std::array<int, 4> windowed_{};  // x, y, width, height before going full screen
    unsigned int program_ = 0;
    unsigned int vertexArray_ = 0;
};

// "fit", "fill" or "1:1"; and "checker" or "r,g,b" (0..255).
bool ParseViewFit(const std::string& text, ViewFit& fit);
bool ParseViewBackground(const std::string& text, ViewBackground& background);

}  // namespace host
