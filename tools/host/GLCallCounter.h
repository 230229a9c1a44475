// Counts the GL calls a plugin makes. On Linux the host exports its own eglGetProcAddress, which the
// plugin's loader binds to instead of libEGL's; while counting is on, every GL entry point it hands out
// is a small thunk that counts the call and jumps to the driver's function. The same lookup can hand out
// wrappers of a few entry points instead (the cost model's). Elsewhere nothing is counted or wrapped.
#pragma once

#include <cstdint>

namespace host {

// Entry points looked up after this call are counted; those looked up before (the host's own) are not.
// Returns false where calls cannot be counted.
bool StartCountingGLLookups();
// Entry points looked up after this call, by the host and the plugin alike, are what `hook(name, function)`
// returns for the driver's `function` (a wrapper of the same signature, or `function` itself); null ends it.
// Returns false where lookups cannot be hooked.
using GLLookupHook = void* (*)(const char* name, void* function);
bool SetGLLookupHook(GLLookupHook hook);
// GL calls made through counted entry points so far.
uint64_t CountedGLCalls();

}  // namespace host
