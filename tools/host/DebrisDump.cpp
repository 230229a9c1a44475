/*
 * Puts a finished debris dump in place and reads one back as a table. The dump is first written
 * under a scratch name, then renamed to the wanted path; reading splits comma-separated lines into
 * column names and one row of floats per piece.
 */
#include "DebrisDump.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {

// The plugin picks the format by the ending, so the scratch file keeps it.
std::string DebrisDumpScratch(const std::string& path) {
    // "out.json" becomes "out.frames.json", while "out.csv" becomes "out.csv.frames".
    const bool json = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    return json ? path.substr(0, path.size() - 5) + ".frames.json" : path + ".frames";
}

bool FinishDebrisDump(const std::string& path, std::string& error) {
    const std::string scratch = DebrisDumpScratch(path);
    if (!std::ifstream(scratch))
        return (error = "no frame drew debris, so there is no piece state (is debris on?)", false);
    // Clears an old dump first, since rename may refuse an existing target on some platforms.
    std::remove(path.c_str());
    if (std::rename(scratch.c_str(), path.c_str()) != 0) return (error = "cannot write " + path, false);
    return true;
}

bool ReadDebrisDump(const std::string& path, std::vector<std::string>& fields, std::vector<std::vector<float>>& pieces,
                    std::string& error) {
    std::ifstream in(path);
    if (!in) return (error = "cannot read " + path, false);
    std::string line, cell;
    fields.clear();
    pieces.clear();
    if (!std::getline(in, line)) return (error = path + " is empty", false);
    std::istringstream header(line);
    std::getline(header, cell, ',');  // "piece"
    while (std::getline(header, cell, ',')) fields.push_back(cell);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::getline(row, cell, ',');
        std::vector<float> values;
        while (std::getline(row, cell, ',')) values.push_back(std::strtof(cell.c_str(), nullptr));
        // The first cell is skipped in header and rows alike, so "piece,x,y" asks for two values
        // per row. Pieces read before a bad row stay in the output.
        if (values.size() != fields.size()) return (error = path + ": a row without a value per column", false);
        pieces.push_back(values);
    }
    return true;
}

}  // namespace host
