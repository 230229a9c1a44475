// The input of a render: a picture, a video, an ffmpeg generator or a built-in pattern. It first tells what it
// is (size, rate, length) so the render's defaults can follow it, then delivers one picture per frame at the
// render size, fitted as asked.
#pragma once

#include <memory>
#include <string>

#include "Image.h"
#include "RenderOptions.h"
#include "VideoPipe.h"

namespace host {

struct InputFacts {
    int width = 0;
    int height = 0;
    double fps = 0.0;  // 0: none of its own
    long frames = -1;  // -1: no known end
    bool still = false;
    bool pattern = false;
};

class RenderInput {
public:
    // Checks that the input can be opened and learns its facts; nothing is decoded yet but a netpbm picture.
    bool Describe(const RenderOptions& o, std::string& error);
    const InputFacts& facts() const { return facts_; }

    // Starts delivering pictures at o.width x o.height and o.fps.
    bool Open(const RenderOptions& o, std::string& error);
    // The picture for this frame and whether it changed since the previous one. A clip that ends keeps
    // its last picture.
    bool Next(int frame, double seconds, const Image*& image, bool& changed, std::string& error);
    // Once, the line that says a clip ended before the length it gave (a damaged or cut-short file); then "".
    std::string TakeWarning() { return std::move(warning_); }

private:
    bool DescribeFile(const RenderOptions& o, std::string& error);

    const RenderOptions* o_ = nullptr;
    InputFacts facts_;
    bool native_ = false;  // a netpbm picture used as read
    std::unique_ptr<FfmpegReader> video_;
    Image image_;
    std::string warning_;
    bool endedEarly_ = false;
};

// ffmpeg's filter graph that brings a picture of any size to width x height the way `fit` says.
std::string FitFilter(Fit fit, int width, int height);

}  // namespace host
