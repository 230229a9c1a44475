/*
 * Runs the control panel over the live picture as one Dear ImGui frame per Build and Draw pair.
 * Build starts the frame, reads the keys, then lays out the status, tempo, view and plugin rows;
 * Draw turns the result into GL calls. View choices are written straight into the settings,
 * one-off actions are raised there as flags, and plugin values go through the plugin's Set and
 * Fire, to be used when it next draws. Open has to come before Build, and Close needs the GL
 * context still current.
 */
#include "LivePanel.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Preset.h"

namespace host {

namespace {

// Double click on a control puts its default back.
bool ResetRequested() {
    // Both tests refer to the item submitted last, so this has to be called right after the
    // control's widget, before any text is added to its row.
    return ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
}

const char* FitName(ViewFit fit) {
    return fit == ViewFit::Fit ? "fit" : fit == ViewFit::Fill ? "fill" : "1:1";
}

}  // namespace

bool LivePanel::Open(GLFWwindow* window, std::string& error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // the panel's place is fixed; nothing to remember
    ImGui::StyleColorsDark();
    open_ = true;
    // Passing true lets the backend install its own GLFW callbacks, which pass events on to those
    // already set on the window. A callback set on the window later would replace them and cut the
    // panel off from that input. The GLSL version matches the 4.1 core context that LiveView asks
    // for.
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 410 core")) {
        error = "cannot start the control panel";
        return false;
    }
    return true;
}

