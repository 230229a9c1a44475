#include "diagnostics/PassTimings.h"

#include <cstdio>
#include <vector>

#include "ffgl/GL.h"
#include "platform/Platform.h"

namespace quarn::diagnostics {
namespace {

constexpr int kFramesPerLine = 30;

// Query objects belong to the context that made them and are never shared, so each GL context
// the process renders in gets its own eight, keyed like the shared target pool.
struct ContextQueries {
    const void* context = nullptr;
    GLuint queries[kPassSlotCount] = {};
    bool issued[kPassSlotCount] = {};
    int active = -1;
};

struct Timings {
    bool enabled = platform::EnvironmentHas("FX_PASS_TIMES");
    std::vector<ContextQueries> contexts;
    double sums[kPassSlotCount] = {};
    int frames = 0;
};

// Read while the library loads, once per process.
Timings& State() {
    // Freed when the library unloads; its queries go with their contexts.
    static Timings timings;
    return timings;
}
[[maybe_unused]] const bool readAtLoad = (State(), true);

ContextQueries& QueriesOfCurrentContext() {
    Timings& t = State();
    const void* context = platform::CurrentGLContextKey();
    for (ContextQueries& entry : t.contexts) {
        if (entry.context != context) continue;
        // A context that was destroyed may hand its key on to a new one; the old names mean
        // nothing there. Slot 0 is begun every frame, so a live set always answers to it.
        if (entry.active < 0 && glIsQuery(entry.queries[0]) != GL_TRUE) {
            glGenQueries(kPassSlotCount, entry.queries);
            for (bool& flag : entry.issued) flag = false;
        }
        return entry;
    }
    ContextQueries entry;
    entry.context = context;
    glGenQueries(kPassSlotCount, entry.queries);
    t.contexts.push_back(entry);
    return t.contexts.back();
}

}  // namespace

bool PassTimesEnabled() {
    return State().enabled;
}

void SetPassTimesEnabledForTesting(bool on) {
    Timings& t = State();
    t.enabled = on;
    t.frames = 0;
    for (double& sum : t.sums) sum = 0.0;
}

int PassTimingContextCount() {
    return static_cast<int>(State().contexts.size());
}

void BeginPassSlot(PassSlot slot) {
    if (!State().enabled) return;
    ContextQueries& q = QueriesOfCurrentContext();
    if (q.active >= 0) glEndQuery(GL_TIME_ELAPSED);
    const int k = static_cast<int>(slot);
    glBeginQuery(GL_TIME_ELAPSED, q.queries[k]);
    q.issued[k] = true;
    q.active = k;
}

std::string FormatPassTimesLine(const double sumsMs[kPassSlotCount]) {
    double avg[kPassSlotCount];
    for (int i = 0; i < kPassSlotCount; ++i) avg[i] = sumsMs[i] / kFramesPerLine;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                  avg[0], avg[1], avg[2], avg[3], avg[4], avg[5], avg[6], avg[7]);
    return line;
}

void EndFrameTimings() {
    Timings& t = State();
    if (!t.enabled) return;
    ContextQueries& q = QueriesOfCurrentContext();
    if (q.active >= 0) glEndQuery(GL_TIME_ELAPSED);
    q.active = -1;
    for (int k = 0; k < kPassSlotCount; ++k) {
        if (!q.issued[k]) continue;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(q.queries[k], GL_QUERY_RESULT, &ns);  // waits: measurement only
        t.sums[k] += static_cast<double>(ns) / 1.0e6;
        q.issued[k] = false;
    }
    if (++t.frames % kFramesPerLine != 0) return;
    const std::string line = FormatPassTimesLine(t.sums);
    std::fputs(line.c_str(), stderr);
    for (double& sum : t.sums) sum = 0.0;
}

}  // namespace quarn::diagnostics
