/*
 * Supplies the picture for each frame of a render from a Netpbm file, a generated pattern or
 * ffmpeg. Describe comes first and finds the input's size, rate and length; once the caller has
 * settled the output size from these, Open picks the source and Next is called once per frame in
 * rising order. The three sources share image_, which keeps the last picture so that it can be
 * repeated.
 */
#include "RenderInput.h"

#include <cstdio>

#include "FileSafety.h"
#include "Formats.h"
#include "Patterns.h"

namespace host {

std::string FitFilter(Fit fit, int width, int height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    // rgba first, so that padding is transparent rather than black.
    switch (fit) {
        case Fit::Stretch:
            return "format=rgba,scale=" + w + ":" + h + ",setsar=1";
        case Fit::Crop:
            return "format=rgba,scale=" + w + ":" + h + ":force_original_aspect_ratio=increase,crop=" + w + ":" + h +
                   ",setsar=1";
        case Fit::Pad:
        default:
            // 1920x1080 padded into 640x640 is scaled to 640x360, with (640 - 360) / 2 = 140
            // transparent rows above and below.
            return "format=rgba,scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h +
                   ":(ow-iw)/2:(oh-ih)/2:color=black@0,setsar=1";
    }
}

bool RenderInput::DescribeFile(const RenderOptions& o, std::string& error) {
    if (o.input.rfind("lavfi:", 0) != 0) {
        // Opening the file here gives the system's own reason for a failure; a lavfi graph has no
        // file to open.
        FILE* file = std::fopen(o.input.c_str(), "rb");
        if (!file) {
            error = "cannot open " + o.input + ": " + LastErrorText();
            return false;
        }
        std::fclose(file);
    }
    if (IsNetpbmName(o.input)) {
        if (!ReadNetpbm(o.input, image_, error)) return false;
        facts_.width = image_.width;
        facts_.height = image_.height;
        facts_.frames = 1;
        facts_.still = true;
        return true;
    }
    MediaInfo info;
    if (!ProbeMedia(o.input, o.verbose, info, error)) return false;
    facts_.width = info.width;
    facts_.height = info.height;
    facts_.fps = info.fps;
    facts_.frames = info.frames;
    facts_.still = info.still;
    return true;
}

bool RenderInput::Describe(const RenderOptions& o, std::string& error) {
    o_ = &o;
    facts_ = InputFacts();
    if (!o.input.empty()) return DescribeFile(o, error);
    if (!IsPatternName(o.pattern)) {
        error = "unknown pattern " + o.pattern;
        return false;
    }
    facts_.width = kPatternWidth;
    facts_.height = kPatternHeight;
    facts_.pattern = true;
    // Movement needs the "performer:" prefix, so plain "performer" counts as a still. A moving
    // pattern reports -1 frames, meaning no length of its own.
    facts_.still = o.pattern.rfind("performer:", 0) != 0 || o.pattern == "performer:still";
    facts_.frames = facts_.still ? 1 : -1;
    return true;
}

bool RenderInput::Open(const RenderOptions& o, std::string& error) {
    o_ = &o;
    // A Netpbm picture already at the output size is used as read; at another size it goes through
    // ffmpeg to be fitted.
    native_ = !image_.Empty() && image_.width == o.width && image_.height == o.height;
    if (facts_.pattern || native_) return true;
    std::string filter = FitFilter(o.fit, o.width, o.height);
    // Clip frames follow the render's rate when it differs from the clip's own.
    if (!facts_.still && facts_.fps > 0.0 && o.fps != facts_.fps)
        filter = "fps=" + std::to_string(o.fps) + "," + filter;
    video_ = std::make_unique<FfmpegReader>();
    return video_->Open(o.input, filter, facts_.still ? 1 : o.frames, o.verbose, error);
}

bool RenderInput::Next(int frame, double seconds, const Image*& image, bool& changed, std::string& error) {
    changed = frame == 0;
    if (video_) {
        Image next;
        std::string readError;
        if (video_->ReadFrame(next, readError)) {
            image_ = std::move(next);
            // An empty readError means the stream ended. On frame 0 that is an error even if
            // image_ is filled, since it may still hold the Netpbm picture before fitting.
            changed = true;
        } else if (!readError.empty() || image_.Empty() || frame == 0) {
            error = readError.empty() ? "cannot read " + o_->input + ": no frames in it" : readError;
            return false;
        } else if (!endedEarly_ && frame < o_->clipFrames) {
            endedEarly_ = true;
            warning_ = o_->input + " ended after " + std::to_string(frame) + " of its " +
                       std::to_string(o_->clipFrames) +
                       " frames (damaged or cut short?); the rest repeat its last frame";
        }
    } else if (facts_.pattern && (frame == 0 || !facts_.still)) {
        if (!GeneratePattern(o_->pattern, o_->width, o_->height, seconds, frame, image_, error)) return false;
        changed = true;
    }
    // Points into this object, so the picture holds until the next call.
    image = &image_;
    return true;
}

}  // namespace host
