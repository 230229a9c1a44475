#pragma once

namespace ffgl {

// Loads the GL entry points from the current context, once per process. When the first attempt
// fails every later call fails too.
bool LoadGLOnce();

}  // namespace ffgl
