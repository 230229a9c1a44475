// Process-wide, reference-counted RGBA8 scratch targets keyed by GL context and size, so that
// many instances drawing at one size on one output share one texture. Render thread only.
#pragma once

#include "gl/RenderTarget.h"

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

// One holder's reference to a pool entry, given back on release, move-assignment and destruction.
// Empty holds nothing.
class SharedTargetLease {
public:
    SharedTargetLease() = default;
    SharedTargetLease(const SharedTargetLease&) = delete;
    SharedTargetLease& operator=(const SharedTargetLease&) = delete;
    SharedTargetLease(SharedTargetLease&& other) noexcept : entry(other.entry) { other.entry = nullptr; }
    SharedTargetLease& operator=(SharedTargetLease&& other) noexcept {
        if (this != &other) {
            Release();
            entry = other.entry;
            other.entry = nullptr;
        }
        return *this;
    }
    ~SharedTargetLease() { Release(); }

    // Keeps the entry when it already fits; otherwise gives it back and takes one that does.
    bool Acquire(int width, int height) { return AcquireSharedTarget(entry, width, height); }
    void Release() { ReleaseSharedTarget(entry); }

    const SharedTarget* Get() const { return entry; }
    bool Held() const { return entry != nullptr; }
    const RenderTarget& Target() const { return entry->target; }

private:
    SharedTarget* entry = nullptr;
};

}  // namespace quarn
