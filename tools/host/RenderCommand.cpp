// `render <plugin> [options]`: drives the plugin for N frames as a host does and writes the output.
//   --input FILE | --pattern NAME   picture or video (netpbm natively; other formats and lavfi:<graph> through
//                                   ffmpeg), or a generated pattern (see Patterns.h); default grey:128
//   --size WxH                      host framebuffer size (default 640x360); also the input size for patterns
//                                   and video
//   --input-hw WxH                  allocate the input texture larger than its content (padded host textures)
//   --viewport x,y,w,h              host viewport inside the framebuffer (default the whole framebuffer)
//   --set Name=Value|Label          parameter by name; value in the control's units, option by label or index
//   --frames N  --fps F             N frames at host time frame / F (default 1 frame, 60 fps)
//   --time-start T                  host time of the first frame
//   --bpm B --bar-phase P           tempo and the bar phase of the first frame (the phase advances with time)
//   --clear r,g,b,a                 clear colour of the host framebuffer before each frame, 0..255 (default 0,0,0,0)
//   --out FILE                      last frame, .png (straight alpha) or .pam (as rendered: premultiplied)
//   --out-every DIR                 every frame as DIR/frame_NNNN.png
//   --out-video FILE                every frame through ffmpeg, shown over black (.mov keeps alpha)
//   --check-state                   compare the GL state before and after every plugMain call and fail on change
//   --dirty-state                   like --check-state, with textures, a program and a VAO of the host bound
//   --dump-debris FILE              the 96 debris pieces after the last frame, one line each (.json or CSV)
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

#include "Commands.h"
#include "DebrisDump.h"
#include "GLState.h"
#include "HostContext.h"
#include "HostTargets.h"
#include "Patterns.h"
#include "PluginHost.h"
#include "PluginLibrary.h"
#include "Text.h"
#include "VideoPipe.h"

namespace host {

namespace {

struct RenderOptions {
    std::string plugin;
    std::string input;
    std::string pattern = "grey:128";
    int width = 640, height = 360;
    int hardwareWidth = 0, hardwareHeight = 0;
    std::vector<int> viewport;
    std::vector<std::pair<std::string, std::string>> sets;
    int frames = 1;
    double fps = 60.0;
    double timeStart = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::vector<int> clear = {0, 0, 0, 0};
    std::string out, outEvery, outVideo, dumpDebris;
    bool checkState = false;
    bool dirtyState = false;
};

bool ParseOptions(const Arguments& args, RenderOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (a == "--input")
            ok = value(o.input);
        else if (a == "--pattern")
            ok = value(o.pattern);
        else if (a == "--size")
            ok = value(v) && ParseSize(v, o.width, o.height);
        else if (a == "--input-hw")
            ok = value(v) && ParseSize(v, o.hardwareWidth, o.hardwareHeight);
        else if (a == "--viewport")
            ok = value(v) && ParseInts(v, 4, o.viewport);
        else if (a == "--set") {
            ok = value(v) && v.find('=') != std::string::npos;
            if (ok) o.sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        } else if (a == "--frames")
            ok = value(v) && ParseInt(v, o.frames) && o.frames > 0;
        else if (a == "--fps") {
            float f = 0;
            ok = value(v) && ParseFloat(v, f) && f > 0;
            o.fps = f;
        } else if (a == "--time-start") {
            float f = 0;
            ok = value(v) && ParseFloat(v, f);
            o.timeStart = f;
        } else if (a == "--bpm")
            ok = value(v) && ParseFloat(v, o.bpm);
        else if (a == "--bar-phase")
            ok = value(v) && ParseFloat(v, o.barPhase);
        else if (a == "--clear")
            ok = value(v) && ParseInts(v, 4, o.clear);
        else if (a == "--out")
            ok = value(o.out);
        else if (a == "--out-every")
            ok = value(o.outEvery);
        else if (a == "--out-video")
            ok = value(o.outVideo);
        else if (a == "--dump-debris")
            ok = value(o.dumpDebris);
        else if (a == "--check-state")
            o.checkState = true;
        else if (a == "--dirty-state")
            o.checkState = o.dirtyState = true;
        else if (o.plugin.empty() && a.rfind("--", 0) != 0)
            o.plugin = a;
        else
            ok = false;
        if (!ok) {
            error = "bad or incomplete option " + a;
            return false;
        }
    }
    if (o.plugin.empty()) {
        error = "no plugin given";
        return false;
    }
    if (o.viewport.empty()) o.viewport = {0, 0, o.width, o.height};
    return true;
}

// Resolves --set Name=Value|Label against what the host was told by the plugin.
bool ResolveSet(const PluginDescription& d, const std::string& name, const std::string& text, uint32_t& index,
                float& value, std::string& error) {
    for (const ParameterInfo& p : d.parameters) {
        if (p.name != name) continue;
        index = p.index;
        if (p.type == ffgl::FF_TYPE_OPTION) {
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t e = 0; e < p.elementNames.size(); ++e) {
                    bool match = pass == 0 ? p.elementNames[e] == text : Lower(p.elementNames[e]) == Lower(text);
                    if (match) {
                        value = p.elementValues[e];
                        return true;
                    }
                }
            }
            int element = 0;
            if (ParseInt(text, element) && element >= 0 && static_cast<size_t>(element) < p.elementValues.size()) {
                value = p.elementValues[element];
                return true;
            }
        }
        if (p.type == ffgl::FF_TYPE_BOOLEAN) {
            std::string t = Lower(text);
            if (t == "on" || t == "true" || t == "yes") return value = 1.0f, true;
            if (t == "off" || t == "false" || t == "no") return value = 0.0f, true;
        }
        // Anything numeric goes through as it is, including option indices beyond the list.
        if (ParseFloat(text, value)) return true;
        error = "cannot read " + Quoted(text) + " as a value of " + name;
        return false;
    }
    error = "no parameter named " + Quoted(name);
    return false;
}

