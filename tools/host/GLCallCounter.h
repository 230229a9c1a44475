// Counts the GL calls a plugin makes. On Linux the host exports its own eglGetProcAddress, which the
// plugin's loader binds to instead of libEGL's; while counting is on, every GL entry point it hands out
// is a small thunk that counts the call and jumps to the driver's function. Elsewhere nothing is
// counted.
#pragma once

#include <cstdint>

namespace host {

// Entry points looked up after this call are counted; those looked up before (the host's own) are not.
// Returns false where calls cannot be counted.
bool StartCountingGLLookups();
// GL calls made through counted entry points so far.
uint64_t CountedGLCalls();

}  // namespace host
