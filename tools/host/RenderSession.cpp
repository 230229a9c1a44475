/*
 * Drives one plugin through a whole render. Open makes the GL context, the library, the
 * framebuffer and the instance in that order, each step needing the ones before it. RenderFrame
 * then uploads a changed input, sets the host's GL state and the controls, and has the plugin draw
 * into target_. Failures come back as false with a text in `error`, and whatever was made by then
 * is left for Close. The options are held by reference, so they must outlive the session, and
 * their sizes and colours must be worked out before Open.
 */
#include "RenderSession.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace host {

bool RenderSession::CheckSizeLimit(std::string& error) const {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int limit = std::min({texture, renderbuffer, viewport[0], viewport[1]});
    const int largest = std::max({o_.width, o_.height, o_.hardwareWidth, o_.hardwareHeight});
    // A limit of 0 means a query gave no answer, so the check is skipped instead of refusing every
    // size. With a texture limit of 16384 and a viewport limit of 8192, a side of 10000 fails.
    if (limit > 0 && largest > limit) {
        error = "size " + std::to_string(o_.width) + "x" + std::to_string(o_.height) +
                " is larger than this GL driver allows: at most " + std::to_string(limit) + " pixels per side";
        return false;
    }
    return true;
}

bool RenderSession::Open(std::vector<std::string>& warnings, std::string& error) {
    if (!context_.Create(error, o_.glDebug || o_.debugContext)) return false;
    if (o_.verbose) std::cerr << "GL: " << context_.Describe() << "\n";
    if (o_.glDebug && !debug_.Install([](const GLDebugMessage& m) { std::cerr << FormatGLDebugMessage(m) << "\n"; }))
        warnings.push_back("--gl-debug: this GL driver offers no debug context; no driver messages will show");
    if (!CheckSizeLimit(error)) return false;
    if (!library_.Load(o_.plugin, error)) return false;
    if (!target_.Create(o_.width, o_.height, error)) return false;
    if (o_.dirtyState) dirty_ = CreateDirtyHostObjects();
    plugin_.SetStateCheck(o_.checkState);
    if (!plugin_.Initialise(description_, error) || !plugin_.QueryGlobals(description_, error)) return false;
    if (!ResolveSets(warnings, error)) return false;
    // Comes after the plugin's own start-up calls, so that INSTANTIATE_GL meets the host's state
    // and not what those calls left behind.
    ApplyHostState();
    const auto& v = o_.viewport;
    hostabi::FFGLViewportStruct viewport = {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]),
                                            static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])};
    instance_ = plugin_.Instantiate(viewport);
    if (!instance_) error = "the plugin failed to make an instance (INSTANTIATE_GL)";
    return instance_ != nullptr;
}

bool RenderSession::ResolveSets(std::vector<std::string>& warnings, std::string& error) {
    std::vector<float> values;
    for (const ParameterInfo& p : description_.parameters) {
        // Indices may have gaps or come in any order: index 5 on an empty list grows it to 6
        // entries, the unused ones 0.
        if (values.size() <= p.index) values.resize(p.index + 1, 0.0f);
        values[p.index] = p.defaultValue;
    }
    for (size_t i = 0; i < o_.sets.size(); ++i) {
        const std::string& set = o_.sets[i];
        // A value read from the preset file is named by the file, not by a --set nobody typed.
        const std::string from = i < o_.presetSets ? "preset " + o_.presetPath + ": " : "";
        // Only the first '=' splits, so "A=b=c" is the name "A" with the value "b=c".
        const size_t eq = set.find('=');
        if (eq == std::string::npos) {
            error = from + (from.empty() ? "--set " + set + ": expected Name=Value" : set + ": expected Name=Value");
            return false;
        }
        ControlSetting setting;
        std::vector<std::string> said;
        const bool resolved = ResolveControl(description_, set.substr(0, eq), set.substr(eq + 1), setting, said, error);
        for (const std::string& w : said) warnings.push_back(from + w);
        if (!resolved) return (error = from + error, false);
        sets_.push_back(setting);
        // `values` ends up as the defaults overlaid with the sets, a later one winning, so the
        // note below judges what the plugin will really receive.
        if (setting.index < values.size()) values[setting.index] = setting.value;
    }
    const std::string note = SilentControlsNote(description_, values);
    if (!note.empty()) warnings.push_back(note);
    return true;
}

bool RenderSession::RenderFrame(int frame, const Image& input, bool inputChanged, std::string& error) {
    if (inputChanged && !input_.Upload(input, o_.hardwareWidth, o_.hardwareHeight, error)) return false;
    const double seconds = o_.timeStart + frame / o_.fps;
    // Time comes from the frame number, not from a running sum, so rounding does not build up. At
    // 120 bpm a bar lasts 2 seconds: frame 30 at 30 fps adds 0.5 bar to barPhase. timeStart moves
    // the seconds but not the beat.
    const double bars = o_.barPhase + (seconds - o_.timeStart) * o_.bpm / 240.0;
    target_.Clear(o_.clear[0] / 255.0f, o_.clear[1] / 255.0f, o_.clear[2] / 255.0f, o_.clear[3] / 255.0f);
    ApplyHostState();
    for (const ControlSetting& set : sets_) {
        if (!plugin_.SetParameter(instance_, set.index, set.value)) {
            error = "the plugin refused the value of " + set.name;
            return false;
        }
    }
    if (!plugin_.SetTime(instance_, seconds)) return (error = "the plugin refused the time (SET_TIME)", false);
    if (!plugin_.SetBeatInfo(instance_, o_.bpm, static_cast<float>(bars - std::floor(bars)))) {
        return (error = "the plugin refused the tempo (SET_BEATINFO)", false);
    }
    hostabi::FFGLTextureStruct texture = input_.Describe();
    if (!plugin_.Process(instance_, &texture, target_.framebuffer())) {
        error = "the plugin failed to draw frame " + std::to_string(frame) + " (PROCESS_OPENGL)";
        return false;
    }
    return true;
}

// Teardown runs from the inside out: the instance, the plugin, the GL objects while their context
// still exists, the library, and the context last.
void RenderSession::Close() {
    if (instance_) plugin_.Deinstantiate(instance_);
    if (library_.IsLoaded() && context_.IsCreated()) plugin_.Deinitialise();
    instance_ = nullptr;
    if (context_.IsCreated()) {
        input_.Release();
        target_.Release();
        ReleaseDirtyHostObjects(dirty_);
    }
    library_.Unload();
    if (context_.IsCreated()) debug_.Uninstall();
    context_.Destroy();
}

void RenderSession::ApplyHostState() {
    const auto& v = o_.viewport;
    ApplyLegalHostState(static_cast<int>(target_.framebuffer()), {v[0], v[1], v[2], v[3]});
    // Laid over the legal state, so it has to come second.
    if (o_.dirtyState) ApplyDirtyHostState(dirty_);
}

}  // namespace host
