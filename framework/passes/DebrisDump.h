// The piece-state dump written while FX_DEBRIS_DUMP is set (see Debris::DumpTo).
#pragma once

#include <string>
#include <vector>

namespace quarn {

// Writes `pieces` (Debris::ReadState) to `path` under a temporary name that replaces the file only when
// complete: .json as an array of objects, anything else as CSV with a header line. False when it cannot.
bool WriteDebrisDump(const std::string& path, const std::vector<float>& pieces);

}  // namespace quarn
