// Generated input pictures (straight alpha, rows top-down):
//   grey:<level>[:<alpha>]  flat grey; level and alpha are 0..255, or fractions when written with a point (0.5)
//   gradient                 opaque horizontal ramp, black on the left to white on the right
//   bars                     opaque colour bars: white, yellow, cyan, green, magenta, red, blue, black
//   performer[:<motion>[:dark]]  a shaded figure under stage light, soft-edged over transparent black; motion
//                            still (default), walk, dance, startstop or jitter; "dark" dresses it in a navy shirt
//                            and black trousers (the stage figure of Performer.h)
#pragma once

#include <string>

#include "Image.h"

namespace host {

bool IsPatternName(const std::string& spec);

// `seconds` and `frame` move animated patterns; still ones ignore them.
bool GeneratePattern(const std::string& spec, int width, int height, double seconds, int frame, Image& image,
                     std::string& error);

}  // namespace host
