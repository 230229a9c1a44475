/*
 * Runs ffprobe and ffmpeg as child processes through popen and trades text lines or raw RGBA bytes
 * with them. ProbeMedia turns key=value lines into a MediaInfo, the reader parses one PAM picture
 * per ReadFrame until the pipe ends, and the writer pushes headerless frames into its pipe, where
 * closing gives the encoder's final verdict. Each of them owns an FfmpegLog that takes the child's
 * standard error. The log is read only after pclose, when the child has ended and its last message
 * is there.
 */
#include "VideoPipe.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define popen _popen
#define pclose _pclose
// In text mode Windows would translate line ends and stop at a Ctrl-Z byte, which pixel data may
// contain.
constexpr const char* kReadBinary = "rb";
constexpr const char* kWriteBinary = "wb";
#else
#include <unistd.h>
// POSIX defines only "r" and "w" for popen, and its pipes do no translation anyway.
constexpr const char* kReadBinary = "r";
constexpr const char* kWriteBinary = "w";
#endif

namespace host {

std::string ShellQuote(const std::string& text) {
#if defined(_WIN32)
    return "\"" + text + "\"";
#else
    // Nothing is special to the shell inside single quotes except the closing quote, so that one
    // is closed, escaped and reopened: it's becomes 'it'\''s'.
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

// "30000/1001" gives about 29.97. "0/0", with which ffprobe reports an unknown rate, fails the
// denominator test and gives 0, as does any text after the number.
double ParseFrameRate(const std::string& text) {
    char* end = nullptr;
    const double numerator = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return 0.0;
    double rate = numerator;
    if (*end == '/') {
        const char* start = end + 1;
        const double denominator = std::strtod(start, &end);
        if (end == start || denominator <= 0.0) return 0.0;
        rate = numerator / denominator;
    }
    return *end == '\0' && rate > 0.0 ? rate : 0.0;
}

namespace {

// A last line without a line end still counts; false comes only when nothing at all was left to
// read. The character stays an int so that the byte 0xFF is not taken for EOF.
bool ReadLine(FILE* pipe, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(pipe)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

std::string InputArguments(const std::string& source) {
    if (source.rfind("lavfi:", 0) == 0) return "-f lavfi -i " + ShellQuote(source.substr(6));
    // A camera: ffmpeg does not tell a video4linux2 device from a file by itself.
    if (source.rfind("/dev/video", 0) == 0) return "-f v4l2 -i " + ShellQuote(source);
    return "-i " + ShellQuote(source);
}

// Both branches create the file as well as name it, which reserves the name until the shell's
// redirection opens it. An empty result means that no file could be made.
std::string TemporaryLogPath() {
#if defined(_WIN32)
    char folder[MAX_PATH + 1] = {};
    char path[MAX_PATH + 1] = {};
    if (GetTempPathA(sizeof(folder), folder) == 0 || GetTempFileNameA(folder, "qff", 0, path) == 0) return "";
    return path;
#else
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/quarn-ffmpeg-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return "";
    close(fd);
    return name.data();
#endif
}

}  // namespace

std::string FfmpegLog::Redirect(bool verbose) {
    if (verbose) return "";
    // The path is made once and used again by later commands; "2>" empties the file each time, so
    // LastLine sees the latest run only. Without a temporary file the messages go to our standard
    // error.
    if (path_.empty()) path_ = TemporaryLogPath();
    return path_.empty() ? "" : " 2>" + ShellQuote(path_);
}

std::string FfmpegLog::LastLine(const std::string& fallback) const {
    // With an empty path, as after a verbose run, the open fails, the loop reads nothing and the
    // fallback is returned.
    std::ifstream in(path_);
    std::string line, last;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) last = line;
    }
    return last.empty() ? fallback : last;
}

void FfmpegLog::Remove() {
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
}

bool ProbeMedia(const std::string& source, bool verbose, MediaInfo& info, std::string& error) {
    FfmpegLog log;
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=width,height,avg_frame_rate,r_frame_rate,nb_frames,duration:format=format_name,duration "
        "-of default=noprint_wrappers=1 " +
        InputArguments(source) + log.Redirect(verbose);
    FILE* pipe = popen(command.c_str(), kReadBinary);
    if (!pipe) {
        error = "cannot start ffprobe";
        return false;
    }
    // The stream's keys come first: keep the first of each that is known. Matroska gives no stream duration
    // ("N/A"), only the container's, which then gives the clip its length.
    std::map<std::string, std::string> fields;
    std::string line;
    while (ReadLine(pipe, line)) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string& field = fields[line.substr(0, eq)];
        // A stream's duration=N/A is replaced by the container's duration=12.5 further down, while
        // a known value is never overwritten.
        if (field.empty() || field == "N/A") field = line.substr(eq + 1);
    }
    // Closing waits for ffprobe to end, so its exit status and its whole log are there for the
    // error below.
    const int status = pclose(pipe);
    info = MediaInfo();
    info.width = std::atoi(fields["width"].c_str());
    info.height = std::atoi(fields["height"].c_str());
    if (status != 0 || info.width <= 0 || info.height <= 0) {
        error = "cannot read " + source + ": " + log.LastLine("no video in it");
        return false;
    }
    info.fps = ParseFrameRate(fields["avg_frame_rate"]);
    if (info.fps <= 0.0) info.fps = ParseFrameRate(fields["r_frame_rate"]);
    const std::string format = fields["format_name"];
    // ffmpeg's single-picture demuxers have names such as png_pipe; the size test keeps compare
    // from starting before the beginning of a short name.
    info.still = format == "image2" || (format.size() > 5 && format.compare(format.size() - 5, 5, "_pipe") == 0);
    // A missing or "N/A" count reads as 0, which passes the choice on to the duration: 2 s at
    // 29.97 is 59.94, rounded to 60 frames. With neither known, frames stays -1.
    const long counted = std::atol(fields["nb_frames"].c_str());
    const double duration = std::atof(fields["duration"].c_str());
    if (info.still)
        info.frames = 1;
    else if (counted > 0)
        info.frames = counted;
    else if (duration > 0.0 && info.fps > 0.0)
        info.frames = static_cast<long>(duration * info.fps + 0.5);
    return true;
}

