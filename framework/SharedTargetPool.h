// Process-wide, reference-counted RGBA8 scratch targets keyed by GL context and size, so that
// many instances drawing at one size on one output share one texture. Render thread only.
#pragma once

#include "framework/RenderTarget.h"

namespace quarn {

struct SharedTarget {
    const void* context = nullptr;
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    int refCount = 1;
    bool stale = false;  // made in a context that is gone; never handed out again
    RenderTarget target;
};

// `holder` refers to a pool entry or is null.
bool AcquireSharedTarget(SharedTarget*& holder, int width, int height);
void ReleaseSharedTarget(SharedTarget*& holder);

// Entries the pool holds (for diagnostics and tests).
int SharedTargetPoolSize();

}  // namespace quarn
