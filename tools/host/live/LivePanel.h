// The live view's control panel (Dear ImGui): a widget per control the plugin reports through plugMain (its
// display name, range, option labels and kind), double click back to the default, the figures a performer
// watches, tempo and the keys. Hidden, it still reads the keys, so a full-screen picture can be brought back.
#pragma once

#include <string>

#include "LivePlugin.h"
#include "LiveView.h"

struct GLFWwindow;

namespace host {

// Where the panel and the keys leave the view's settings; the loop reads and clears the requests.
struct LiveSettings {
    bool panelShown = true;
    bool frozen = false;
    float bpm = 120.0f;
    float barPhase = 0.0f;  // of the frame being drawn
    ViewFit fit = ViewFit::Fit;
    ViewBackground background;
    // Requests.
    bool tap = false;
    bool saveStill = false;
    bool savePreset = false;
    bool loadPreset = false;
    bool fullscreen = false;
    bool quit = false;
};

struct LiveStatus {
    double fps = 0.0;
    LiveTimes times;
    std::string passTimes;  // the plugin's last pass timing line, when they are on
    std::string recording;  // "out.mp4, 120 frames" while recording
    std::string message;    // the last thing saved or loaded, or what went wrong
};

class LivePanel {
public:
    LivePanel() = default;
    ~LivePanel() { Close(); }
    LivePanel(const LivePanel&) = delete;
    LivePanel& operator=(const LivePanel&) = delete;

    bool Open(GLFWwindow* window, std::string& error);
    void Close();

    // Reads the keys and builds the panel for this frame; changes go to `plugin` (Set/Fire) and `settings`.
    void Build(LivePlugin& plugin, LiveSettings& settings, const LiveStatus& status);
    // Draws what Build made over the window's back buffer.
    void Draw();

    static constexpr int kWidth = 340;           // pixels the panel takes from the right of the window
    static constexpr float kNameWidth = 96.0f;   // the controls' name column
    static constexpr float kValueWidth = 40.0f;  // a slider's value, beside it

private:
    void Keys(LiveSettings& settings);
    void Controls(LivePlugin& plugin);
    bool open_ = false;
};

}  // namespace host
