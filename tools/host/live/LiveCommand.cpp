// `live <plugin> [options]`: the plugin's output in a window at the display's rate, with a panel of its
// controls. Loaded and driven as `render` drives it; a scripted run (--frames) steps the input and the host time
// frame by frame as `render` does, so its frames are the ones `render` makes from the same settings.
#include <glad/gl.h>
#include <CLI/CLI.hpp>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "ControlNames.h"
#include "FileSafety.h"
#include "Formats.h"
#include "LiveInput.h"
#include "LivePanel.h"
#include "LivePlugin.h"
#include "LiveView.h"
#include "PassTimesTap.h"
#include "Preset.h"
#include "Text.h"
#include "VideoPipe.h"

namespace host {

namespace {

// An empty string, or 0 for `frames` and `fps`, means that the option was not given. `cameraGiven`
// is separate because --camera may come without a device and then leaves `camera` empty too.
struct LiveOptions {
    std::string plugin, input, camera, pattern, size, preset, savePreset, still, record, screenshot;
    std::string window = "1280x720", view = "fit", background = "checker";
    std::vector<std::string> sets;
    bool cameraGiven = false, fullscreen = false, checkState = false, passTimes = false, verbose = false;
    int frames = 0, monitor = 0;
    double fps = 0.0;
    float bpm = 120.0f;
};

// Returns the exit code for an error, so that callers can write return Fail(error).
int Fail(const std::string& error) {
    std::cerr << "live: " << error << "\n";
    return 1;
}

// Taps set the tempo from their spacing and put a beat on the last one.
class TapTempo {
public:
    // Averages over the taps kept: taps at 0, 0.5 and 1.0 s are two intervals in one second, 60 x
    // 2 / 1.0 = 120 bpm. A pause of more than 2 s starts a new series, and at most eight taps
    // count, so an old tempo fades out.
    void Tap(double now, float& bpm) {
        if (!taps_.empty() && now - taps_.back() > 2.0) taps_.clear();
        taps_.push_back(now);
        if (taps_.size() > 8) taps_.erase(taps_.begin());
        // Taken before bpm changes, since the time up to this tap ran at the old tempo.
        const double bars = BarsAt(now, bpm);
        if (taps_.size() >= 2) bpm = static_cast<float>(60.0 * (taps_.size() - 1) / (taps_.back() - taps_.front()));
        origin_ = now;
        // Moves to the nearest quarter of a bar, one beat: 1.3 bars is 5.2 beats, rounded to 5, so
        // the bar count goes on from 1.25.
        originBars_ = std::round(bars * 4.0) / 4.0;
    }
    // A bar is four beats, hence 4 x 60 = 240: at 120 bpm a second is half a bar. `now` must be on
    // the same clock as the times given to Tap.
    double BarsAt(double now, float bpm) const { return originBars_ + (now - origin_) * bpm / 240.0; }

private:
    std::vector<double> taps_;
    double origin_ = 0.0, originBars_ = 0.0;
};

// The video --record writes, through the same safe writer as `render --out-video`.
class Recording {
public:
    // Called before the window opens, so a path whose format is refused ends the run early. An
    // empty path means no recording and succeeds; Start then makes no writer, and Write and Finish
    // do nothing.
    bool Prepare(const std::string& path, std::string& error) {
        path_ = path;
        return path.empty() || (VideoFormatOf(path, format_, error) && file_.Prepare(path, error));
    }
    bool Start(int width, int height, double fps, bool verbose, std::string& error) {
        if (path_.empty()) return true;
        writer_ = std::make_unique<FfmpegWriter>();
        // The encoder writes to the temporary name; the path the user gave is left to the commit
        // in Finish.
        return writer_->Open(file_.Temporary(), format_, width, height, fps, verbose, error);
    }
    bool Write(const HostFramebuffer& target, std::string& error) {
        if (!writer_) return true;
        Image frame = target.Read();
        // The frame read back holds premultiplied colour, while a format that keeps alpha is given
        // straight alpha.
        if (format_.alpha) Unpremultiply(frame);
        ++frames_;
        return writer_->WriteFrame(frame, error);
    }
    bool Finish(std::string& error) {
        if (!writer_) return true;
        // The order matters: closing makes ffmpeg complete the file, and a failed close skips the
        // commit, so a broken video does not take the final name.
        const bool ok = writer_->Close(error) && file_.Commit(error);
        writer_.reset();
        if (ok) std::cerr << "live: recorded " << frames_ << " frames to " << path_ << "\n";
        return ok;
    }
    // Stops the encoder; the temporary file goes with this object.
    void Abandon() {
        if (writer_) writer_->Close();
        writer_.reset();
    }
    // Empty exactly when no writer is open, which Interrupted uses to tell whether a recording was
    // running.
    std::string Status() const { return writer_ ? path_ + ", " + std::to_string(frames_) + " frames" : std::string(); }

private:
    std::string path_;
    VideoFormat format_{};
    // Declared before `writer_` and so destroyed after it: the encoder has closed before the
    // temporary file is let go.
    PendingFile file_;
    std::unique_ptr<FfmpegWriter> writer_;
    long frames_ = 0;
};

bool SaveStill(const HostFramebuffer& target, const std::string& path, std::string& error) {
    PictureFormat format = PictureFormat::Png;
    // The format comes from the path and is settled first, so an unsupported name costs no
    // read-back from the GPU.
    if (!PictureFormatOf(path, format, error)) return false;
    Image picture = target.Read();
    if (format == PictureFormat::Png) Unpremultiply(picture);  // PNG keeps straight alpha, PAM what was drawn
    return WriteImage(path, picture, error);
}

// quarn-still-0001.png, -0002, …: the first name not taken in the current folder.
std::string NextStillName() {
    for (int n = 1;; ++n) {
        // The number is padded, not cut, to four digits, so 10000 follows 9999; even the largest
        // int makes 26 characters and fits.
        char name[32];
        std::snprintf(name, sizeof(name), "quarn-still-%04d.png", n);
        if (access(name, F_OK) != 0) return name;
    }
}

bool SavePreset(const LivePlugin& plugin, const std::string& path, std::string& error) {
    const std::string text = FormatPreset(plugin.description(), plugin.values());
    return WriteWholeFile(path, text.data(), text.size(), error);
}

// Settings are applied one by one. The first that is refused stops the loading, with those before
// it already in effect.
bool LoadPreset(LivePlugin& plugin, const std::string& path, std::vector<std::string>& warnings, std::string& error) {
    std::vector<std::string> sets;
    if (!ReadPreset(path, sets, error)) return false;
    for (const std::string& set : sets) {
        if (!plugin.SetByText(set, warnings, error)) return (error = "preset " + path + ": " + error, false);
    }
    return true;
}

// What the view starts with, before a preset and --set, where the plugin has these controls: a Contrast that keeps a
// performer's shadowed side in glyphs and an Inertia that shows the lag without tearing fast limbs apart. The plugin's
// own defaults (a double click on a control) stay what a VJ host starts with.
const char* const kFirstLook[] = {"Contrast=0.3", "Inertia=0.4"};

int Interrupted(Recording& recording) {
    // Asked before Abandon, which drops the writer and with it the status text.
    const bool recorded = !recording.Status().empty();
    recording.Abandon();
    std::cerr << "live: stopped by " << (InterruptExitCode() == 130 ? "SIGINT" : "SIGTERM")
              << (recorded ? "; the recording was not kept\n" : "\n");
    return InterruptExitCode();
}

// Checks the options and describes the input first, then opens the window, the plugin and the
// panel, applies the control values and starts input and recording. Each pass of the loop handles
// events, builds the panel, draws the plugin, records, saves and presents. What follows the loop
// tells an interrupt, an error and a normal end apart, and only the last writes the final files.
// Returns the process exit code.
int RunLive(LiveOptions& lo) {
    InstallInterruptHandlers();
    std::string error;
    RenderOptions o;
    o.plugin = lo.plugin;
    o.verbose = lo.verbose;
    o.fps = lo.fps;
    if (lo.cameraGiven) {
        o.input = lo.camera.empty() ? "/dev/video0" : lo.camera;
        if (access(o.input.c_str(), F_OK) != 0) return Fail("no camera at " + o.input);
    } else {
        o.input = lo.input;
        // The performer is the default only when neither an input nor a pattern was named; with
        // --input the pattern stays empty.
        o.pattern = lo.input.empty() && lo.pattern.empty() ? "performer:walk" : lo.pattern;
    }
    if (!lo.size.empty() && !ParseSize(lo.size, o.width, o.height)) return Fail("--size " + lo.size + ": expected WxH");
    int windowWidth = 0, windowHeight = 0;
    if (!ParseSize(lo.window, windowWidth, windowHeight)) return Fail("--window " + lo.window + ": expected WxH");
    // A generated input is made as large as the window, so glyphs are drawn at the size they are seen, not
    // scaled up from a small frame.
    if (lo.size.empty() && !o.pattern.empty()) o.width = windowWidth, o.height = windowHeight;
    LiveSettings settings;
    settings.bpm = lo.bpm;
    if (!ParseViewFit(lo.view, settings.fit)) return Fail("--view " + lo.view + ": expected fit, fill or 1:1");
    if (!ParseViewBackground(lo.background, settings.background)) {
        return Fail("--background " + lo.background + ": expected checker or r,g,b");
    }
    Recording recording;
    if (!recording.Prepare(lo.record, error)) return Fail(error);
    LiveInput input;
    // Must come before the plugin and the recorder open, as both are given the size in `o`. A
    // scripted run also divides by o.fps, which is still 0 at this point without --fps.
    if (!input.Describe(o, error)) return Fail(error);
    const bool scripted = lo.frames > 0;

    // The shader clock follows the host time, as in `render` (both read at plugin load).
    SetProcessEnvironment("FX_DEMO_CLOCK", true);
    PassTimesTap passTimes;
    if (lo.passTimes) {
        SetProcessEnvironment("FX_PASS_TIMES", true);
        passTimes.Start();
    }
    // Declared before the plugin and the panel, so it is destroyed after them, and both can
    // release what they hold while the window still exists.
    LiveView view;
    // Without a folder in the name, find_last_of gives npos, and npos + 1 wraps to 0, which keeps
    // the whole name.
    const std::string title = "quarn_host live: " + lo.plugin.substr(lo.plugin.find_last_of("/\\") + 1);
    if (!view.Open(title, windowWidth, windowHeight, lo.monitor, lo.fullscreen, !scripted, error)) return Fail(error);
    if (lo.verbose) {
        std::cerr << "GL: " << reinterpret_cast<const char*>(glGetString(GL_VERSION)) << " / "
                  << reinterpret_cast<const char*>(glGetString(GL_RENDERER)) << "\n";
    }
    LivePlugin plugin;
    LivePanel panel;
    if (!plugin.Open(o.plugin, o.width, o.height, lo.checkState, error) || !panel.Open(view.window(), error)) {
        return Fail(error);
    }
    std::vector<std::string> warnings;
    // Only the path for saving and loading from the panel falls back to quarn-preset.json; a file
    // of that name is not read at the start unless --preset names it.
    const std::string presetPath = lo.preset.empty() ? "quarn-preset.json" : lo.preset;
    // A preset that is not there yet is where Ctrl+S will make it.
    const bool presetThere = !lo.preset.empty() && access(lo.preset.c_str(), F_OK) == 0;
    if (!lo.preset.empty() && !presetThere) warnings.push_back(lo.preset + " does not exist yet; Ctrl+S saves it");
    // The order of the three steps from here sets who wins: the first look, then the preset, then
    // --set, each over the one before.
    for (const char* set : kFirstLook) {
        // Another plugin without the control keeps what it has.
        std::vector<std::string> unused;
        std::string ignored;
        plugin.SetByText(set, unused, ignored);
    }
    bool ok = !presetThere || LoadPreset(plugin, lo.preset, warnings, error);
    // `ok` in the condition keeps a preset's failure from being overwritten: no --set is tried
    // after it, and `error` still names the preset.
    for (size_t i = 0; ok && i < lo.sets.size(); ++i) {
        ok = plugin.SetByText(lo.sets[i], warnings, error);
        if (!ok) error = "--set " + error;
    }
    // Printed before the failure test, so the warnings gathered up to an error are seen along with
    // it.
    for (const std::string& w : warnings) std::cerr << "live: warning: " << w << "\n";
    if (!ok) return Fail(error);
    // A scripted video plays at the step of its host time, so 60 frames at 30 fps last 2 s; a live
    // one is declared at the display's refresh rate.
    const double recordFps = scripted ? o.fps : view.RefreshRate();
    if (!input.Start(scripted, error) || !recording.Start(o.width, o.height, recordFps, lo.verbose, error)) {
        return Fail(error);
    }

    LiveStatus status;
    std::string silentNote;
    TapTempo tempo;
    Image picture;
    const double start = glfwGetTime();
    double lastFrameTime = start;
    // A live run has no frame limit. Leaving by a break with `error` empty is a normal end, with
    // text in it a failure, so a step that breaks the loop must set `error` only when something
    // went wrong.
    for (int frame = 0; !scripted || frame < lo.frames; ++frame) {
        glfwPollEvents();
        if (InterruptSignal()) return Interrupted(recording);
        if (view.CloseRequested() || settings.quit) break;
        const double now = glfwGetTime();
        // Frame 45 at 30 fps is always at 1.5 s, however long drawing takes, which makes scripted
        // runs repeatable.
        const double seconds = scripted ? frame / o.fps : now - start;
        // The tap is placed on `seconds`, the clock BarsAt gets below, and handled before it, so
        // the beat moves in this same frame.
        if (settings.tap) tempo.Tap(seconds, settings.bpm);
        settings.tap = false;
        const double bars = tempo.BarsAt(seconds, settings.bpm);
        // Keeps the part of the current bar: 5.5 s at 120 bpm is 2.75 bars from the start, so the
        // phase is 0.75.
        settings.barPhase = static_cast<float>(bars - std::floor(bars));
        status.passTimes = passTimes.LastLine();
        status.recording = recording.Status();
        // Comes before the plugin draws, so a control moved now shows in this frame. Requests
        // raised here are served at different points: full screen, saving and loading further down
        // in this pass, tap and quit at the top of the next.
        panel.Build(plugin, settings, status);
        // A control that cannot act in the others' company says why once, when it comes to that, on the panel's
        // status line and on standard error.
        const std::string note = SilentControlsNote(plugin.description(), plugin.values());
        if (!note.empty() && note != silentNote) {
            std::cerr << "live: note: " << note << "\n";
            status.message = note;
        }
        // Stored even when empty, so a note that goes away and later returns is reported again.
        silentNote = note;
        if (settings.fullscreen) view.ToggleFullscreen();
        // Each request flag is cleared once served; left set, the window would switch at every
        // frame.
        settings.fullscreen = false;

        bool fresh = false;
        if (!input.Take(picture, fresh, error)) break;
        // The input is asked for a picture even while frozen; only the upload is skipped, so the
        // plugin goes on drawing from the last one it was given.
        if (fresh && !settings.frozen && !plugin.Upload(picture, error)) break;
        if (!plugin.Draw(seconds, settings.bpm, settings.barPhase, error)) break;
        status.times = plugin.times();
        // Reads the plugin's own target before the picture is shown, so neither the backdrop nor
        // the panel gets into the video.
        if (!recording.Write(plugin.target(), error)) break;

        if (settings.saveStill) {
            const std::string name = lo.still.empty() ? NextStillName() : lo.still;
            // A failed save is only shown on the panel and the run goes on; the same holds for the
            // presets below.
            status.message = SaveStill(plugin.target(), name, error) ? "saved " + name : error;
        }
        if (settings.savePreset) {
            status.message = SavePreset(plugin, presetPath, error) ? "saved " + presetPath : error;
        }
        if (settings.loadPreset) {
            warnings.clear();
            // New values reach the plugin after this frame was drawn, so they show from the next
            // one.
            status.message = LoadPreset(plugin, presetPath, warnings, error) ? "loaded " + presetPath : error;
        }
        settings.saveStill = settings.savePreset = settings.loadPreset = false;

        int width = 0, height = 0;
        view.FramebufferSize(width, height);
        // The window may be resized at any time, so the space beside the panel is worked out at
        // each frame; a window narrower than the panel gives 0, not a negative width.
        const int area = settings.panelShown ? std::max(0, width - LivePanel::kWidth) : width;
        view.DrawPicture(plugin.target().texture(), o.width, o.height, area, settings.fit, settings.background);
        panel.Draw();
        // Taken once picture and panel are both drawn, and before Present, because OpenGL leaves
        // the back buffer undefined after a swap. A run closed before its last frame writes no
        // screenshot.
        if (scripted && frame == lo.frames - 1 && !lo.screenshot.empty() &&
            !WriteImage(lo.screenshot, view.ReadWindow(), error)) {
            break;
        }
        view.Present();
        const double drawn = glfwGetTime();
        const double interval = drawn - lastFrameTime;
        lastFrameTime = drawn;
        // A running average that starts at the first measured rate: from 60, one frame of 50 ms
        // gives 0.9 x 60 + 0.1 x 20 = 56, so the figure on the panel stays readable.
        if (interval > 0.0) status.fps = status.fps <= 0.0 ? 1.0 / interval : 0.9 * status.fps + 0.1 / interval;
        // Drops the text of a failed save, already shown in the status; otherwise a later normal
        // end would be taken for a failure.
        error.clear();
    }
    // Tested before `error`: Ctrl+C in a terminal reaches ffmpeg as well, so a write to the
    // encoder may fail first, and the exit code should still be the signal's.
    if (InterruptSignal()) return Interrupted(recording);
    if (!error.empty()) {
        recording.Abandon();
        // The state changes are listed here too, but the error decides the exit code: 1, not 3.
        for (const std::string& v : plugin.StateViolations()) std::cerr << "live: GL state changed " << v << "\n";
        return Fail(error);
    }
    if (!lo.still.empty() && !SaveStill(plugin.target(), lo.still, error)) return Fail(error);
    if (!lo.savePreset.empty() && !SavePreset(plugin, lo.savePreset, error)) return Fail(error);
    // Comes after the still and the preset, so if either of them fails the recording is not
    // committed.
    if (!recording.Finish(error)) return Fail(error);
    for (const std::string& v : plugin.StateViolations()) std::cerr << "live: GL state changed " << v << "\n";
    return plugin.StateViolations().empty() ? 0 : 3;
}

}  // namespace

// Only declares the options; the run starts from the callback once the command line is parsed. By
// then this function has returned, so the callback shares ownership of the options the parser
// wrote into.
void AddLiveCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<LiveOptions>();
    CLI::App* c = app.add_subcommand("live", "Show the plugin's output in a window as it is made, with its controls");
    c->add_option("plugin", o->plugin, "The plugin binary (Quarn_ASCII.so)")->required();
    auto* input = c->add_option("--input", o->input, "A clip (played in a loop) or a picture; lavfi:<graph> too");
    // Takes zero or one value, so a bare --camera is valid and the callback has to look at the
    // option's count to notice it.
    auto* camera = c->add_option("--camera", o->camera, "A camera through video4linux2 (default /dev/video0)")
                       ->expected(0, 1)
                       ->type_name("[DEVICE]")
                       ->excludes(input);
    c->add_option("--pattern", o->pattern, "A generated input, as render takes it (default performer:walk)")
        ->excludes(input)
        ->excludes(camera);
    // One value per --set, with repeats gathered in order, so a word after NAME=VALUE is not
    // swallowed as another setting, and the last value for a control wins.
    c->add_option("--set", o->sets, "Control value Name=Value, as render takes it")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    c->add_option("--preset", o->preset,
                  "JSON preset of control values, read at the start when it exists (--set wins) and where Ctrl+S "
                  "saves (default quarn-preset.json)");
    c->add_option("--save-preset", o->savePreset, "Write the control values to this JSON file at the end");
    c->add_option("--size", o->size,
                  "Size of the plugin's frames WxH (default: the input's; a pattern's: the window's)");
    c->add_option("--window", o->window, "Window size WxH")->default_str("1280x720");
    c->add_flag("--fullscreen", o->fullscreen, "Start full screen (F11 switches)");
    c->add_option("--monitor", o->monitor, "The monitor full screen goes to, counted from 0")->default_str("0");
    c->add_option("--view", o->view, "fit, fill or 1:1")->default_str("fit");
    c->add_option("--background", o->background, "Under the picture: checker, or a colour r,g,b in 0..255")
        ->default_str("checker");
    c->add_option("--bpm", o->bpm, "Tempo sent as the host's beat (T taps it)")->default_str("120");
    c->add_option("--record", o->record, "Write every frame shown to a video, as render --out-video does");
    c->add_option("--still", o->still,
                  "Where S saves the plugin's frame (default quarn-still-NNNN.png); with --frames, the last frame");
    // Only positive counts pass the check, which leaves 0 free to mean a live run.
    auto* frames =
        c->add_option("--frames", o->frames, "Draw this many frames, stepping the host time by 1/fps, then end")
            ->check(CLI::PositiveNumber);
    c->add_option("--fps", o->fps, "Frame rate of the host time with --frames (default: the input's, else 30)")
        ->check(CLI::PositiveNumber);
    c->add_option("--screenshot", o->screenshot, "With --frames: the window as a PNG after the last frame")
        ->needs(frames);
    c->add_flag("--check-state", o->checkState, "Fail when a plugMain call changes the host's GL state");
    c->add_flag("--pass-times", o->passTimes, "Show the plugin's pass timings in the panel (sets FX_PASS_TIMES)");
    c->add_flag("-v,--verbose", o->verbose, "Show the GL driver and ffmpeg's own messages");
    c->footer(
        "Keys: Tab panel, F11 full screen, Space freeze the input, T tap tempo, S still, Ctrl+S / Ctrl+L save / "
        "load the preset, Ctrl+Q quit; double click a control for its default. Exit codes: 0 done, 1 error, 3 the "
        "plugin changed the host's GL state (--check-state), 130/143 stopped by SIGINT/SIGTERM (a recording is "
        "then not kept).");
    c->callback([o, camera, &exitCode] {
        o->cameraGiven = camera->count() > 0;
        exitCode = RunLive(*o);
    });
}

}  // namespace host
