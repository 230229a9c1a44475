// `pattern NAME [--size WxH] [--frame N] [--fps F] --out FILE`: writes one generated input picture (straight
// alpha), so the same input can be handed to both builds of the host or to other tools.
#include <iostream>

#include "Commands.h"
#include "Patterns.h"
#include "Text.h"

namespace host {

int RunPattern(const Arguments& args) {
    std::string name, out;
    int width = 640, height = 360, frame = 0;
    float fps = 60.0f;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == "--size")
            ok = hasValue && ParseSize(args[++i], width, height);
        else if (a == "--frame")
            ok = hasValue && ParseInt(args[++i], frame) && frame >= 0;
        else if (a == "--fps")
            ok = hasValue && ParseFloat(args[++i], fps) && fps > 0.0f;
        else if (a == "--out")
            ok = hasValue && !(out = args[++i]).empty();
        else if (name.empty() && a.rfind("--", 0) != 0)
            name = a;
        else
            ok = false;
        if (!ok) {
            std::cerr << "pattern: bad or incomplete option " << a << "\n";
            return 1;
        }
    }
    if (name.empty() || out.empty()) {
        std::cerr << "pattern: need a pattern name and --out FILE\n";
        return 1;
    }
    Image image;
    std::string error;
    if (!GeneratePattern(name, width, height, frame / static_cast<double>(fps), frame, image, error) ||
        !WriteImage(out, image, error)) {
        std::cerr << "pattern: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace host
