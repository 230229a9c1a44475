/*
 * Picks picture and video formats by a path's extension, which LowerExtension extracts for every
 * lookup. The video table feeds the lookup, the padding test and the list in the error message, so
 * a new row reaches all three. A failed lookup fills `error` and leaves the caller's format
 * unchanged.
 */
#include "Formats.h"

#include <cctype>
#include <iterator>

namespace host {

namespace {

// Premultiplied colour over black is the colour itself, so the opaque formats take the framebuffer's rgb.
// 4:2:0 chroma needs even sides: an odd size gets one transparent-black row or column.
constexpr const char* kEvenSides = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
const VideoFormat kVideoFormats[] = {
    {"mp4", "mp4", kEvenSides, "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p", false},
    {"mkv", "matroska", kEvenSides, "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p", false},
    {"mov", "mov", "", "-c:v qtrle -pix_fmt argb", true},
    {"webm", "webm", kEvenSides, "-c:v libvpx-vp9 -pix_fmt yuva420p -crf 30 -b:v 0 -deadline good -cpu-used 4", true},
};

}  // namespace

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "out.d/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsNetpbmName(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == "pam" || ext == "ppm" || ext == "pgm" || ext == "pnm";
}

bool PictureFormatOf(const std::string& path, PictureFormat& format, std::string& error) {
    const std::string ext = LowerExtension(path);
    if (ext == "png") return format = PictureFormat::Png, true;
    if (ext == "pam") return format = PictureFormat::Pam, true;
    error = "cannot write " + path + ": unknown picture format (use .png or .pam)";
    return false;
}

bool VideoFormatOf(const std::string& path, VideoFormat& format, std::string& error) {
    const std::string ext = LowerExtension(path);
    for (const VideoFormat& f : kVideoFormats) {
        if (ext == f.extension) return format = f, true;
    }
    error = "cannot write " + path + ": unknown video format (use ." + VideoExtensions() + ")";
    return false;
}

bool PadsToEvenSides(const VideoFormat& format) {
    // Compares pointers, not text: a row counts as padding when it uses kEvenSides itself, not a
    // separate copy of the same filter string.
    return format.filter == kEvenSides;
}

std::string VideoExtensions() {
    std::string list;
    for (const VideoFormat& f : kVideoFormats) list += (list.empty() ? "" : ", .") + std::string(f.extension);
    return list;
}

}  // namespace host
