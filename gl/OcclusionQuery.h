// An occlusion query object: whether any sample of the draws between Begin and End was written, read
// back by the driver alone through conditional rendering, so a later pass can be skipped without the
// CPU waiting for the GPU.
#pragma once

#include "gl/GLName.h"

namespace ffgl {

class OcclusionQuery {
public:
    // Does nothing when the query exists.
    bool Create() {
        if (query) return true;
        query = QueryName::Make();
        if (!query) return false;
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        conservativeTarget = major > 4 || (major == 4 && minor >= 3);
        return true;
    }
    void Release() { query.reset(); }
    GLuint Handle() const { return query.get(); }
    bool Exists() const { return static_cast<bool>(query); }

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
    QueryName query;
    bool conservativeTarget = false;
};

}  // namespace ffgl
