// The throughput model of `quarn_host cost`: a pass takes the largest of its arithmetic, texture, output and
// memory time at the class's efficiency, plus a fixed cost per draw (the middle figure); the low bound takes
// the rates as printed, the high bound the four times one after the other with no overlap. The classes come
// from gpu_classes.txt, built into the tool.
#pragma once

#include <string>
#include <vector>

namespace host {

struct GpuClass {
    std::string id, name;
    double lanes = 0, clockGHz = 0, texelsPerClock = 0, texelRate8 = 1, texelRate16 = 1;
    double pixelsPerClock = 0, pixelRate8 = 1, pixelRate16 = 1, bandwidthGBs = 0, drawMicroseconds = 0;
    double efficiency = 1;
};

// The classes of a table in the format of gpu_classes.txt; false and `error` for a line it cannot read or a
// class without every figure.
bool ParseGpuClasses(const std::string& text, std::vector<GpuClass>& classes, std::string& error);
// The table built into the tool.
const char* BuiltInGpuClasses();

// What one pass does on any GPU. Texels and pixels by size: [0] up to 4 bytes, [1] 8 bytes, [2] 16 bytes.
struct PassWork {
    int draws = 0;
    double laneOps = 0;
    double texels[3] = {0, 0, 0};
    double pixels[3] = {0, 0, 0};
    double bytes = 0;  // read and written
};

struct PassTime {
    double low = 0, mid = 0, high = 0;  // milliseconds
    std::string bound;                  // "arithmetic", "texture", "output", "memory" or "draws"
};

PassTime ModelPass(const PassWork& work, const GpuClass& gpu);

// Which of the three sizes a texel or pixel of `bytes` counts as.
int SizeClass(int bytes);

}  // namespace host
