// `render <plugin> [options]`: drives the plugin frame by frame as a host does and writes pictures or a video.
// Defaults follow the input (its size, rate and length); outputs appear only when the whole render succeeded.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "CommandLine.h"
#include "Commands.h"
#include "DebrisDump.h"
#include "FileSafety.h"
#include "Formats.h"
#include "Image.h"
#include "Preset.h"
#include "Progress.h"
#include "RenderInput.h"
#include "RenderSession.h"
#include "Text.h"
#include "VideoPipe.h"

namespace host {

namespace {

// "WxH", "Wx" or "xH": a missing side keeps the input's aspect ratio.
bool ResolveSize(RenderOptions& o, const InputFacts& in, std::string& error) {
    // A side left out of --size holds the input's own length until the aspect ratio replaces it
    // below.
    o.width = in.width;
    o.height = in.height;
    if (o.size.empty()) return true;
    const size_t x = o.size.find('x');
    const std::string w = x == std::string::npos ? "" : o.size.substr(0, x);
    const std::string h = x == std::string::npos ? "" : o.size.substr(x + 1);
    // At least one side has to be given: "x" alone is refused, as is text without an x, while
    // "1280x" gives w = "1280" and an empty h.
    bool ok = x != std::string::npos && !(w.empty() && h.empty());
    if (ok && !w.empty()) ok = ParseInt(w, o.width);
    if (ok && !h.empty()) ok = ParseInt(h, o.height);
    if (!ok) {
        error = "--size " + o.size + ": expected WxH, Wx or xH (1280x720, 1280x, x720)";
        return false;
    }
    // Numbers below 1 get a message of their own. A side left empty is not tested here, as it is
    // worked out next.
    if ((!w.empty() && o.width <= 0) || (!h.empty() && o.height <= 0)) {
        error = "--size " + o.size + ": a frame needs at least 1 pixel on each side";
        return false;
    }
    // A 640x360 input with "1280x" gives 1280 * 360 / 640 = 720. The product is taken in double,
    // out of reach of int overflow, and the floor of 1 keeps a very flat input from rounding to a
    // height of 0.
    if (h.empty()) o.height = std::max(1, static_cast<int>(std::lround(o.width * double(in.height) / in.width)));
    if (w.empty()) o.width = std::max(1, static_cast<int>(std::lround(o.height * double(in.width) / in.height)));
    return true;
}

// Turns the text of --input-hw, --viewport, --clear and --background into numbers. It has to
// follow ResolveSize, since the default viewport is the whole frame at its final size. Without
// --background the list o.background is left alone, and PutOverHostColours takes an empty list as
// no background.
bool ResolveHostSide(RenderOptions& o, std::string& error) {
    if (!o.inputHw.empty() && !ParseSize(o.inputHw, o.hardwareWidth, o.hardwareHeight)) {
        error = "--input-hw " + o.inputHw + ": expected WxH";
        return false;
    }
    if (o.viewportText.empty()) {
        o.viewport = {0, 0, o.width, o.height};
    } else if (!ParseInts(o.viewportText, 4, o.viewport)) {
        error = "--viewport " + o.viewportText + ": expected x,y,w,h";
        return false;
    }
    if (!ParseInts(o.clearText, 4, o.clear)) {
        error = "--clear " + o.clearText + ": expected r,g,b,a";
        return false;
    }
    if (!o.backgroundText.empty() &&
        (!ParseInts(o.backgroundText, 3, o.background) ||
         std::any_of(o.background.begin(), o.background.end(), [](int v) { return v < 0 || v > 255; }))) {
        error = "--background " + o.backgroundText + ": expected r,g,b, each 0 to 255";
        return false;
    }
    return true;
}

// What a render takes at this size, measured on llvmpipe (about 25 bytes a pixel: the host's framebuffer and
// input texture, the plugin's full-size targets, the read-back and its straight-alpha copy, the encoder's
// buffer) with room to spare, plus the driver and plugin themselves.
unsigned long long MemoryEstimate(const RenderOptions& o) {
    // Widened before multiplying, as the product of two large ints could overflow.
    const unsigned long long frame = static_cast<unsigned long long>(o.width) * o.height;
    // The input texture is counted at the larger of frame and hardware size on each side. A
    // 16384x16384 frame with no larger --input-hw comes to 8 + 2 + 0.125 = 10.125 units of 2^30
    // bytes.
    const unsigned long long input =
        static_cast<unsigned long long>(std::max(o.width, o.hardwareWidth)) * std::max(o.height, o.hardwareHeight);
    return 32ull * frame + 8ull * input + (128ull << 20);
}

std::string Gigabytes(unsigned long long bytes) {
    // Adding half a unit before the shift rounds to the nearest tenth, with a GB of 2^30 bytes:
    // 10.125 becomes 101 tenths, printed as "10.1 GB".
    const unsigned long long tenths = (bytes * 10 + (1ull << 29)) >> 30;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

// Refused before the GL driver is asked for anything: a frame past the memory there is would otherwise grow
// for minutes and end in the system's out-of-memory killer.
bool CheckMemory(const RenderOptions& o, std::string& error) {
    const unsigned long long needed = MemoryEstimate(o), available = AvailableMemory();
    // An available amount of 0 is taken as not known and lets the render go ahead.
    if (available == 0 || needed <= available) return true;
    error = "size " + std::to_string(o.width) + "x" + std::to_string(o.height) + " needs about " + Gigabytes(needed) +
            " of memory (about 32 bytes a pixel), more than the " + Gigabytes(available) +
            " available; choose a smaller --size";
    return false;
}

// The picture as it would show over what lies under it: the host's --clear colour (the plugin replaces the
// framebuffer's pixels rather than blending over them, so a clear colour would otherwise never show), then an
// opaque --background.
void PutOverHostColours(const RenderOptions& o, Image& picture) {
    const auto& v = o.viewport;
    if (o.clear[3] > 0) {
        uint8_t under[4];
        // The picture holds premultiplied colours, so the clear colour is multiplied by its alpha
        // too, with 127 added for rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. This
        // layer is confined to the viewport rectangle, while the background below fills the whole
        // picture.
        for (int c = 0; c < 3; ++c) under[c] = static_cast<uint8_t>((o.clear[c] * o.clear[3] + 127) / 255);
        under[3] = static_cast<uint8_t>(o.clear[3]);
        CompositeOver(picture, under, v[0], v[1], v[2], v[3]);
    }
    // Comes second because it lies beneath the clear colour: by now the picture already holds the
    // plugin's pixels over that colour. Swapping the two steps would put the opaque background on
    // top of the clear colour's share.
    if (!o.background.empty()) {
        const uint8_t under[4] = {static_cast<uint8_t>(o.background[0]), static_cast<uint8_t>(o.background[1]),
                                  static_cast<uint8_t>(o.background[2]), 255};
        CompositeOver(picture, under, 0, 0, picture.width, picture.height);
    }
}

// Length and rate: the whole clip at its own rate unless told otherwise.
void ResolveTiming(RenderOptions& o, const InputFacts& in, std::vector<std::string>& warnings) {
    const bool fpsGiven = o.fps > 0.0;
    // A still's own rate is passed over, so it gets the default just as an input of unknown rate
    // does.
    if (!fpsGiven) o.fps = in.fps > 0.0 && !in.still ? in.fps : kDefaultFps;
    long clipFrames = in.frames;
    // Counts the clip in frames of the render instead of frames of the file when --fps is given:
    // 300 frames at 30 fps last 10 s, which is 600 frames at --fps 60.
    if (clipFrames > 0 && !in.still && in.fps > 0.0 && fpsGiven) {
        clipFrames = std::lround(clipFrames * o.fps / in.fps);
    }
    // RenderInput::Next compares with this count to tell a clip that was cut short from one that
    // reached its expected end, so it has to be in the render's rate. A still leaves it untouched.
    if (!in.still) o.clipFrames = clipFrames;
    // Zero means that --frames was not given. A length that is not above zero falls back to one
    // frame; that covers moving patterns, while RunRender has already turned away files whose
    // length is negative, meaning unknown.
    if (o.frames == 0) {
        o.frames = static_cast<int>(clipFrames > 0 ? clipFrames : 1);
    } else if (!in.still && clipFrames > 0 && o.frames > clipFrames) {
        // Frames count from 1 in this text: a 90-frame clip with --frames 100 is said to repeat
        // its last one in frames 91 to 100.
        warnings.push_back(o.input + " ends after " + std::to_string(clipFrames) + " frames; frames " +
                           std::to_string(clipFrames + 1) + " to " + std::to_string(o.frames) +
                           " repeat its last frame");
    }
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Settings that render, but not quite as asked: one warning line each, before the first frame.
void NoteAdjustments(const RenderOptions& o, std::vector<std::string>& warnings) {
    const bool measuring = o.checkState || o.passTimes;  // the render itself is then what is asked for
    if (o.out.empty() && o.outEvery.empty() && o.outVideo.empty() && o.dumpDebris.empty() && !measuring)
        warnings.push_back("no --out, --out-every or --out-video: the frames are drawn and nothing is written");
    // One side being too small is enough. The message raises each side separately, so --input-hw
    // 2048x256 for a 1280x720 frame is reported as a 2048x720 texture.
    if (o.hardwareWidth > 0 && (o.hardwareWidth < o.width || o.hardwareHeight < o.height)) {
        warnings.push_back("--input-hw " + o.inputHw + " is smaller than the " + SizeText(o.width, o.height) +
                           " input; the texture is " +
                           SizeText(std::max(o.width, o.hardwareWidth), std::max(o.height, o.hardwareHeight)));
    }
    VideoFormat format{};
    // RenderOutputs::Prepare has already refused a video name without a known format, so the error
    // text has no use here.
    std::string ignored;
    if (!o.outVideo.empty() && VideoFormatOf(o.outVideo, format, ignored) && PadsToEvenSides(format) &&
        (o.width % 2 != 0 || o.height % 2 != 0)) {
        // The remainder by 2 is the pixel added on that side: 641x360 is reported as 642x360.
        warnings.push_back(o.outVideo + " is " + SizeText(o.width + o.width % 2, o.height + o.height % 2) + ", not " +
                           SizeText(o.width, o.height) +
                           ": its encoder needs even sides (one transparent row or "
                           "column added)");
    }
}

// The files a render writes, each prepared (folder checked, temporary name made) before the first frame.
class RenderOutputs {
public:
    // Checks paths and formats before any expensive work. The options are kept by pointer, so they
    // must outlive this object; in return the size, rate and frame count may be settled after this
    // call, because the other methods read them when they need them.
    bool Prepare(const RenderOptions& o, std::string& error) {
        o_ = &o;
        RemoveLeftovers();
        if (!o.out.empty() && (!NotAFolder(o.out, "--out-every for every frame", error) ||
                               !PictureFormatOf(o.out, pictureFormat_, error) || !picture_.Prepare(o.out, error))) {
            return false;
        }
        if (!o.outVideo.empty() &&
            (!NotAFolder(o.outVideo, "--out-every for a folder of frames", error) ||
             !VideoFormatOf(o.outVideo, videoFormat_, error) || !video_.Prepare(o.outVideo, error))) {
            return false;
        }
        return o.outEvery.empty() || frames_.Prepare(o.outEvery, error);
    }

    // Needs the final size and rate, so it is called after ResolveSize and ResolveTiming. From
    // here on a non-null encoder_ is what tells Write, Commit and Abandon that a video is being
    // made.
    bool OpenVideo(std::string& error) {
        if (o_->outVideo.empty()) return true;
        encoder_ = std::make_unique<FfmpegWriter>();
        return encoder_->Open(video_.Temporary(), videoFormat_, o_->width, o_->height, o_->fps, o_->verbose, error);
    }

    bool Write(const HostFramebuffer& target, int frame, std::string& error) {
        const bool last = frame == o_->frames - 1;
        // Skips the read-back when no output wants this frame: with just --out and 90 frames,
        // frames 0 to 88 return here and frame 89 is read.
        if (!encoder_ && o_->outEvery.empty() && !(last && !o_->out.empty())) return true;
        Image premultiplied = target.Read();
        PutOverHostColours(*o_, premultiplied);
        // Both forms are kept because the outputs differ: PNG and video with alpha take straight
        // colours, while PAM and video without alpha take the premultiplied ones, which equal the
        // picture laid over black.
        Image straight = premultiplied;
        Unpremultiply(straight);
        if (encoder_ && !encoder_->WriteFrame(videoFormat_.alpha ? straight : premultiplied, error)) return false;
        if (!o_->outEvery.empty()) {
            char name[32];
            // Numbered from 0 and padded to at least four digits, so frame 10000 simply gets a
            // longer name; the largest int still fits the 32 bytes.
            std::snprintf(name, sizeof(name), "frame_%04d.png", frame);
            if (!WriteImage(frames_.Temporary(name), straight, error)) return false;
        }
        if (last && !o_->out.empty()) {
            const std::vector<uint8_t> bytes =
                pictureFormat_ == PictureFormat::Pam ? EncodePam(premultiplied) : EncodePng(straight);
            FILE* file = std::fopen(picture_.Temporary().c_str(), "wb");
            bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            // The close is checked as well, because buffered bytes may fail to reach the disk at
            // that moment. It also runs after a short write, so the handle is released either way.
            if (file && std::fclose(file) != 0) ok = false;
            if (!ok) return (error = "cannot write " + o_->out + ": " + LastErrorText(), false);
        }
        return true;
    }

    // Finishes the video and puts every file in place; nothing is replaced unless all of them are complete.
    // `warnings` names frames of an earlier, longer sequence left in the --out-every folder (or removed).
    bool Commit(std::vector<std::string>& warnings, std::string& error) {
        // Closing comes first because it completes the video; if the encoder fails here, no output
        // has been moved into place yet.
        if (encoder_ && !encoder_->Close(error)) return false;
        OutputCommit commit;  // a stop asked for from here on lets the outputs go in place
        if (!picture_.Commit(error) || !video_.Commit(error)) return false;
        std::vector<std::string> stale;
        // The frame count goes along so that files numbered past the end of this render can be
        // told apart. Their names come back in `stale`, and --overwrite decides between removing
        // them and naming them in the warning.
        if (!o_->outEvery.empty() && !frames_.Commit(o_->frames, o_->overwrite, stale, error)) return false;
        commit.Done();
        if (!stale.empty()) warnings.push_back(DescribeStaleFrames(o_->outEvery, stale, o_->overwrite));
        return true;
    }

    // Stops the encoder; the temporary files go when this object does.
    void Abandon() {
        if (encoder_) encoder_->Close();
    }

private:
    // An output named like a folder that exists would otherwise be refused for its "extension".
    static bool NotAFolder(const std::string& path, const char* instead, std::string& error) {
        // With an error code instead of an exception, a path that cannot be examined counts as no
        // folder and is left to the steps that follow.
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) return true;
        error = "cannot write " + path + ": it is a folder (name a file in it, or use " + instead + ")";
        return false;
    }

    // Temporary outputs of earlier runs that were killed (their process is gone) in the folders this run writes.
    void RemoveLeftovers() const {
        std::vector<std::string> folders;
        if (!o_->out.empty()) folders.push_back(FolderOf(o_->out));
        if (!o_->outVideo.empty()) folders.push_back(FolderOf(o_->outVideo));
        if (!o_->outEvery.empty()) {
            // Trailing separators are dropped so that the path names the folder itself:
            // "out/frames/" becomes "out/frames". The length test keeps a lone "/" from turning
            // into an empty path. Both this folder and the one that holds it are searched.
            std::string trimmed = o_->outEvery;
            while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
            folders.push_back(trimmed);
            folders.push_back(FolderOf(trimmed));
        }
        // unique drops neighbouring duplicates, hence the sort before it. A picture and a video
        // written to the same folder then have it searched once.
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const std::string& folder : folders) {
            for (const std::string& name : RemoveStalePartials(folder))
                std::cerr << "render: removed " << (folder == "." ? name : folder + "/" + name)
                          << ", left by an earlier render that was killed\n";
        }
    }

    // Set by Prepare, which must run before OpenVideo, Write or Commit.
    const RenderOptions* o_ = nullptr;
    PictureFormat pictureFormat_ = PictureFormat::Png;
    VideoFormat videoFormat_{};
    PendingFile picture_;
    PendingFile video_;
    PendingFolder frames_;
    // Declared last so that it is destroyed first: the encoder is gone before video_ lets go of
    // the temporary file being written.
    std::unique_ptr<FfmpegWriter> encoder_;
};

// Prints each change and turns the list into the exit code, 3 when there is an entry and 0 when
// there is none. The failure path in RenderFrames calls it for the messages alone.
int ReportViolations(const PluginHost& plugin) {
    for (const std::string& v : plugin.StateViolations()) std::cerr << "GL state changed " << v << "\n";
    return plugin.StateViolations().empty() ? 0 : 3;
}

// The first name that is not empty wins: the caller's own label, then the video, the frame folder
// and the single picture.
std::string ProgressLabel(const RenderOptions& o) {
    if (!o.progressLabel.empty()) return o.progressLabel;
    if (!o.outVideo.empty()) return o.outVideo;
    if (!o.outEvery.empty()) return o.outEvery;
    return o.out.empty() ? "render" : o.out;
}

// Returns the exit code 1, so that a caller can report and leave in one statement.
int Fail(const std::string& error) {
    std::cerr << "render: " << error << "\n";
    return 1;
}

// Nothing is committed on this path, so the temporary files go with `outputs` and existing files
// stay as they were.
int Interrupted(RenderOutputs& outputs) {
    outputs.Abandon();
    std::cerr << "render: " << StoppedBySignalText() << "; no output written\n";
    return InterruptExitCode();
}

// Takes each frame through the input, the plugin and the outputs in that order, then commits.
// Size, rate and length must be settled by now, since the input filter, the encoder and the loop
// depend on them. A return before Commit leaves files from earlier renders untouched.
int RenderFrames(RenderOptions& o, RenderInput& input, RenderSession& session, RenderOutputs& outputs) {
    std::string error;
    if (!input.Open(o, error) || !outputs.OpenVideo(error)) return Fail(error);
    Progress progress(o.frames, ProgressLabel(o), o.quiet);
    for (int frame = 0; frame < o.frames; ++frame) {
        if (InterruptSignal()) return Interrupted(outputs);
        progress.Begin(frame);
        const Image* picture = nullptr;
        bool changed = false;
        // Host time comes from the frame number instead of a running sum, so rounding errors do
        // not build up: frame 45 at 30 fps with --time-start 2 gets 2 + 1.5 = 3.5 s.
        if (!input.Next(frame, o.timeStart + frame / o.fps, picture, changed, error) ||
            !session.RenderFrame(frame, *picture, changed, error) || !outputs.Write(session.target(), frame, error)) {
            // A stop can show up as a failed read or write, so the signal is asked about first and
            // the run reports the stop instead of a misleading error.
            if (InterruptSignal()) return Interrupted(outputs);
            outputs.Abandon();
            ReportViolations(session.plugin());
            return Fail(error);
        }
        const std::string warning = input.TakeWarning();
        if (!warning.empty()) std::cerr << "render: warning: " << warning << "\n";
        progress.Update(frame + 1);
    }
    // The loop tests for a stop before each frame, so one that arrives during the last frame is
    // caught here, while the outputs can still be held back.
    if (InterruptSignal()) return Interrupted(outputs);
    session.Close();
    std::vector<std::string> warnings;
    if (!outputs.Commit(warnings, error)) return Fail(error);
    for (const std::string& w : warnings) std::cerr << "render: warning: " << w << "\n";
    // The dump is completed after the commit: if it fails, the exit code is 1 although the
    // pictures and the video are already in place.
    if (!o.dumpDebris.empty() && !FinishDebrisDump(o.dumpDebris, error)) return Fail(error);
    progress.Finish(o.frames);
    // State changes do not hold back the outputs, which are in place even when this returns 3. The
    // list is read after session.Close, so it has to survive that call.
    return ReportViolations(session.plugin());
}

// Settles the options in steps that build on each other, then opens the plugin and renders. Output
// paths and the input are checked first, then size, host side, memory and timing, so a mistake in
// the options ends the run before the plugin is loaded.
int RunRender(RenderOptions& o) {
    InstallInterruptHandlers();
    // A frame can take minutes and a driver call cannot be left halfway: a stop that the frame loop has not
    // acted on within this time ends the run from outside it, with the same cleanup and message.
    EndStoppedRunAfter("render", 2.0);
    std::string error;
    RenderOutputs outputs;
    RenderInput input;
    std::vector<std::string> warnings;
    if (o.input.empty() && o.pattern.empty()) {
        o.pattern = "grey:128";
        warnings.push_back("no --input or --pattern: the plugin gets plain grey (--pattern grey:128)");
    }
    if (!outputs.Prepare(o, error) || !input.Describe(o, error)) return Fail(error);
    // The order matters: ResolveHostSide uses the size for its default viewport, and CheckMemory
    // needs both the frame size and the hardware size.
    if (!ResolveSize(o, input.facts(), error) || !ResolveHostSide(o, error) || !CheckMemory(o, error))
        return Fail(error);
    // A moving pattern has no length either but is let through, and ResolveTiming then gives it
    // one frame.
    if (o.frames == 0 && input.facts().frames < 0 && !input.facts().pattern) {
        return Fail(o.input + " has no known length: give --frames");
    }
    ResolveTiming(o, input.facts(), warnings);
    // The shader clock follows the host time of each frame, so renders repeat exactly (read at plugin load).
    SetProcessEnvironment("FX_DEMO_CLOCK", !o.realClock);
    // Also read once at plugin load; without the flag the caller's own FX_PASS_TIMES stays in force.
    if (o.passTimes) SetProcessEnvironment("FX_PASS_TIMES", true);
    // Read when the instance is made; a scratch file left by an earlier render is no dump of this one.
    if (!o.dumpDebris.empty()) std::remove(DebrisDumpScratch(o.dumpDebris).c_str());
    SetProcessEnvironmentValue(kDebrisDumpVariable, o.dumpDebris.empty() ? "" : DebrisDumpScratch(o.dumpDebris));
    RenderSession session(o);
    const bool opened = session.Open(warnings, error);
    // Added once the session is open; when opening fails, the warnings gathered so far are still
    // printed, ahead of the error.
    if (opened) NoteAdjustments(o, warnings);
    for (const std::string& w : warnings) std::cerr << "render: warning: " << w << "\n";
    if (!opened) return Fail(error);
    return RenderFrames(o, input, session, outputs);
}

}  // namespace

// The options live behind shared pointers because the parser fills them, and the callback reads
// them, after this function has returned. exitCode is held by reference and must outlive the
// parse.
void AddRenderCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<RenderOptions>();
    auto preset = std::make_shared<std::string>();
    CLI::App* c = app.add_subcommand("render", "Drive the plugin frame by frame as a host does and write the result");
    c->add_option("plugin", o->plugin, "The plugin binary (Quarn_ASCII.so or .dll)")->required();
    auto* input = c->add_option("--input", o->input,
                                "Picture or video: PAM/PPM/PGM natively; other formats and lavfi:<graph> through "
                                "ffmpeg");
    c->add_option("--pattern", o->pattern,
                  "Generated input instead: grey:<level>[:<alpha>], gradient, bars, "
                  "performer[:still|walk|dance|startstop|jitter][:dark] (default grey:128)")
        ->excludes(input);
    c->add_option("--size", o->size,
                  "Output size WxH; Wx or xH keeps the input's aspect ratio (default: the input's size, 640x360 "
                  "for patterns)");
    c->add_option("--fit", o->fit, "How an input of another aspect ratio fills the frame: stretch, pad, crop")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, Fit>{{"stretch", Fit::Stretch}, {"pad", Fit::Pad}, {"crop", Fit::Crop}},
            CLI::ignore_case))
        ->option_text("stretch|pad|crop (default pad)");
    // ResolveTiming reads 0 as "not given", so the check keeps 0 from being typed. The same holds
    // for --fps below.
    c->add_option("--frames", o->frames, "Frames to render (default: the whole clip, one for a still)")
        ->check(GreaterThanZero());
    c->add_option("--fps", o->fps, "Frame rate of the host time (default: the input's, else 30)")
        ->check(GreaterThanZero());
    // default_str sets just the text shown in the help; the value in use comes from RenderOptions,
    // so the two have to be kept in step.
    c->add_option("--time-start", o->timeStart, "Host time of the first frame in seconds")->default_str("0");
    c->add_option("--bpm", o->bpm, "Tempo")->default_str("120");
    c->add_option("--bar-phase", o->barPhase, "Bar phase of the first frame (advances with the time)")
        ->default_str("0");
    // Each --set takes exactly one value, so it does not swallow a plugin path that follows it,
    // and TakeAll gathers repeated ones in the order given.
    c->add_option("--set", o->sets,
                  "Control value: Name=Value; names as shown (\"Cell Size\") or as named (Cell_Size), any case; "
                  "options by label or index; switches on/off")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    c->add_option("--preset", *preset, "Control values from a JSON preset (as the live view saves them); --set wins");
    c->add_option("--input-hw", o->inputHw, "Allocate the input texture at WxH, larger than its content");
    c->add_option("--viewport", o->viewportText, "Host viewport x,y,w,h (default: the whole frame)");
    c->add_option("--clear", o->clearText,
                  "Host framebuffer colour before each frame, r,g,b,a in 0..255; the picture is written as it shows "
                  "over it")
        ->default_str("0,0,0,0");
    c->add_option("--background", o->backgroundText,
                  "Write every output over an opaque colour r,g,b in 0..255 (as the live view shows it)");
    c->add_option("--out", o->out, "Last frame as .png (straight alpha) or .pam (premultiplied, as rendered)");
    c->add_option("--out-every", o->outEvery,
                  "Every frame as DIR/frame_NNNN.png (the folder must exist); the frames appear only when the whole "
                  "render succeeded");
    c->add_flag("--overwrite", o->overwrite,
                "Remove frames of an earlier, longer sequence from the --out-every folder (else a warning names "
                "them)");
    c->add_option("--out-video", o->outVideo,
                  "Every frame through ffmpeg: .mp4/.mkv (H.264, over black), .mov (QuickTime Animation) or "
                  ".webm (VP9), both with straight alpha");
    c->add_option("--dump-debris", o->dumpDebris,
                  "The 96 debris pieces after the last frame, one line each: .json, else CSV");
    c->add_flag("--check-state", o->checkState, "Fail when a plugMain call changes the host's GL state");
    c->add_flag("--dirty-state", o->dirtyState, "Like --check-state, with host textures, a program and a VAO bound");
    c->add_flag("--real-clock", o->realClock,
                "Let the plugin's shader clock run on real time (default: it follows the host time, so renders "
                "repeat exactly)");
    c->add_flag("--pass-times", o->passTimes,
                "Every 30 frames the plugin prints the GPU milliseconds of its eight groups of passes to standard "
                "error (sets FX_PASS_TIMES)");
    c->add_flag("--gl-debug", o->glDebug,
                "Render on a debug context and print every message of the GL driver (KHR_debug) with the plugin's "
                "pass that was drawing");
    c->add_flag("-q,--quiet", o->quiet, "No progress line");
    c->add_option("--progress-label", o->progressLabel,
                  "Name of the work in progress lines (default: the output's name)");
    c->add_flag("-v,--verbose", o->verbose, "Show the GL driver and ffmpeg's own messages");
    c->footer(
        "Outputs are written under a temporary name and appear only when the whole render succeeded; an existing "
        "file is left as it was otherwise. Exit codes: 0 done, 1 error, 3 the plugin changed the host's GL "
        "state, 130/143 stopped by SIGINT/SIGTERM.");
    c->callback([o, preset, &exitCode] {
        // The dirty state is there to provoke changes that the check then reports, so it switches
        // the check on.
        if (o->dirtyState) o->checkState = true;
        std::vector<std::string> presetSets;
        std::string error;
        if (!preset->empty() && !ReadPreset(*preset, presetSets, error)) return void(exitCode = Fail(error));
        // Preset values go in front because a later setting of the same control wins: Cell_Size=12
        // from the preset followed by --set Cell_Size=20 renders with 20.
        o->sets.insert(o->sets.begin(), presetSets.begin(), presetSets.end());
        o->presetPath = *preset;
        // Marks how many entries at the front of o->sets came from the preset, so it has to match
        // the insertion above.
        o->presetSets = presetSets.size();
        exitCode = RunRender(*o);
    });
}

}  // namespace host
