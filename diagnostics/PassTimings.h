// Where the frame driver marks the groups of passes a frame is timed in, and the frame's start
// and end for the performance log.
#pragma once

namespace quarn::diagnostics {

enum class PassSlot { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };

// The measurements themselves come with the diagnostics; until then these mark the places only.
inline void BeginPassSlot(PassSlot) {}
inline void EndFrameTimings() {}

}  // namespace quarn::diagnostics
