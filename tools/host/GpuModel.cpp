/*
 * Parses a text table of GPU classes and estimates from one class how long a pass takes. Each
 * table line holds a class id, a figure name and a value; lines with the same id build up one
 * class, which is checked once the whole text is read. ModelPass divides by those figures without
 * checking them, so it relies on classes that passed the parser.
 */
#include "GpuModel.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "GpuClassesData.h"

namespace host {

namespace {

// Looks the figure up in a table of member pointers, so a new numeric figure needs only a row
// there. A repeated figure replaces the earlier value.
bool SetFigure(GpuClass& c, const std::string& figure, const std::string& value) {
    if (figure == "name") return c.name = value, true;
    const std::map<std::string, double GpuClass::*> numbers = {
        {"lanes", &GpuClass::lanes},
        {"clock_ghz", &GpuClass::clockGHz},
        {"texels_per_clock", &GpuClass::texelsPerClock},
        {"texel_rate_8", &GpuClass::texelRate8},
        {"texel_rate_16", &GpuClass::texelRate16},
        {"pixels_per_clock", &GpuClass::pixelsPerClock},
        {"pixel_rate_8", &GpuClass::pixelRate8},
        {"pixel_rate_16", &GpuClass::pixelRate16},
        {"bandwidth_gbs", &GpuClass::bandwidthGBs},
        {"draw_us", &GpuClass::drawMicroseconds},
        {"efficiency", &GpuClass::efficiency},
    };
    const auto found = numbers.find(figure);
    if (found == numbers.end()) return false;
    std::istringstream in(value);
    double number = 0;
    // Zero and negative numbers are refused because ModelPass divides by nearly all of these.
    if (!(in >> number) || number <= 0) return false;
    c.*(found->second) = number;
    return true;
}

// Fields that start at 0 reveal a figure never given. The four size rates start at 1 and are not
// checked, so leaving them out means full rate.
bool Complete(const GpuClass& c) {
    return !c.name.empty() && c.lanes > 0 && c.clockGHz > 0 && c.texelsPerClock > 0 && c.pixelsPerClock > 0 &&
           c.bandwidthGBs > 0 && c.drawMicroseconds > 0 && c.efficiency > 0 && c.efficiency <= 1;
}

}  // namespace

// On failure the classes read so far remain in the list, so use it only after true. A text without
// entries gives true and an empty list.
bool ParseGpuClasses(const std::string& text, std::vector<GpuClass>& classes, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    classes.clear();
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string id, figure, value;
        if (!(words >> id) || id[0] == '#') continue;
        words >> figure >> std::ws;
        std::getline(words, value);
        // A class keeps the place of its first line, and its lines need not be adjacent.
        auto c = std::find_if(classes.begin(), classes.end(), [&](const GpuClass& g) { return g.id == id; });
        if (c == classes.end()) {
            GpuClass added;
            added.id = id;
            c = classes.insert(classes.end(), added);
        }
        // A name may contain spaces and is kept whole; a number ends at the first blank, so words
        // after it are ignored.
        if (!SetFigure(*c, figure, figure == "name" ? value : value.substr(0, value.find_first_of(" \t")))) {
            error = "GPU classes, line " + std::to_string(number) + ": cannot read " + figure;
            return false;
        }
    }
    for (const GpuClass& c : classes) {
        if (!Complete(c)) return (error = "GPU class " + c.id + " lacks a figure", false);
    }
    return true;
}

const char* BuiltInGpuClasses() {
    return kGpuClassesText;
}

int SizeClass(int bytes) {
    return bytes <= 4 ? 0 : bytes <= 8 ? 1 : 2;
}

// With 2 ms of arithmetic, 1 ms of texture work, nothing else and an efficiency of 0.5, low is 2,
// mid 4 and high 6, bound by arithmetic.
PassTime ModelPass(const PassWork& w, const GpuClass& g) {
    const double hz = g.clockGHz * 1e9;
    // Size 0 is the reference rate. A factor of 0.5 for another size doubles its time.
    const double texelRates[3] = {1.0, g.texelRate8, g.texelRate16};
    const double pixelRates[3] = {1.0, g.pixelRate8, g.pixelRate16};
    double texture = 0, output = 0;
    for (int k = 0; k < 3; ++k) {
        texture += w.texels[k] / (g.texelsPerClock * hz * texelRates[k]);
        output += w.pixels[k] / (g.pixelsPerClock * hz * pixelRates[k]);
    }
    const std::pair<double, const char*> times[] = {
        {w.laneOps / (g.lanes * hz), "arithmetic"},
        {texture, "texture"},
        {output, "output"},
        {w.bytes / (g.bandwidthGBs * 1e9), "memory"},
    };
    // On a tie the first entry wins, so a pass with no work at all reports arithmetic.
    const auto& longest =
        *std::max_element(std::begin(times), std::end(times), [](auto& a, auto& b) { return a.first < b.first; });
    double sum = 0;
    for (const auto& t : times) sum += t.first;
    const double draws = w.draws * g.drawMicroseconds * 1e-6;
    PassTime t;
    t.low = (longest.first + draws) * 1e3;
    t.mid = (longest.first / g.efficiency + draws) * 1e3;
    t.high = (sum / g.efficiency + draws) * 1e3;
    // Draws are weighed against the longest time as the middle figure counts it, after efficiency.
    t.bound = draws > longest.first / g.efficiency ? "draws" : longest.second;
    return t;
}

}  // namespace host
