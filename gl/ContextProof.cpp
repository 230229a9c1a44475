#include "gl/ContextProof.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "gl/GLLoader.h"
#include "platform/Platform.h"

namespace ffgl {

// One context as we know it. `key` and `marker` and `tag` never change once the record is made; the rest is read and
// written under the registry's lock.
struct ContextRecord {
    const void* key = nullptr;
    GLuint marker = 0;
    GLint tag = 0;
    bool directQueries = false;
    int holds = 0;      // ContextRefs and queued names
    bool gone = false;  // its key was current without its marker: the context was destroyed
    std::vector<std::pair<NameDeleter, GLuint>> queue;
};

namespace {

// The marker's tag lives in the divisor of this attribute, which no pass of ours enables; every implementation has
// at least 16 attributes.
constexpr GLuint kMarkerAttribute = 15;

std::atomic<GLint> nextTag{0x51A7};

// Set once the registry's storage is gone, as the library unloads: holders destroyed after that only forget.
bool registryGone = false;

struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<ContextRecord>> records;
    // Whether some queue may hold names or some record waits to have its marker deleted: lets the calls that drain
    // return at once without the lock.
    std::atomic<bool> work{false};
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    // At unload no context need be current, and a key may stand for a new one: nothing is deleted.
    ~Registry() { registryGone = true; }
};

Registry& State() {
    static Registry registry;
    return registry;
}

// Whether the record's context is the current one; the key was compared already. Proven gone stays gone.
bool Proven(ContextRecord& r) {
    if (r.gone) return false;
    if (ContextMarkerTag(r.marker, r.directQueries) == r.tag) return true;
    r.gone = true;
    return false;
}

// Names queued for a context proven gone are only forgotten.
void DropQueue(ContextRecord& r) {
    r.holds -= static_cast<int>(r.queue.size());
    r.queue.clear();
}

// Removes the records nothing holds any more, deleting each live one's marker when its context is current; one whose
// context is not current keeps its marker until it is (or until it is proven gone).
void Sweep(Registry& s, const void* currentKey) {
    bool work = false;
    auto& records = s.records;
    for (size_t i = 0; i < records.size();) {
        ContextRecord& r = *records[i];
        if (r.holds > 0 || (!r.gone && r.key != currentKey)) {
            work = work || !r.queue.empty() || r.holds == 0;
            ++i;
            continue;
        }
        if (r.key == currentKey && Proven(r)) glDeleteVertexArrays(1, &r.marker);
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
    }
    s.work.store(work, std::memory_order_release);
}

}  // namespace

GLint NewContextMarkerTag() {
    return nextTag.fetch_add(1, std::memory_order_relaxed);
}

void TagContextMarker(GLuint marker, GLint tag) {
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(marker);
    glVertexAttribDivisor(kMarkerAttribute, static_cast<GLuint>(tag));
    glBindVertexArray(static_cast<GLuint>(previous));
}

GLuint MakeContextMarker(GLint tag) {
    GLuint marker = 0;
    glGenVertexArrays(1, &marker);
    if (marker != 0) TagContextMarker(marker, tag);
    return marker;
}

GLint ContextMarkerTag(GLuint marker, bool directQueries) {
    if (marker == 0 || glIsVertexArray(marker) != GL_TRUE) return -1;
    if (directQueries) return VertexArrayDivisorOf(marker, kMarkerAttribute);
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(marker);
    GLint tag = -1;
    glGetVertexAttribiv(kMarkerAttribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &tag);
    glBindVertexArray(static_cast<GLuint>(previous));
    return tag;
}

ContextRef& ContextRef::operator=(ContextRef&& other) noexcept {
    if (this != &other) {
        reset();
        record = std::exchange(other.record, nullptr);
    }
    return *this;
}

ContextRef ContextRef::Current() {
    const void* key = platform::CurrentGLContextKey();
    if (key == nullptr || registryGone) return ContextRef();
    Registry& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& r : s.records) {
        if (r->key != key || !Proven(*r)) continue;
        ++r->holds;
        return ContextRef(r.get());
    }
    // Records under this key that failed the proof belong to a context that is gone.
    for (const auto& r : s.records)
        if (r->key == key) DropQueue(*r);
    Sweep(s, key);
    auto made = std::make_unique<ContextRecord>();
    made->key = key;
    made->tag = NewContextMarkerTag();
    made->marker = MakeContextMarker(made->tag);
    made->directQueries = CurrentContextHasDirectQueries();
    if (made->marker == 0) return ContextRef();
    made->holds = 1;
    s.records.push_back(std::move(made));
    return ContextRef(s.records.back().get());
}

bool ContextRef::HasDirectQueries() const {
    return record && record->directQueries;  // set before the record is shared, never changed
}

ContextRef ContextRef::Share() const {
    if (!record || registryGone) return ContextRef();
    Registry& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++record->holds;
    return ContextRef(record);
}

bool ContextRef::IsCurrent() const {
    if (!record || registryGone) return false;
    if (platform::CurrentGLContextKey() != record->key) return false;
    Registry& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return Proven(*record);
}

void ContextRef::Delete(NameDeleter deleter, GLuint name) const {
    if (!record || name == 0 || registryGone) return;
    const bool sameKey = platform::CurrentGLContextKey() == record->key;
    Registry& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (record->gone) return;
    if (sameKey) {
        if (Proven(*record)) deleter(&name);
        return;
    }
    record->queue.emplace_back(deleter, name);
    ++record->holds;
    s.work.store(true, std::memory_order_release);
}

void ContextRef::reset() {
    ContextRecord* held = std::exchange(record, nullptr);
    if (!held || registryGone) return;
    Registry& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (--held->holds > 0) return;
    const void* key = platform::CurrentGLContextKey();
    if (key == held->key || held->gone)
        Sweep(s, key);
    else
        s.work.store(true, std::memory_order_release);  // the marker waits for its own context
}

void DeleteQueuedObjects() {
    if (registryGone) return;
    Registry& s = State();
    if (!s.work.load(std::memory_order_acquire)) return;
    const void* key = platform::CurrentGLContextKey();
    if (key == nullptr) return;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& r : s.records) {
        if (r->key != key || (r->queue.empty() && r->holds > 0)) continue;
        if (Proven(*r))
            for (const auto& [deleter, name] : r->queue) deleter(&name);
        DropQueue(*r);
    }
    Sweep(s, key);
}

}  // namespace ffgl