class FrameInput {
public:
    bool Open(const RenderOptions& o, std::string& error) {
        o_ = &o;
        if (o.input.empty()) return IsPatternName(o.pattern) || (error = "unknown pattern " + o.pattern, false);
        const std::string ext = Lower(o.input.substr(o.input.find_last_of('.') + 1));
        if (o.input.rfind("lavfi:", 0) != 0 && (ext == "pam" || ext == "ppm" || ext == "pgm" || ext == "pnm")) {
            still_ = true;
            return ReadNetpbm(o.input, image_, error);
        }
        video_ = std::make_unique<FfmpegReader>();
        return video_->Open(o.input, o.width, o.height, o.frames, error);
    }

    // The picture for this frame and whether it changed since the previous one.
    bool Next(int frame, double seconds, const Image*& image, bool& changed, std::string& error) {
        changed = frame == 0;
        if (video_) {
            Image next;
            std::string readError;
            if (video_->ReadFrame(next, readError)) {
                image_ = std::move(next);
                changed = true;
            } else if (!readError.empty() || image_.Empty()) {
                error = readError.empty() ? "no frames in " + o_->input : readError;
                return false;
            }  // at the end of the stream the last frame stays
        } else if (!still_) {
            bool animated = o_->pattern.rfind("performer:", 0) == 0 && o_->pattern != "performer:still";
            if (frame == 0 || animated) {
                if (!GeneratePattern(o_->pattern, o_->width, o_->height, seconds, frame, image_, error)) return false;
                changed = true;
            }
        }
        image = &image_;
        return true;
    }

private:
    const RenderOptions* o_ = nullptr;
    bool still_ = false;
    std::unique_ptr<FfmpegReader> video_;
    Image image_;
};

std::string FrameFileName(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame_%04d.png", frame);
    return dir + name;
}

bool WriteOutputs(const RenderOptions& o, const HostFramebuffer& target, int frame, FfmpegWriter* video,
                  std::string& error) {
    const bool last = frame == o.frames - 1;
    if (!video && o.outEvery.empty() && !(last && !o.out.empty())) return true;
    Image premultiplied = target.Read();
    if (video && !video->WriteFrame(premultiplied, error)) return false;
    Image straight = premultiplied;
    Unpremultiply(straight);
    if (!o.outEvery.empty() && !WritePng(FrameFileName(o.outEvery, frame), straight, error)) return false;
    if (last && !o.out.empty()) {
        bool pam = Lower(o.out).size() > 4 && Lower(o.out).compare(o.out.size() - 4, 4, ".pam") == 0;
        if (!WriteImage(o.out, pam ? premultiplied : straight, error)) return false;
    }
    return true;
}

class RenderSession {
public:
    explicit RenderSession(const RenderOptions& o) : o_(o), plugin_(library_) {}
    ~RenderSession() { Close(); }

