#include "diagnostics/PassTimings.h"

#include <cstdio>
#include <vector>

#include "gl/GLName.h"
#include "platform/Platform.h"

namespace quarn::diagnostics {
namespace {

constexpr int kFramesPerLine = 30;

// Query objects belong to the context that made them and are never shared, so each GL context
// the process renders in gets its own set, keyed like the shared target pool. The key alone does
// not name a context for good: a destroyed context's key may be handed on to a new one, in which the
// same numbers name the host's own queries. The marker, a context marker of its own (ffgl/ContextProof.h), is made
// with the set and tells whether the set still belongs to the context the timings take as current.
struct ContextQueries {
    const void* context = nullptr;
    ffgl::QueryName queries[kMaxPassGroups];
    ffgl::VertexArrayName marker;
    GLint tag = 0;
    bool issued[kMaxPassGroups] = {};
    int active = -1;

    // For a set whose context is gone: its numbers may name the host's objects now.
    void Forget() {
        for (ffgl::QueryName& query : queries) query.release();
        marker.release();
    }
};

struct Timings {
    bool enabled = platform::EnvironmentHas("FX_PASS_TIMES");
    std::vector<ContextQueries> contexts;
    int current = -1;            // the set of the frame being timed, -1 outside one
    bool skipFrame = false;      // the host is timing this frame itself
    bool saidHostTimer = false;  // the skip has been reported
    const void* keyForTesting = nullptr;
    PassGroups groups;  // of the frames being summed
    double sums[kMaxPassGroups] = {};
    int frames = 0;

    // At unload no context need be current, and a key may stand for a new one: nothing is deleted.
    ~Timings() {
        for (ContextQueries& set : contexts) set.Forget();
    }
};

// Read while the library loads, once per process.
Timings& State() {
    // Freed when the library unloads; the queries of contexts still alive then go with their contexts.
    static Timings timings;
    return timings;
}
[[maybe_unused]] const bool readAtLoad = (State(), true);

ContextQueries MakeSet(const void* context) {
    ContextQueries set;
    set.context = context;
    set.tag = ffgl::NewContextMarkerTag();
    for (ffgl::QueryName& query : set.queries) query = ffgl::QueryName::Make();
    set.marker = ffgl::VertexArrayName::Make();
    if (set.marker) ffgl::TagContextMarker(set.marker.get(), set.tag);
    return set;
}

// Drops set i, keeping `current` on the set it named.
void Erase(Timings& t, int i) {
    t.contexts.erase(t.contexts.begin() + i);
    if (t.current == i)
        t.current = -1;
    else if (t.current > i)
        --t.current;
}

const void* CurrentKey(const Timings& t) {
    return t.keyForTesting ? t.keyForTesting : platform::CurrentGLContextKey();
}

// The index of the current context's set, or -1. A set under this key whose marker is not ours belongs to a
// context that is gone: it is dropped without deleting anything, since its numbers may now name the host's
// objects.
int FindSet(Timings& t, const void* context) {
    for (size_t i = 0; i < t.contexts.size(); ++i) {
        if (t.contexts[i].context != context) continue;
        if (ffgl::ContextMarkerTag(t.contexts[i].marker.get()) == t.contexts[i].tag) return static_cast<int>(i);
        t.contexts[i].Forget();
        Erase(t, static_cast<int>(i));
        return -1;
    }
    return -1;
}

// The set of the current context, made when there is none.
int SetOfCurrentContext() {
    Timings& t = State();
    const void* context = CurrentKey(t);
    const int found = FindSet(t, context);
    if (found >= 0) return found;
    t.contexts.push_back(MakeSet(context));
    return static_cast<int>(t.contexts.size()) - 1;
}

}  // namespace

void ReleaseFrameTimings() {
    Timings& t = State();
    const int i = FindSet(t, CurrentKey(t));
    if (i < 0) return;
    if (t.contexts[static_cast<size_t>(i)].active >= 0) glEndQuery(GL_TIME_ELAPSED);
    Erase(t, i);
}

bool PassTimesEnabled() {
    return State().enabled;
}

void SetPassTimesEnabledForTesting(bool on) {
    Timings& t = State();
    t.enabled = on;
    t.frames = 0;
    t.current = -1;
    t.skipFrame = false;
    t.saidHostTimer = false;
    for (double& sum : t.sums) sum = 0.0;
}

int PassTimingContextCount() {
    return static_cast<int>(State().contexts.size());
}

void SetPassTimingContextKeyForTesting(const void* key) {
    State().keyForTesting = key;
}

int ActivePassGroupForTesting() {
    const Timings& t = State();
    return t.current >= 0 ? t.contexts[static_cast<size_t>(t.current)].active : -1;
}

void StartFrameTimings(PassGroups groups) {
    Timings& t = State();
    if (!t.enabled || groups.count < 0 || groups.count > kMaxPassGroups) return;
    t.groups = groups;
    t.current = SetOfCurrentContext();
    ContextQueries& q = t.contexts[static_cast<size_t>(t.current)];
    // A frame abandoned after a group began left its query running.
    if (q.active >= 0) glEndQuery(GL_TIME_ELAPSED);
    q.active = -1;
    for (bool& flag : q.issued) flag = false;
    // Only one time-elapsed query can run at a time: a begin of ours would fail and an end would stop the
    // host's, whose own end then fails.
    GLint hostQuery = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &hostQuery);
    t.skipFrame = hostQuery != 0;
    if (t.skipFrame && !t.saidHostTimer) {
        std::fputs("pass timings: frames the host times with its own GL_TIME_ELAPSED query are not measured\n", stderr);
        t.saidHostTimer = true;
    }
}

void BeginPassGroup(int group) {
    Timings& t = State();
    if (!t.enabled || t.current < 0 || t.skipFrame || group < 0 || group >= t.groups.count) return;
    ContextQueries& q = t.contexts[static_cast<size_t>(t.current)];
    if (q.active >= 0) glEndQuery(GL_TIME_ELAPSED);
    const int k = group;
    glBeginQuery(GL_TIME_ELAPSED, q.queries[k].get());
    q.issued[k] = true;
    q.active = k;
}

std::string FormatPassTimesLine(const double* sumsMs, PassGroups groups) {
    std::string line = "passes ms:";
    char value[64];
    for (int i = 0; i < groups.count; ++i) {
        std::snprintf(value, sizeof(value), " %s %.3f", groups.labels[i], sumsMs[i] / kFramesPerLine);
        line += value;
    }
    return line + "\n";
}

// A group that issued no query this frame adds nothing, so a group that ran no pass prints 0.
void EndFrameTimings() {
    Timings& t = State();
    if (!t.enabled || t.current < 0) return;
    ContextQueries& q = t.contexts[static_cast<size_t>(t.current)];
    t.current = -1;
    if (t.skipFrame) return;  // not counted: nothing of it was measured
    if (q.active >= 0) glEndQuery(GL_TIME_ELAPSED);
    q.active = -1;
    for (int k = 0; k < kMaxPassGroups; ++k) {
        if (!q.issued[k]) continue;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(q.queries[k].get(), GL_QUERY_RESULT, &ns);  // waits: measurement only
        t.sums[k] += static_cast<double>(ns) / 1.0e6;
        q.issued[k] = false;
    }
    if (++t.frames % kFramesPerLine != 0) return;
    const std::string line = FormatPassTimesLine(t.sums, t.groups);
    std::fputs(line.c_str(), stderr);
    for (double& sum : t.sums) sum = 0.0;
}

}  // namespace quarn::diagnostics
