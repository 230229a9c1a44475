/*
 * Writes one line or object per piece, as CSV or JSON by the path's ending, to a partial file that
 * is then moved over the final name. A reader of the final name therefore does not meet a dump in
 * the middle of being written.
 */
#include "framework/passes/DebrisDump.h"

#include <cstdio>
#include <fstream>

#include "framework/passes/Debris.h"
#include "platform/Files.h"

namespace quarn {

bool WriteDebrisDump(const std::string& path, const std::vector<float>& pieces) {
    // Keeps every index below inside the vector.
    if (pieces.size() != static_cast<size_t>(kDebrisPieces * kDebrisStateFields)) return false;
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial);
        if (!out) return false;
        // Case matters, and a bare ".json" counts as CSV.
        const bool json = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
        out << (json ? "[\n" : "piece");
        if (!json)
            for (const char* field : kDebrisStateFieldNames) out << "," << field;
        if (!json) out << "\n";
        // Nine significant digits bring a float back exactly.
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
        // Closing flushes the buffer, so the test below also catches late write errors.
        out.close();
        if (!out) {
            std::remove(partial.c_str());  // a full disk leaves no half-written file behind
            return false;
        }
    }
    // The old dump stays whole until the new one replaces it.
    if (platform::MoveFileOver(partial, path)) return true;
    std::remove(partial.c_str());
    return false;
}

}  // namespace quarn