    bool Open(std::string& error) {
        if (!context_.Create(error)) return false;
        std::cerr << "GL: " << context_.Describe() << "\n";
        if (!library_.Load(o_.plugin, error)) return false;
        if (!target_.Create(o_.width, o_.height, error)) return false;
        if (o_.dirtyState) dirty_ = CreateDirtyHostObjects();
        plugin_.SetStateCheck(o_.checkState);
        if (!plugin_.Initialise(description_, error) || !plugin_.QueryGlobals(description_, error)) return false;
        for (const auto& [name, text] : o_.sets) {
            uint32_t index = 0;
            float value = 0.0f;
            if (!ResolveSet(description_, name, text, index, value, error)) return false;
            sets_.emplace_back(index, value);
        }
        ApplyHostState();
        const auto& v = o_.viewport;
        ffgl::FFGLViewportStruct viewport = {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                                             static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])};
        instance_ = plugin_.Instantiate(viewport);
        if (!instance_) error = "INSTANTIATE_GL failed";
        return instance_ != nullptr;
    }

    bool RenderFrame(int frame, const Image& input, bool inputChanged, std::string& error) {
        if (inputChanged && !input_.Upload(input, o_.hardwareWidth, o_.hardwareHeight, error)) return false;
        const double seconds = o_.timeStart + frame / o_.fps;
        double bars = o_.barPhase + (seconds - o_.timeStart) * o_.bpm / 240.0;
        target_.Clear(o_.clear[0] / 255.0f, o_.clear[1] / 255.0f, o_.clear[2] / 255.0f, o_.clear[3] / 255.0f);
        ApplyHostState();
        for (const auto& [index, value] : sets_) {
            if (!plugin_.SetParameter(instance_, index, value)) {
                error = "SET_PARAMETER failed for parameter " + std::to_string(index);
                return false;
            }
        }
        if (!plugin_.SetTime(instance_, seconds)) return (error = "SET_TIME failed", false);
        if (!plugin_.SetBeatInfo(instance_, o_.bpm, static_cast<float>(bars - std::floor(bars)))) {
            return (error = "SET_BEATINFO failed", false);
        }
        ffgl::FFGLTextureStruct texture = input_.Describe();
        if (!plugin_.Process(instance_, &texture, target_.framebuffer())) {
            error = "PROCESS_OPENGL failed on frame " + std::to_string(frame);
            return false;
        }
        return true;
    }

    void Close() {
        if (instance_) plugin_.Deinstantiate(instance_);
        if (library_.IsLoaded() && context_.IsCreated()) plugin_.Deinitialise();
        instance_ = nullptr;
        if (context_.IsCreated()) {
            input_.Release();
            target_.Release();
            ReleaseDirtyHostObjects(dirty_);
        }
        library_.Unload();
        context_.Destroy();
    }

    const HostFramebuffer& target() const { return target_; }
    const PluginHost& plugin() const { return plugin_; }

private:
    void ApplyHostState() {
        const auto& v = o_.viewport;
        ApplyLegalHostState(static_cast<int>(target_.framebuffer()), {v[0], v[1], v[2], v[3]});
        if (o_.dirtyState) ApplyDirtyHostState(dirty_);
    }

    const RenderOptions& o_;
    HostContext context_;
    PluginLibrary library_;
    PluginHost plugin_;
    PluginDescription description_;
    HostFramebuffer target_;
    InputTexture input_;
    DirtyHostObjects dirty_;
    std::vector<std::pair<uint32_t, float>> sets_;
    ffgl::FFInstanceID instance_ = nullptr;
};

int ReportViolations(const PluginHost& plugin) {
    for (const std::string& v : plugin.StateViolations()) std::cerr << "GL state changed " << v << "\n";
    return plugin.StateViolations().empty() ? 0 : 3;
}

}  // namespace

int RunRender(const Arguments& args) {
    RenderOptions o;
    std::string error;
    if (!ParseOptions(args, o, error)) {
        std::cerr << "render: " << error << "\n";
        return 1;
    }
    FrameInput input;
    RenderSession session(o);
    if (!input.Open(o, error) || !session.Open(error)) {
        std::cerr << "render: " << error << "\n";
        return 1;
    }
    std::unique_ptr<FfmpegWriter> video;
    if (!o.outVideo.empty()) {
        video = std::make_unique<FfmpegWriter>();
        if (!video->Open(o.outVideo, o.width, o.height, o.fps, error)) {
            std::cerr << "render: " << error << "\n";
            return 1;
        }
    }
    DebrisSnapshot debrisBefore, debrisAfter;
    for (int frame = 0; frame < o.frames; ++frame) {
        const Image* picture = nullptr;
        bool changed = false;
        const bool dump = !o.dumpDebris.empty() && frame == o.frames - 1;
        if (dump) debrisBefore = ReadDebrisState();
        if (!input.Next(frame, o.timeStart + frame / o.fps, picture, changed, error) ||
            !session.RenderFrame(frame, *picture, changed, error) ||
            !WriteOutputs(o, session.target(), frame, video.get(), error)) {
            std::cerr << "render: " << error << "\n";
            ReportViolations(session.plugin());
            return 1;
        }
        if (dump) debrisAfter = ReadDebrisState();
    }
    if (!o.dumpDebris.empty() &&
        !WriteDebrisDump(o.dumpDebris, debrisAfter, NewestDebrisBuffer(debrisBefore, debrisAfter), error)) {
        std::cerr << "render: " << error << "\n";
        return 1;
    }
    session.Close();
    if (video && !video->Close()) {
        std::cerr << "render: ffmpeg failed to write " << o.outVideo << "\n";
        return 1;
    }
    return ReportViolations(session.plugin());
}

}  // namespace host
