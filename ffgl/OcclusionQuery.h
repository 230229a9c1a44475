// An occlusion query object: whether any sample of the draws between Begin and End was written, read
// back by the driver alone through conditional rendering, so a later pass can be skipped without the
// CPU waiting for the GPU.
#pragma once

#include <utility>

#include "ffgl/GLObjects.h"

namespace ffgl {

class OcclusionQuery {
public:
    OcclusionQuery() = default;
    OcclusionQuery(const OcclusionQuery&) = delete;
    OcclusionQuery& operator=(const OcclusionQuery&) = delete;
    OcclusionQuery(OcclusionQuery&& other) noexcept
        : query(std::exchange(other.query, 0)),
          context(std::exchange(other.context, nullptr)),
          conservativeTarget(other.conservativeTarget) {}
    OcclusionQuery& operator=(OcclusionQuery&& other) noexcept {
        if (this != &other) {
            Release();
            query = std::exchange(other.query, 0);
            context = std::exchange(other.context, nullptr);
            conservativeTarget = other.conservativeTarget;
        }
        return *this;
    }
    ~OcclusionQuery() { Release(); }

    // Does nothing when the query exists.
    bool Create() {
        if (query != 0) return true;
        glGenQueries(1, &query);
        if (query == 0) return false;
        context = platform::CurrentGLContextKey();
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        conservativeTarget = major > 4 || (major == 4 && minor >= 3);
        return true;
    }
    void Release() {
        if (query != 0 && ContextIsCurrent(context)) glDeleteQueries(1, &query);
        query = 0;
        context = nullptr;
    }
    GLuint Handle() const { return query; }
    bool Exists() const { return query != 0; }

    // Whether the context has an occlusion query running already (the host's own): ours could then
    // neither begin nor end without an error, and its end would fail in the host's context.
    bool OtherRunning() const {
        GLint running = 0;
        glGetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &running);
        if (running != 0) return true;
        glGetQueryiv(GL_ANY_SAMPLES_PASSED, GL_CURRENT_QUERY, &running);
        if (running != 0) return true;
        // GL_ANY_SAMPLES_PASSED_CONSERVATIVE, a target only from GL 4.3 on (asking an older context is an error).
        if (conservativeTarget) glGetQueryiv(0x8D6A, GL_CURRENT_QUERY, &running);
        return running != 0;
    }

private:
    GLuint query = 0;
    const void* context = nullptr;
    bool conservativeTarget = false;
};

}  // namespace ffgl
