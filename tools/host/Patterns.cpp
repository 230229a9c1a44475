/*
 * Turns a pattern spec such as "grey:128:0.5" into a picture. The text before the first colon
 * picks the generator, and each generator that takes arguments parses the rest itself. Flat grey,
 * ramp and bars all paint full-height column ranges through one fill helper, while the figure is
 * posed and rendered by the Performer code. Failures return false with a message in `error`.
 */
#include "Patterns.h"

#include <cmath>
#include <cstdlib>

#include "Performer.h"

namespace host {

namespace {

std::string Head(const std::string& spec) {
    return spec.substr(0, spec.find(':'));
}

// "128" -> 128; "0.5" -> 128 (fractions carry a decimal point).
bool ParseLevel(const std::string& text, int& level) {
    // Without this check strtod would stop at the terminator of an empty string and the text would
    // pass as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0') return false;
    if (text.find('.') != std::string::npos) value *= 255.0;
    // Written as a negated range test so that NaN, which strtod accepts, is refused too.
    if (!(value >= 0.0 && value <= 255.0)) return false;
    level = static_cast<int>(std::lround(value));
    return true;
}

// Paints columns x0 up to but not including x1, without clipping, so callers must keep both within
// 0..width.
void Fill(Image& image, int r, int g, int b, int a, int x0, int x1) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
            p[3] = static_cast<uint8_t>(a);
        }
    }
}

bool Grey(const std::string& spec, Image& image, std::string& error) {
    // 5 is the length of "grey:"; a bare "grey" leaves the level empty, which ParseLevel refuses.
    std::string args = spec.size() > 5 ? spec.substr(5) : "";
    std::string levelText = args.substr(0, args.find(':'));
    std::string alphaText = args.find(':') == std::string::npos ? "255" : args.substr(args.find(':') + 1);
    int level = 0, alpha = 0;
    if (!ParseLevel(levelText, level) || !ParseLevel(alphaText, alpha)) {
        error = "grey pattern: expected grey:<level>[:<alpha>], got " + spec;
        return false;
    }
    Fill(image, level, level, level, alpha, 0, image.width);
    return true;
}

void Gradient(Image& image) {
    for (int x = 0; x < image.width; ++x) {
        // A single column would divide by zero, so it is black; a width of 3 gives 0, 128, 255.
        int v = image.width > 1 ? static_cast<int>(std::lround(255.0 * x / (image.width - 1))) : 0;
        Fill(image, v, v, v, 255, x, x + 1);
    }
}

void Bars(Image& image) {
    static const int kColours[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
        // Multiplying before dividing makes neighbouring bars share an edge and the last end at
        // the width: at width 10 the edges are 0, 1, 2, 3, 5, 6, 7, 8, 10.
        Fill(image, kColours[i][0], kColours[i][1], kColours[i][2], 255, image.width * i / 8,
             image.width * (i + 1) / 8);
    }
}

}  // namespace

// Checks the head only, so "grey:abc" passes here and fails in GeneratePattern.
bool IsPatternName(const std::string& spec) {
    const std::string head = Head(spec);
    return head == "grey" || head == "gradient" || head == "bars" || head == "performer";
}

bool GeneratePattern(const std::string& spec, int width, int height, double seconds, int frame, Image& image,
                     std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "pattern size must be positive";
        return false;
    }
    image = Image(width, height);
    const std::string head = Head(spec);
    if (head == "grey") return Grey(spec, image, error);
    if (head == "gradient") {
        Gradient(image);
        return true;
    }
    if (head == "bars") {
        Bars(image);
        return true;
    }
    if (head == "performer") {
        // performer[:<motion>[:dark]]
        PerformerMotion motion = PerformerMotion::Still;
        Clothes clothes = Clothes::Light;
        std::string args = spec.size() > head.size() ? spec.substr(head.size() + 1) : "";
        const size_t colon = args.find(':');
        if (colon != std::string::npos) {
            if (args.substr(colon + 1) != "dark") {
                error = "performer pattern: expected performer[:<motion>[:dark]], got " + spec;
                return false;
            }
            clothes = Clothes::Dark;
            args.resize(colon);
        }
        // A bare "performer" skips parsing and stays still, but "performer:" has an empty motion
        // and is refused.
        if (spec.size() > head.size() && !ParsePerformerMotion(args, motion)) {
            error = "performer pattern: motion must be still, walk, dance, startstop or jitter";
            return false;
        }
        image = RenderStageFigure(width, height, PoseStageFigure(motion, seconds, frame, width, height), clothes);
        return true;
    }
    error = "unknown pattern " + spec;
    return false;
}

}  // namespace host
