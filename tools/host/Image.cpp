/*
 * Converts RGBA8 pictures in memory and moves them to and from files. Reading goes by file name:
 * netpbm is parsed here, anything else is passed to ffmpeg. The netpbm path loads the whole file,
 * parses the header, checks the sides and the byte count, and only then allocates and expands the
 * samples to four channels. Writing picks the format from the path, encodes to a byte vector and
 * hands that over to be written. Parse errors start as a bare reason, and ReadNetpbm adds the
 * path.
 */
#include "Image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "FileSafety.h"
#include "Formats.h"
#include "VideoPipe.h"
#include "stb/stb_image_write.h"

namespace host {

// Adding 127 before dividing by 255 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255
// = 100. Alpha itself is unchanged.
void Premultiply(Image& image) {
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        unsigned a = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c) image.rgba[i + c] = static_cast<uint8_t>((image.rgba[i + c] * a + 127) / 255);
    }
}

void Unpremultiply(Image& image) {
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        unsigned a = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            // Half the divisor is added to round: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
            // Alpha 0 is handled apart to avoid dividing by zero.
            unsigned v = a ? (image.rgba[i + c] * 255u + a / 2) / a : 0u;
            // A colour above its alpha is not valid premultiplied data but can occur: 200 at alpha
            // 100 gives 510, which must be clamped before it is cut to a byte.
            image.rgba[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

void CompositeOver(Image& image, const uint8_t under[4], int x, int y, int w, int h) {
    const int left = std::max(0, x), right = std::min(image.width, x + w);
    // Turns the bottom-up rectangle into top-down rows and clips it: with height 360, y 0 and h
    // 100 cover rows 260 to 359. A rectangle wholly outside the picture leaves an empty range and
    // changes nothing.
    const int top = std::max(0, image.height - (y + h)), bottom = std::min(image.height, image.height - y);
    for (int row = top; row < bottom; ++row) {
        for (int column = left; column < right; ++column) {
            uint8_t* p = image.Pixel(column, row);
            const unsigned uncovered = 255u - p[3];
            // Alpha goes through the same formula as colour. Over an opaque colour, alpha 128
            // leaves 127 uncovered and ends at 128 + 127 = 255. The cap stops colours above their
            // alpha from wrapping round.
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint8_t>(std::min(255u, p[c] + (uncovered * under[c] + 127u) / 255u));
        }
    }
}

void FlipRows(Image& image) {
    const size_t stride = static_cast<size_t>(image.width) * 4;
    // Swaps pairs from the outside in. With 5 rows it swaps 0 with 4 and 1 with 3, and row 2
    // stays; with no rows the loop does not start.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(image.rgba.begin() + top * stride, image.rgba.begin() + (top + 1) * stride,
                         image.rgba.begin() + bottom * stride);
    }
}

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Reads the whitespace-separated header tokens of P5/P6, skipping comments.
class HeaderReader {
public:
    explicit HeaderReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Skips whitespace and comments, then collects bytes up to the next whitespace. A '#' starts a
    // comment only between tokens; inside one it is an ordinary character. The position is left on
    // the whitespace after the token, which DataStart counts on. False means the bytes ran out.
    bool Token(std::string& token) {
        token.clear();
        while (pos_ < bytes_.size()) {
            char c = static_cast<char>(bytes_[pos_]);
            if (c == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else {
                break;
            }
        }
        while (pos_ < bytes_.size() && !std::isspace(static_cast<unsigned char>(bytes_[pos_]))) {
            token += static_cast<char>(bytes_[pos_++]);
        }
        return !token.empty();
    }
    // A positive decimal number; anything else (missing, a sign, letters, past 9 digits) is false.
    bool Number(long& value) {
        std::string token;
        // Nine digits at most keep the value within a 32-bit long, so strtol cannot overflow.
        if (!Token(token) || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::strtol(token.c_str(), nullptr, 10);
        return value > 0;
    }
    // The header ends with exactly one whitespace byte.
    size_t DataStart() const { return pos_ + 1; }
    // PAM header lines: "KEY value" up to ENDHDR.
    bool Line(std::string& line) {
        line.clear();
        if (pos_ >= bytes_.size()) return false;
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') line += static_cast<char>(bytes_[pos_++]);
        // Steps over the newline. If the last line has none, the position ends one past the data,
        // which the check above and the one in ExpandSamples both allow for.
        ++pos_;
        return true;
    }
    size_t Position() const { return pos_; }

private:
    // A reference, so the vector must outlive the reader.
    const std::vector<uint8_t>& bytes_;
    // Starts after the two magic bytes, such as P6. For PAM the first Line is therefore the empty
    // rest of the P7 line, which matches no key.
    size_t pos_ = 2;
};

// Sides past this are refused before any memory is taken for the samples.
constexpr long kLargestSide = 65535;

std::string SizeWords(long width, long height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The picture's sides, or why they cannot be taken.
bool AcceptSize(long width, long height, Image& image, std::string& error) {
    if (width > kLargestSide || height > kLargestSide) {
        error = "its header gives a size of " + SizeWords(width, height) + " pixels; at most " +
                std::to_string(kLargestSide) + " pixels a side are read";
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

// Expects the sides already accepted and depth from 1 to 4 bytes per pixel. Bytes after the last
// sample are ignored.
bool ExpandSamples(const std::vector<uint8_t>& bytes, size_t start, int depth, Image& image, std::string& error) {
    const size_t count = static_cast<size_t>(image.width) * image.height;
    // A header that runs to the end can put start past the data; plain subtraction would then wrap
    // to a huge count.
    const size_t have = bytes.size() > start ? bytes.size() - start : 0;
    if (have < count * depth) {
        error = "the file ends early: " + SizeWords(image.width, image.height) + " pixels need " +
                std::to_string(count * depth) + " bytes of samples, it has " + std::to_string(have);
        return false;
    }
    // Filling with 255 makes every pixel opaque beforehand, so depths 1 and 3, which carry no
    // alpha, need not set it.
    image.rgba.assign(count * 4, 255);
    const uint8_t* in = bytes.data() + start;
    for (size_t i = 0; i < count; ++i, in += depth) {
        uint8_t* out = &image.rgba[i * 4];
        switch (depth) {
            case 1:
                out[0] = out[1] = out[2] = in[0];
                break;
            case 2:
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
                break;
            case 3:
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                break;
            default:
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = in[3];
                break;
        }
    }
    return true;
}

// Keys may come in any order and unknown ones, such as TUPLTYPE, are skipped: the depth alone
// decides how samples are read. A value that does not parse becomes 0 and one too large for a long
// becomes its maximum, so the checks below refuse both.
bool ReadPam(const std::vector<uint8_t>& bytes, Image& image, std::string& error) {
    HeaderReader reader(bytes);
    long width = 0, height = 0, depth = 0, maxval = 0;
    std::string line;
    while (reader.Line(line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH")
            fields >> width;
        else if (key == "HEIGHT")
            fields >> height;
        else if (key == "DEPTH")
            fields >> depth;
        else if (key == "MAXVAL")
            fields >> maxval;
        else if (key == "ENDHDR")
            break;
    }
    if (width <= 0 || height <= 0) return (error = "its PAM header gives no size (WIDTH and HEIGHT)", false);
    if (depth < 1 || depth > 4 || maxval != 255) {
        error = "PAM of depth " + std::to_string(depth) + " and maxval " + std::to_string(maxval) +
                " (8-bit samples, MAXVAL 255, of depth 1 to 4 are read)";
        return false;
    }
    return AcceptSize(width, height, image, error) &&
           ExpandSamples(bytes, reader.Position(), static_cast<int>(depth), image, error);
}

// Takes at least two bytes, which ReadNetpbm has checked, and chooses the parser from the second.
// P5 has one sample per pixel, P6 three.
bool ReadNetpbmBytes(const std::vector<uint8_t>& bytes, Image& image, std::string& error) {
    if (bytes[1] == '7') return ReadPam(bytes, image, error);
    if (bytes[1] != '5' && bytes[1] != '6') {
        error = "netpbm kind P" + std::string(1, static_cast<char>(bytes[1])) + " is not read (P5, P6 and P7 are)";
        return false;
    }
    HeaderReader reader(bytes);
    long width = 0, height = 0, maxval = 0;
    if (!reader.Number(width) || !reader.Number(height) || !reader.Number(maxval)) {
        error = "its header does not give a width, height and maxval";
        return false;
    }
    if (maxval != 255) {
        error = "maxval " + std::to_string(maxval) + " (8-bit samples, maxval 255, are read)";
        return false;
    }
    return AcceptSize(width, height, image, error) &&
           ExpandSamples(bytes, reader.DataStart(), bytes[1] == '5' ? 1 : 3, image, error);
}

}  // namespace

bool ReadNetpbm(const std::string& path, Image& image, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
        error = "cannot open " + path + ": " + LastErrorText();
        return false;
    }
    if (bytes.size() < 3 || bytes[0] != 'P') {
        error = "cannot read " + path + ": not a netpbm file";
        return false;
    }
    // Clears the old picture first. After a failure the sides may already be set while rgba is
    // still empty, so go by the return value.
    image = Image();
    if (!ReadNetpbmBytes(bytes, image, error)) {
        error = "cannot read " + path + ": " + error;
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodePam(const Image& image) {
    std::string header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.rgba.begin(), image.rgba.end());
    return bytes;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> bytes;
    // stb hands over encoded data through this callback, with the vector as its context pointer;
    // appending keeps all of it, however many calls come.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return bytes;
}

bool WriteImage(const std::string& path, const Image& image, std::string& error) {
    PictureFormat format;
    // Settled before encoding, so an unsupported extension costs no work and touches no file.
    if (!PictureFormatOf(path, format, error)) return false;
    const std::vector<uint8_t> bytes = format == PictureFormat::Pam ? EncodePam(image) : EncodePng(image);
    return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

bool ReadImage(const std::string& path, Image& image, std::string& error) {
    // Decided by the name, not the content.
    if (IsNetpbmName(path)) return ReadNetpbm(path, image, error);
    return ReadStillThroughFfmpeg(path, image, error);
}

}  // namespace host
