// --dump-debris: the plugin writes the state of its 96 debris pieces itself, after every frame that
// draws debris, to the file its FX_DEBRIS_DUMP names when the instance is made (one line per piece,
// .json as an array of objects, anything else as CSV with a header line). The host points it at a
// scratch file beside the one asked for and moves that into place when the whole render succeeded.
#pragma once

#include <string>
#include <vector>

namespace host {

constexpr const char* kDebrisDumpVariable = "FX_DEBRIS_DUMP";

// The scratch file the plugin writes for a dump to `path`.
std::string DebrisDumpScratch(const std::string& path);

// Moves the scratch file to `path`; fails when no frame drew debris.
bool FinishDebrisDump(const std::string& path, std::string& error);

// The pieces of a CSV dump: one row of values per piece, the header's column names in `fields`.
bool ReadDebrisDump(const std::string& path, std::vector<std::string>& fields, std::vector<std::vector<float>>& pieces,
                    std::string& error);

}  // namespace host
