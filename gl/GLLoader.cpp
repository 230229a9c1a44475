#include "gl/GLLoader.h"

#include <mutex>

#include "gl/GL.h"
#include "platform/Platform.h"

namespace ffgl {
namespace {
GLADapiproc Lookup(const char* name) {
    return reinterpret_cast<GLADapiproc>(platform::GetGLProcAddress(name));
}
}  // namespace

bool LoadGLOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        const int version = gladLoadGL(Lookup);
        loaded = version != 0 && GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) >= 41;
    });
    return loaded;
}

}  // namespace ffgl
