// The file formats the host writes, chosen by the name's extension in any letter case, and how alpha is stored
// in each. An unknown extension is an error before anything is rendered.
#pragma once

#include <string>

namespace host {

// Lower-case extension without the dot ("" when there is none).
std::string LowerExtension(const std::string& path);

// PAM, PPM, PGM or PNM: read without ffmpeg.
bool IsNetpbmName(const std::string& path);

enum class PictureFormat {
    Png,  // straight alpha, as PNG defines it
    Pam,  // the framebuffer as rendered: premultiplied
};
bool PictureFormatOf(const std::string& path, PictureFormat& format, std::string& error);

struct VideoFormat {
    const char* extension;
    const char* muxer;    // ffmpeg's name of the container (the temporary name must not decide it)
    const char* filter;   // ffmpeg's video filter before encoding ("" for none)
    const char* encoder;  // ffmpeg's output arguments
    bool alpha;           // keeps alpha, straight, as the container expects; otherwise shown over black
};
bool VideoFormatOf(const std::string& path, VideoFormat& format, std::string& error);
// True when the format's encoder pads an odd width or height by one row or column (4:2:0 chroma).
bool PadsToEvenSides(const VideoFormat& format);

// "mp4, .mkv, .mov, .webm": the known video extensions, for a message that puts the first dot.
std::string VideoExtensions();

}  // namespace host
