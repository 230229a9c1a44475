#include "VideoPipe.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
constexpr const char* kReadBinary = "rb";
constexpr const char* kWriteBinary = "wb";
#else
constexpr const char* kReadBinary = "r";
constexpr const char* kWriteBinary = "w";
#endif

namespace host {

std::string ShellQuote(const std::string& text) {
#if defined(_WIN32)
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
#endif
}

namespace {

bool ReadLine(FILE* pipe, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(pipe)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

std::string InputArguments(const std::string& source) {
    if (source.rfind("lavfi:", 0) == 0) return "-f lavfi -i " + ShellQuote(source.substr(6));
    return "-i " + ShellQuote(source);
}

}  // namespace

bool FfmpegReader::Open(const std::string& source, int width, int height, int maxFrames, std::string& error) {
    Close();
    std::string command = "ffmpeg -nostdin -loglevel error " + InputArguments(source);
    if (maxFrames > 0) command += " -frames:v " + std::to_string(maxFrames);
    if (width > 0 && height > 0) {
        command += " -vf " + ShellQuote("scale=" + std::to_string(width) + ":" + std::to_string(height));
    }
    command += " -f image2pipe -c:v pam -pix_fmt rgba -";
    pipe_ = popen(command.c_str(), kReadBinary);
    if (!pipe_) error = "cannot start ffmpeg: " + command;
    return pipe_ != nullptr;
}

bool FfmpegReader::ReadFrame(Image& image, std::string& error) {
    if (!pipe_) return false;
    std::string line;
    if (!ReadLine(pipe_, line)) return false;
    if (line != "P7") {
        error = "ffmpeg sent no PAM frame";
        return false;
    }
    int width = 0, height = 0, depth = 0;
    while (ReadLine(pipe_, line) && line != "ENDHDR") {
        if (line.rfind("WIDTH ", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT ", 0) == 0) height = std::atoi(line.c_str() + 7);
        if (line.rfind("DEPTH ", 0) == 0) depth = std::atoi(line.c_str() + 6);
    }
    if (width <= 0 || height <= 0 || depth != 4) {
        error = "ffmpeg sent an unexpected PAM header";
        return false;
    }
    image = Image(width, height);
    if (std::fread(image.rgba.data(), 1, image.rgba.size(), pipe_) != image.rgba.size()) {
        error = "ffmpeg frame truncated";
        return false;
    }
    return true;
}

void FfmpegReader::Close() {
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
}

bool FfmpegWriter::Open(const std::string& path, int width, int height, double fps, std::string& error) {
    Close();
    width_ = width;
    height_ = height;
    const bool alpha = path.size() > 4 && path.compare(path.size() - 4, 4, ".mov") == 0;
    std::string codec = alpha ? "-c:v qtrle" : "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p";
    std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(width) +
                          "x" + std::to_string(height) + " -r " + std::to_string(fps) + " -i - " + codec + " " +
                          ShellQuote(path);
    pipe_ = popen(command.c_str(), kWriteBinary);
    if (!pipe_) error = "cannot start ffmpeg: " + command;
    return pipe_ != nullptr;
}

bool FfmpegWriter::WriteFrame(const Image& image, std::string& error) {
    if (!pipe_ || image.width != width_ || image.height != height_) {
        error = "video writer: frame size does not match the stream";
        return false;
    }
    if (std::fwrite(image.rgba.data(), 1, image.rgba.size(), pipe_) != image.rgba.size()) {
        error = "video writer: ffmpeg stopped reading";
        return false;
    }
    return true;
}

bool FfmpegWriter::Close() {
    if (!pipe_) return true;
    int status = pclose(pipe_);
    pipe_ = nullptr;
    return status == 0;
}

bool ReadStillThroughFfmpeg(const std::string& path, Image& image, std::string& error) {
    FfmpegReader reader;
    if (!reader.Open(path, 0, 0, 1, error)) return false;
    if (!reader.ReadFrame(image, error)) {
        if (error.empty()) error = "ffmpeg could not decode " + path;
        return false;
    }
    return true;
}

}  // namespace host
