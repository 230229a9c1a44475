// Video and picture files through ffmpeg pipes (where ffmpeg is installed; the Windows build under wine reads
// and writes netpbm and PNG natively instead).
#pragma once

#include <cstdio>
#include <string>

#include "Image.h"

namespace host {

// Reads frames as PAM pictures from `ffmpeg ... -f image2pipe -c:v pam -`. A source is a file name or
// "lavfi:<graph>" for ffmpeg's generated sources (testsrc2=size=640x360:rate=30 and the like).
class FfmpegReader {
public:
    ~FfmpegReader() { Close(); }
    // width/height > 0 scale every frame to that size.
    bool Open(const std::string& source, int width, int height, int maxFrames, std::string& error);
    // False at the end of the stream.
    bool ReadFrame(Image& image, std::string& error);
    void Close();

private:
    FILE* pipe_ = nullptr;
};

// Encodes premultiplied RGBA frames, shown over black, to a video file (H.264 in .mp4 unless the name says
// otherwise: .mov gets qtrle with alpha).
class FfmpegWriter {
public:
    ~FfmpegWriter() { Close(); }
    bool Open(const std::string& path, int width, int height, double fps, std::string& error);
    bool WriteFrame(const Image& image, std::string& error);
    // Returns false when ffmpeg reported a failure.
    bool Close();

private:
    FILE* pipe_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

bool ReadStillThroughFfmpeg(const std::string& path, Image& image, std::string& error);

// Quotes an argument for the platform's command shell.
std::string ShellQuote(const std::string& text);

}  // namespace host
