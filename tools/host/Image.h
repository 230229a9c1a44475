// RGBA8 pictures, rows top-down as files store them, and the picture files the host reads and writes without
// ffmpeg: PAM/PPM/PGM in and out, PNG out (stb's image writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Straight alpha to premultiplied, rounding to nearest.
void Premultiply(Image& image);
// Premultiplied to straight alpha; fully transparent pixels become transparent black.
void Unpremultiply(Image& image);
// Puts a premultiplied picture over a premultiplied colour (c + (1 - alpha) * under, rounding to nearest) inside
// the rectangle x, y, w, h given bottom-up as GL gives a viewport; the rest stays as it is.
void CompositeOver(Image& image, const uint8_t under[4], int x, int y, int w, int h);
// Reverses the row order: file rows are top-down, GL rows bottom-up.
void FlipRows(Image& image);

// Netpbm: P5 (grey), P6 (RGB), P7 (PAM: GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGB_ALPHA), 8 bits per sample.
bool ReadNetpbm(const std::string& path, Image& image, std::string& error);

// File contents: PAM as given, PNG compressed (both RGBA, 8 bits per sample).
std::vector<uint8_t> EncodePam(const Image& image);
std::vector<uint8_t> EncodePng(const Image& image);

// Picks the format by extension (.png or .pam, any case; anything else is an error) and replaces the file only
// once the whole picture is written.
bool WriteImage(const std::string& path, const Image& image, std::string& error);

// Any format: netpbm natively, everything else through ffmpeg where it is available.
bool ReadImage(const std::string& path, Image& image, std::string& error);

}  // namespace host
