// Two RGBA8 pictures of the same frame from two GL drivers: drivers may round differently, so a picture
// passes when at least 99.9 % of its pixels agree within 2/255 in every channel; otherwise the worst pixel,
// with both values, says where to look.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace quarn::testing {

inline constexpr int kDriverTolerance = 2;         // in 1/255
inline constexpr int kDriverOutliersPerMille = 1;  // at most 0.1 % of the pixels beyond it

struct PictureDifference {
    int pixels = 0;
    int over = 0;  // pixels with a channel more than the tolerance apart
    int worstX = -1, worstY = -1, worstDelta = 0;
    std::array<int, 4> a{}, b{};

    bool Agrees() const {
        return static_cast<long long>(over) * 1000 <= static_cast<long long>(pixels) * kDriverOutliersPerMille;
    }
};

// `a` and `b`: width * height RGBA8 pixels each, the same row order.
inline PictureDifference ComparePictures(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width,
                                         int height) {
    PictureDifference d;
    d.pixels = width * height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 4;
            int delta = 0;
            for (int c = 0; c < 4; ++c) delta = std::max(delta, std::abs(int{a[i + c]} - int{b[i + c]}));
            if (delta <= kDriverTolerance) continue;
            ++d.over;
            if (delta <= d.worstDelta) continue;
            d.worstX = x;
            d.worstY = y;
            d.worstDelta = delta;
            for (int c = 0; c < 4; ++c) {
                d.a[c] = a[i + c];
                d.b[c] = b[i + c];
            }
        }
    return d;
}

inline std::string DescribeDifference(const PictureDifference& d, const std::string& set, const std::string& nameA,
                                      const std::string& nameB) {
    std::ostringstream out;
    out << set << ": " << d.over << " of " << d.pixels << " pixels differ by more than " << kDriverTolerance << "/255";
    if (d.over == 0) return out.str();
    out << "; worst at (" << d.worstX << ", " << d.worstY << "): " << nameA << " (" << d.a[0] << ", " << d.a[1] << ", "
        << d.a[2] << ", " << d.a[3] << "), " << nameB << " (" << d.b[0] << ", " << d.b[1] << ", " << d.b[2] << ", "
        << d.b[3] << ")";
    return out.str();
}

}  // namespace quarn::testing