// The backends go before the ImGui context because their state hangs from it, and the OpenGL one
// deletes GL objects, so the window's context must still exist. open_ makes a second call, such as
// the destructor's, do nothing.
void LivePanel::Close() {
    if (!open_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    open_ = false;
}

// Turns key presses into settings: the panel and the freeze are toggled in place, the rest are
// request flags that stay set until the caller clears them.
void LivePanel::Keys(LiveSettings& s) {
    const ImGuiIO& io = ImGui::GetIO();
    // While a text field is being edited, as when a BPM is typed in, letters and Space belong to
    // that field and must not trigger shortcuts.
    if (io.WantTextInput) return;
    // The false turns off key repeat, so holding a key down toggles or requests once.
    auto pressed = [](int key) { return ImGui::IsKeyPressed(key, false); };
    if (pressed(GLFW_KEY_TAB)) s.panelShown = !s.panelShown;
    if (pressed(GLFW_KEY_F11) || pressed(GLFW_KEY_F)) s.fullscreen = true;
    if (pressed(GLFW_KEY_SPACE)) s.frozen = !s.frozen;
    if (pressed(GLFW_KEY_T)) s.tap = true;
    // S has two meanings, so the plain key is tested only without Ctrl; otherwise Ctrl+S would
    // save a still as well as a preset.
    if (io.KeyCtrl) {
        if (pressed(GLFW_KEY_S)) s.savePreset = true;
        if (pressed(GLFW_KEY_L)) s.loadPreset = true;
        if (pressed(GLFW_KEY_Q)) s.quit = true;
    } else if (pressed(GLFW_KEY_S)) {
        s.saveStill = true;
    }
}

// One row per control: the widget, its value as text beside it (never under a slider's handle), then the name
// in a column of its own, so that values and names line up down the panel.
void LivePanel::Controls(LivePlugin& plugin) {
    const PluginDescription& d = plugin.description();
    const ImGuiStyle& style = ImGui::GetStyle();
    // What is left of the row after both text columns and the two gaps between the three. With 324
    // pixels available and a spacing of 6, the widget gets 324 - 96 - 40 - 12 = 176.
    const float widget = ImGui::GetContentRegionAvail().x - kNameWidth - kValueWidth - 2.0f * style.ItemSpacing.x;
    const float nameX = ImGui::GetCursorPosX() + widget + kValueWidth + 2.0f * style.ItemSpacing.x;
    std::string group;
    for (size_t i = 0; i < d.parameters.size(); ++i) {
        const ParameterInfo& p = d.parameters[i];
        // Hidden controls are skipped but still counted, since i is also the position in values()
        // and the number that Set and Fire expect.
        if (p.visibility == 0) continue;
        // A heading appears whenever the group differs from that of the last row shown, so a group
        // whose controls are not adjacent gets its heading again.
        if (p.group != group) {
            group = p.group;
            ImGui::Spacing();
            ImGui::TextDisabled("%s", group.c_str());
        }
        // ImGui does not show text after ##, so the widget has no label of its own; the index
        // keeps the ids distinct even when two controls share a name.
        const std::string id = "##" + std::to_string(i);
        float value = plugin.values()[i];
        bool changed = false;
        std::string shown;  // the value as text, for the sliders
        switch (p.type) {
            case hostabi::FF_TYPE_BOOLEAN: {
                bool on = value != 0.0f;
                changed = ImGui::Checkbox(id.c_str(), &on);
                value = on ? 1.0f : 0.0f;
                break;
            }
            case hostabi::FF_TYPE_EVENT:
                // A button carries its own name and has no value to show or reset, so it skips the
                // rest of the row.
                if (ImGui::Button((p.displayName.empty() ? p.name : p.displayName).c_str())) plugin.Fire(i);
                continue;
            case hostabi::FF_TYPE_OPTION: {
                // Finds the entry whose value equals the current one exactly. If none does,
                // current stays -1, the box shows an empty label and no entry is highlighted. With
                // duplicate values the last one counts.
                int current = -1;
                for (size_t e = 0; e < p.elementValues.size(); ++e) {
                    if (p.elementValues[e] == value) current = static_cast<int>(e);
                }
                const char* label = current >= 0 && static_cast<size_t>(current) < p.elementNames.size()
                                        ? p.elementNames[static_cast<size_t>(current)].c_str()
                                        : "";
                // There is no value text for an option, so the box also takes the value column and
                // the gap before it: 176 + 40 + 6 = 222 pixels in the example above.
                ImGui::SetNextItemWidth(widget + kValueWidth + style.ItemSpacing.x);
                if (ImGui::BeginCombo(id.c_str(), label)) {
                    // Stops at the shorter of the two lists, so an entry without both a name and a
                    // value is not offered.
                    for (size_t e = 0; e < p.elementNames.size() && e < p.elementValues.size(); ++e) {
                        if (ImGui::Selectable(p.elementNames[e].c_str(), static_cast<int>(e) == current)) {
                            value = p.elementValues[e];
                            changed = true;
                        }
                    }
                    ImGui::EndCombo();
                }
                break;
            }
            // These kinds get no row, because a control's value is held as a single float.
            case hostabi::FF_TYPE_TEXT:
            case hostabi::FF_TYPE_FILE:
            case hostabi::FF_TYPE_BUFFER:
                continue;
            case hostabi::FF_TYPE_INTEGER: {
                int whole = static_cast<int>(value);
                ImGui::SetNextItemWidth(widget);
                // The empty format keeps ImGui from printing the number on the slider; it is
                // written beside it instead. Without a reported range the slider runs from 0 to
                // 100, and the float slider below from 0 to 1.
                changed = ImGui::SliderInt(id.c_str(), &whole, static_cast<int>(p.hasRange ? p.rangeMin : 0),
                                           static_cast<int>(p.hasRange ? p.rangeMax : 100), "");
                value = static_cast<float>(whole);
                shown = std::to_string(whole);
                break;
            }
            default: {
                ImGui::SetNextItemWidth(widget);
                changed = ImGui::SliderFloat(id.c_str(), &value, p.hasRange ? p.rangeMin : 0.0f,
                                             p.hasRange ? p.rangeMax : 1.0f, "");
                char text[32];
                std::snprintf(text, sizeof(text), "%.3g", value);
                shown = text;
                break;
            }
        }
        // Runs after the widget, so the default wins over whatever the same click did to the
        // slider or checkbox.
        if (ResetRequested()) {
            value = p.defaultValue;
            changed = true;
        }
        if (!shown.empty()) {
            ImGui::SameLine();
            ImGui::TextUnformatted(shown.c_str());
        }
        ImGui::SameLine(nameX);
        ImGui::TextUnformatted((p.displayName.empty() ? p.name : p.displayName).c_str());
        // Writes back only on a change. An integer control holding 2.5 is shown as 2 but keeps 2.5
        // until someone moves it.
        if (changed) plugin.Set(i, value);
    }
}

void LivePanel::Build(LivePlugin& plugin, LiveSettings& s, const LiveStatus& status) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    Keys(s);
    // The keys have been read by now, so Tab can bring the panel back. The ImGui frame is already
    // open, and Draw closes it even when nothing was laid out.
    if (!s.panelShown) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - kWidth, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kWidth), io.DisplaySize.y));
    ImGui::Begin(plugin.description().name.c_str(), nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    // Tight rows, so that every control fits the default 720-line window without scrolling.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 3.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
    // A negative width is measured from the right edge: widgets end 130 pixels before it, which
    // leaves room for their labels.
    ImGui::PushItemWidth(-130.0f);
    ImGui::Text("%.1f fps   plugin GPU %.1f ms, CPU %.1f ms", status.fps, status.times.gpuMs, status.times.cpuMs);
    if (!status.passTimes.empty()) ImGui::TextWrapped("%s", status.passTimes.c_str());
    if (!status.recording.empty())
        ImGui::TextColored(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), "REC %s", status.recording.c_str());
    ImGui::DragFloat("BPM", &s.bpm, 0.1f, 20.0f, 300.0f, "%.1f");
    // The drag limits do not bind a number typed in with Ctrl+click, so the range is enforced
    // here.
    s.bpm = std::clamp(s.bpm, 20.0f, 300.0f);
    ImGui::SameLine();
    if (ImGui::Button("Tap (T)")) s.tap = true;
    char bar[32];
    // Splits the bar into four beats counted from 1: a phase of 0.5 gives 2 + 1, beat 3, and 0.99
    // gives 3 + 1, beat 4.
    std::snprintf(bar, sizeof(bar), "beat %d", static_cast<int>(s.barPhase * 4.0f) + 1);
    ImGui::ProgressBar(s.barPhase, ImVec2(-130.0f, 0.0f), bar);
    ImGui::Checkbox("Freeze input (Space)", &s.frozen);
    ImGui::SameLine();
    ImGui::Checkbox("Checkerboard", &s.background.checker);
    if (ImGui::BeginCombo("View", FitName(s.fit))) {
        for (ViewFit fit : {ViewFit::Fit, ViewFit::Fill, ViewFit::Actual}) {
            if (ImGui::Selectable(FitName(fit), fit == s.fit)) s.fit = fit;
        }
        ImGui::EndCombo();
    }
    if (!s.background.checker) ImGui::ColorEdit3("Background", s.background.colour.data());
    if (ImGui::Button("Still (S)")) s.saveStill = true;
    ImGui::SameLine();
    if (ImGui::Button("Save preset (Ctrl+S)")) s.savePreset = true;
    ImGui::SameLine();
    if (ImGui::Button("Load")) s.loadPreset = true;
    if (!status.message.empty()) ImGui::TextWrapped("%s", status.message.c_str());
    ImGui::TextDisabled("Tab: panel  F11: full screen  Ctrl+Q: quit");
    ImGui::Separator();
    Controls(plugin);
    ImGui::PopItemWidth();
    // The count has to match the two style pushes above.
    ImGui::PopStyleVar(2);
    ImGui::End();
}

void LivePanel::Draw() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace host