bool FfmpegReader::Open(const std::string& source, const std::string& filter, int maxFrames, bool verbose,
                        std::string& error) {
    Close();
    source_ = source;
    framesRead_ = 0;
    std::string command = "ffmpeg -nostdin -loglevel error " + InputArguments(source);
    if (maxFrames > 0) command += " -frames:v " + std::to_string(maxFrames);
    if (!filter.empty()) command += " -vf " + ShellQuote(filter);
    command += " -f image2pipe -c:v pam -pix_fmt rgba -" + log_.Redirect(verbose);
    pipe_ = popen(command.c_str(), kReadBinary);
    if (!pipe_) error = "cannot start ffmpeg to read " + source;
    return pipe_ != nullptr;
}

// One call consumes exactly one header and its pixels, so the pipe stands at the next "P7" or at
// the end. The end closes the pipe, after which further calls return false without touching
// `error`.
bool FfmpegReader::ReadFrame(Image& image, std::string& error) {
    if (!pipe_) return false;
    std::string line;
    if (!ReadLine(pipe_, line)) {
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        // A clean exit without a single frame is an error too; after at least one frame it is the
        // normal end of the stream.
        if (status != 0 || framesRead_ == 0) error = "cannot read " + source_ + ": " + log_.LastLine("no frames in it");
        return false;
    }
    if (line != "P7") {
        error = "cannot read " + source_ + ": ffmpeg sent no PAM frame";
        return false;
    }
    int width = 0, height = 0, depth = 0;
    // Keys may come in any order and others, such as MAXVAL, are passed over. WIDTH 640, HEIGHT
    // 360 and DEPTH 4 announce 921600 bytes right after the ENDHDR line.
    while (ReadLine(pipe_, line) && line != "ENDHDR") {
        if (line.rfind("WIDTH ", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT ", 0) == 0) height = std::atoi(line.c_str() + 7);
        if (line.rfind("DEPTH ", 0) == 0) depth = std::atoi(line.c_str() + 6);
    }
    if (width <= 0 || height <= 0 || depth != 4) {
        error = "cannot read " + source_ + ": ffmpeg sent an unexpected PAM header";
        return false;
    }
    image = Image(width, height);
    if (std::fread(image.rgba.data(), 1, image.rgba.size(), pipe_) != image.rgba.size()) {
        error = "cannot read " + source_ + ": frame truncated";
        return false;
    }
    ++framesRead_;
    return true;
}

void FfmpegReader::Close() {
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
}

bool FfmpegWriter::Open(const std::string& path, const VideoFormat& format, int width, int height, double fps,
                        bool verbose, std::string& error) {
    Close();
    width_ = width;
    height_ = height;
    // The rate as a fraction of whole numbers keeps 29.97 exact enough and the text locale-free.
    const long rate = static_cast<long>(fps * 1000.0 + 0.5);
    // The raw input has no header, so size, pixel format and rate must all be given here. The
    // muxer is named outright, so the extension of `path` does not choose it, and -y lets ffmpeg
    // write over a file already there.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(width) + "x" +
        std::to_string(height) + " -r " + std::to_string(rate) + "/1000 -i - " +
        (*format.filter ? "-vf " + ShellQuote(format.filter) + " " : std::string()) + format.encoder + " -f " +
        format.muxer + " " + ShellQuote(path) + log_.Redirect(verbose);
    pipe_ = popen(command.c_str(), kWriteBinary);
    if (!pipe_) error = "cannot start ffmpeg to write " + path;
    return pipe_ != nullptr;
}

bool FfmpegWriter::WriteFrame(const Image& image, std::string& error) {
    // ffmpeg cuts the raw stream into frames by byte count alone; one frame of another size would
    // shift all that follow.
    if (!pipe_ || image.width != width_ || image.height != height_) {
        error = "video writer: frame size does not match the stream";
        return false;
    }
    if (std::fwrite(image.rgba.data(), 1, image.rgba.size(), pipe_) != image.rgba.size()) {
        std::string ignored;
        // Closed before the log is read, so that ffmpeg has finished its message; the error from
        // Close gives way to the one below.
        Close(ignored);
        error = "ffmpeg stopped encoding: " + log_.LastLine("no message");
        return false;
    }
    return true;
}

// With no pipe open this reports success, so a failure that WriteFrame has already met, closing
// the pipe, is told by that call alone. pclose also flushes what is still buffered, so a late
// encoding error may first show here.
bool FfmpegWriter::Close(std::string& error) {
    if (!pipe_) return true;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    if (status != 0) error = "ffmpeg failed to encode: " + log_.LastLine("no message");
    return status == 0;
}

void FfmpegWriter::Close() {
    std::string ignored;
    Close(ignored);
}

bool ReadStillThroughFfmpeg(const std::string& path, Image& image, std::string& error) {
    FfmpegReader reader;
    if (!reader.Open(path, "", 1, false, error)) return false;
    if (!reader.ReadFrame(image, error)) {
        if (error.empty()) error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace host
