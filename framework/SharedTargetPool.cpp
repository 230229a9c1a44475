/*
 * Shares scratch targets by counting their holders. Acquiring keeps a holder's entry if it still
 * fits, otherwise lets it go, looks for a matching one and creates one as a last resort. Entries
 * are allocated one by one, so holders' pointers stay valid when the vector grows or shrinks.
 */
#include "framework/SharedTargetPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Platform.h"

namespace quarn {
namespace {

std::vector<std::unique_ptr<SharedTarget>>& Pool() {
    static auto* pool = new std::vector<std::unique_ptr<SharedTarget>>();  // never destroyed
    return *pool;
}

bool Matches(const SharedTarget& entry, const void* context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.internalFormat == GL_RGBA8 && entry.target.Exists();
}

}  // namespace

bool AcquireSharedTarget(SharedTarget*& holder, int width, int height) {
    const void* context = platform::CurrentGLContextKey();
    if (holder && Matches(*holder, context, width, height)) return true;
    // Giving up the old entry first lets its last holder free that texture before another is made,
    // and leaves `holder` null if creation fails.
    ReleaseSharedTarget(holder);
    for (auto& entry : Pool()) {
        if (Matches(*entry, context, width, height)) {
            ++entry->refCount;
            holder = entry.get();
            return true;
        }
    }
    auto entry = std::make_unique<SharedTarget>();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    if (!entry->target.Create(width, height, GL_RGBA8)) {
        entry->target.Release();
        return false;
    }
    holder = entry.get();
    Pool().push_back(std::move(entry));
    return true;
}

void ReleaseSharedTarget(SharedTarget*& holder) {
    SharedTarget* entry = holder;
    holder = nullptr;
    if (!entry) return;
    // A new entry starts at a count of 1 for its creator, so 0 means the last holder has gone.
    if (--entry->refCount > 0) return;
    auto& pool = Pool();
    auto it = std::find_if(pool.begin(), pool.end(), [entry](const auto& e) { return e.get() == entry; });
    if (it == pool.end()) return;
    (*it)->target.Release();
    pool.erase(it);
}

int SharedTargetPoolSize() {
    return static_cast<int>(Pool().size());
}

}  // namespace quarn
