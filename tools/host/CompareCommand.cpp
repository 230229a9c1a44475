// `compare A B [--tolerance N]`: per-channel comparison of two pictures of the same size. Prints the largest
// difference and the number of channels above the tolerance (default 1 of 255); fails when there are any.
// --require-content also fails when the first picture is all zero (a comparison of two empty frames proves
// nothing).
#include <cstdlib>
#include <iostream>

#include "Commands.h"
#include "Image.h"
#include "Text.h"

namespace host {

int RunCompare(const Arguments& args) {
    std::vector<std::string> files;
    int tolerance = 1;
    bool requireContent = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--require-content") {
            requireContent = true;
        } else if (args[i] == "--tolerance" && i + 1 < args.size() && ParseInt(args[i + 1], tolerance)) {
            ++i;
        } else if (args[i].rfind("--", 0) != 0) {
            files.push_back(args[i]);
        } else {
            std::cerr << "compare: unexpected argument " << args[i] << "\n";
            return 1;
        }
    }
    if (files.size() != 2) {
        std::cerr << "compare: need two pictures\n";
        return 1;
    }
    Image a, b;
    std::string error;
    if (!ReadImage(files[0], a, error) || !ReadImage(files[1], b, error)) {
        std::cerr << "compare: " << error << "\n";
        return 1;
    }
    if (a.width != b.width || a.height != b.height) {
        std::cerr << "compare: sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x" << b.height
                  << "\n";
        return 1;
    }
    int largest = 0;
    size_t over = 0, lit = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3 && (a.rgba[i - 3] | a.rgba[i - 2] | a.rgba[i - 1] | a.rgba[i]) != 0) ++lit;
        int d = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
        largest = std::max(largest, d);
        if (d > tolerance) ++over;
    }
    std::cout << "largest difference " << largest << ", " << over << " channel values above " << tolerance << ", "
              << lit << " of " << a.rgba.size() / 4 << " pixels not zero\n";
    if (requireContent && lit == 0) {
        std::cout << "the pictures are empty\n";
        return 1;
    }
    return over == 0 ? 0 : 1;
}

}  // namespace host
