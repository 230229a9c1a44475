#include "framework/passes/DebrisDump.h"

#include <cstdio>
#include <fstream>

#include "framework/passes/Debris.h"

namespace quarn {

bool WriteDebrisDump(const std::string& path, const std::vector<float>& pieces) {
    if (pieces.size() != static_cast<size_t>(kDebrisPieces * kDebrisStateFields)) return false;
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial);
        if (!out) return false;
        const bool json = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
        out << (json ? "[\n" : "piece");
        if (!json)
            for (const char* field : kDebrisStateFieldNames) out << "," << field;
        if (!json) out << "\n";
        char number[32];
        for (int i = 0; i < kDebrisPieces; ++i) {
            out << (json ? "  {\"piece\": " : "") << i;
            for (int f = 0; f < kDebrisStateFields; ++f) {
                std::snprintf(number, sizeof(number), "%.9g", pieces[i * kDebrisStateFields + f]);
                if (json)
                    out << ", \"" << kDebrisStateFieldNames[f] << "\": " << number;
                else
                    out << "," << number;
            }
            out << (json ? (i + 1 < kDebrisPieces ? "},\n" : "}\n]\n") : "\n");
        }
        if (!out) return false;
    }
    std::remove(path.c_str());
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace quarn
