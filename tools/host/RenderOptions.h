// The settings of one `render` run: what the user typed, then the values worked out from the input before the
// first frame (size, frame rate, frame count).
#pragma once

#include <string>
#include <vector>

namespace host {

enum class Fit {
    Stretch,  // fill the frame, changing the aspect ratio
    Pad,      // fit inside, transparent borders
    Crop,     // fill the frame, cutting off what sticks out
};

struct RenderOptions {
    // As given.
    std::string plugin;
    std::string input;
    std::string pattern;
    std::string size;  // "WxH", "Wx" or "xH" (the other side keeps the input's aspect ratio), "" = the input's
    Fit fit = Fit::Pad;
    std::string inputHw;
    std::string viewportText;
    std::vector<std::string> sets;  // "Name=Value"
    int frames = 0;                 // 0 = the whole clip, or one frame of a still
    double fps = 0.0;               // 0 = the input's rate (30 when it has none)
    double timeStart = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::string clearText = "0,0,0,0";
    std::string backgroundText;  // "r,g,b": every output over this opaque colour; "" = as drawn
    std::string progressLabel;   // names the work in progress lines; "" = the output's name
    std::string presetPath;      // the --preset file, named in what its values cause
    size_t presetSets = 0;       // how many of `sets` (the first ones) came from it
    std::string out, outEvery, outVideo;
    std::string dumpDebris;
    bool overwrite = false;  // remove --out-every frames past the new sequence's end
    bool checkState = false;
    bool dirtyState = false;
    bool realClock = false;
    bool passTimes = false;
    bool quiet = false;
    bool verbose = false;
    bool glDebug = false;
    bool debugContext = false;  // a debug context without printing the driver's messages

    // Worked out before rendering.
    int width = 0, height = 0;
    long clipFrames = -1;  // the input clip's length at the render's rate; -1 when unknown or a still
    int hardwareWidth = 0, hardwareHeight = 0;
    std::vector<int> viewport;
    std::vector<int> clear;
    std::vector<int> background;
};

// Frame rate of inputs that have none (stills, patterns).
constexpr double kDefaultFps = 30.0;
// Size of patterns when --size is not given; also their aspect ratio for "--size 1280x".
constexpr int kPatternWidth = 640;
constexpr int kPatternHeight = 360;

}  // namespace host
