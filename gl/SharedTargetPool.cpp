#include "gl/SharedTargetPool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "gl/ScopedBindings.h"
#include "platform/Platform.h"

namespace quarn {
namespace {

// Set once the pool's storage is gone. A plain flag, so it stays readable through the rest of static destruction.
bool poolDestroyed = false;

// Static storage: freed when the library is unloaded, so loading and unloading the plugin leaks nothing. Entries
// still held then (a host that unloads without de-instantiating) only give their memory back: no GL call is made
// while the library goes away, and their holders, destroyed later, find the pool gone and let go without looking.
struct PoolStorage {
    std::vector<std::unique_ptr<SharedTarget>> entries;
    ~PoolStorage() {
        for (auto& entry : entries) entry->target.Abandon();
        poolDestroyed = true;
    }
};

std::vector<std::unique_ptr<SharedTarget>>& Pool() {
    static PoolStorage storage;
    return storage.entries;
}

bool Matches(const SharedTarget& entry, const void* context, int width, int height) {
    return !entry.stale && entry.context == context && entry.width == width && entry.height == height &&
           entry.internalFormat == GL_RGBA8 && entry.target.Exists();
}

// Whether the entry's objects are still names of the current context, the texture attached to the framebuffer.
// A host that destroys a context without de-instantiating and then gets a new one at the same address would
// otherwise be handed the dead context's names.
bool StillValid(const SharedTarget& entry) {
    const GLuint framebuffer = entry.target.Framebuffer();
    const GLuint texture = entry.target.Texture();
    if (glIsFramebuffer(framebuffer) != GL_TRUE || glIsTexture(texture) != GL_TRUE) return false;
    ffgl::ScopedFBOBinding binding(framebuffer);
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    return static_cast<GLuint>(attached) == texture;
}

// Every entry made under this key belongs to the dead context: none is handed out again and none has its
// names deleted. Each stays until its last holder lets go of it.
void MarkStale(const void* context) {
    for (auto& entry : Pool())
        if (entry->context == context) entry->stale = true;
}

}  // namespace

bool AcquireSharedTarget(SharedTarget*& holder, int width, int height) {
    if (poolDestroyed) {
        holder = nullptr;
        return false;
    }
    const void* context = platform::CurrentGLContextKey();
    if (holder && Matches(*holder, context, width, height)) return true;
    ReleaseSharedTarget(holder);
    for (auto& entry : Pool()) {
        if (!Matches(*entry, context, width, height)) continue;
        if (!StillValid(*entry)) {
            MarkStale(context);
            break;
        }
        ++entry->refCount;
        holder = entry.get();
        return true;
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
    if (!entry || poolDestroyed) return;
    if (--entry->refCount > 0) return;
    auto& pool = Pool();
    auto it = std::find_if(pool.begin(), pool.end(), [entry](const auto& e) { return e.get() == entry; });
    if (it == pool.end()) return;
    if ((*it)->stale)
        (*it)->target.Abandon();
    else
        (*it)->target.Release();
    pool.erase(it);
}

int SharedTargetPoolSize() {
    return poolDestroyed ? 0 : static_cast<int>(Pool().size());
}

}  // namespace quarn
