// Video and picture files through ffmpeg pipes (where ffmpeg is installed; the Windows build under wine reads
// and writes netpbm and PNG natively instead). ffmpeg's own messages go to a log file that is read back for
// the one line a failure reports, or straight to standard error with `verbose`.
#pragma once

#include <cstdio>
#include <string>

#include "Formats.h"
#include "Image.h"

namespace host {

// What ffprobe says about the first video stream of a source.
struct MediaInfo {
    int width = 0;
    int height = 0;
    double fps = 0.0;  // 0 when unknown
    long frames = -1;  // -1 when unknown (an endless generator, a stream without a length)
    bool still = false;
};

// A source is a file name or "lavfi:<graph>" for ffmpeg's generated sources (testsrc2=size=640x360:rate=30).
bool ProbeMedia(const std::string& source, bool verbose, MediaInfo& info, std::string& error);

// ffmpeg's diagnostics, kept in a temporary file.
class FfmpegLog {
public:
    FfmpegLog() = default;
    ~FfmpegLog() { Remove(); }
    FfmpegLog(const FfmpegLog&) = delete;
    FfmpegLog& operator=(const FfmpegLog&) = delete;

    // The redirection to append to a command ("" when verbose: ffmpeg writes to our standard error).
    std::string Redirect(bool verbose);
    // The last non-empty line ffmpeg wrote, or `fallback`.
    std::string LastLine(const std::string& fallback) const;
    void Remove();

private:
    std::string path_;
};

// Reads frames as PAM pictures from `ffmpeg ... -f image2pipe -c:v pam -`.
class FfmpegReader {
public:
    ~FfmpegReader() { Close(); }
    // `filter` is an ffmpeg video filter graph ("" for none); maxFrames > 0 stops after that many.
    bool Open(const std::string& source, const std::string& filter, int maxFrames, bool verbose, std::string& error);
    // False at the end of the stream; `error` is set when the stream ended because ffmpeg failed.
    bool ReadFrame(Image& image, std::string& error);
    void Close();

private:
    std::string source_;
    FILE* pipe_ = nullptr;
    FfmpegLog log_;
    int framesRead_ = 0;
};

// Encodes RGBA frames to a video file in `format` (straight alpha for formats that keep it, else premultiplied
// colour, which is the picture shown over black).
class FfmpegWriter {
public:
    ~FfmpegWriter() { Close(); }
    bool Open(const std::string& path, const VideoFormat& format, int width, int height, double fps, bool verbose,
              std::string& error);
    bool WriteFrame(const Image& image, std::string& error);
    // False with `error` set when ffmpeg reported a failure.
    bool Close(std::string& error);
    void Close();

private:
    FILE* pipe_ = nullptr;
    FfmpegLog log_;
    int width_ = 0;
    int height_ = 0;
};

bool ReadStillThroughFfmpeg(const std::string& path, Image& image, std::string& error);

// Quotes an argument for the platform's command shell.
std::string ShellQuote(const std::string& text);

// Parses "30/1", "30000/1001" or "25"; 0 when it is none of these or the rate is not positive.
double ParseFrameRate(const std::string& text);

}  // namespace host
