#include "diagnostics/LogWriter.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/Files.h"
#include "platform/Thread.h"

namespace quarn::diagnostics {
namespace {

struct Line {
    std::string path;
    std::string text;
};

// Shared by the render threads and the writer thread; every field under `mutex`, which nobody holds across a file
// call. The candidate list is the writer thread's alone (one writer thread at a time, each started after the last
// has let go of the mutex for good).
struct Writer {
    std::mutex mutex;
    std::condition_variable idle;  // the thread has ended
    std::deque<Line> lines;
    bool scanRequested = false;
    bool running = false;
    bool stopping = false;
    bool waits = false;
    uint64_t dropped = 0;
    LogScan last;
    platform::LibraryThread* thread = nullptr;
    std::vector<std::string> (*candidateSource)() = &platform::DiagnosticsFolderCandidates;
    bool candidatesChanged = false;
    bool (*exists)(const std::string&) = &platform::PathExists;
    bool (*append)(const std::string&, const std::string&) = &platform::AppendToFile;
    std::vector<std::string> candidates;
};

// Freed at the library's unload (Linux) once no thread of ours can use it any more; a thread left blocked in a file
// call keeps it, so that it still finds its mutex when it comes back.
Writer& TheWriter() {
    static Writer* writer = new Writer;
    return *writer;
}

LogScan Scan(Writer& w, std::vector<std::string> (*source)(), bool (*exists)(const std::string&), bool refresh) {
    // Built once; an empty list is built again next time, since the environment may still change.
    if (refresh || w.candidates.empty()) w.candidates = source();
    LogScan scan;
    scan.done = true;
    for (const std::string& candidate : w.candidates) {
        if (exists(candidate + "perf_on")) {
            scan.marker = true;
            scan.folder = candidate;
            return scan;
        }
    }
    if (!w.candidates.empty()) scan.folder = w.candidates.front();
    return scan;
}

void RunWriter(void*) {
    Writer& w = TheWriter();
    std::unique_lock<std::mutex> lock(w.mutex);
    while (!w.stopping) {
        if (w.scanRequested) {
            w.scanRequested = false;
            const auto source = w.candidateSource;
            const auto exists = w.exists;
            const bool refresh = std::exchange(w.candidatesChanged, false);
            lock.unlock();
            LogScan scan = Scan(w, source, exists, refresh);
            lock.lock();
            w.last = std::move(scan);
        } else if (!w.lines.empty()) {
            Line line = std::move(w.lines.front());
            w.lines.pop_front();
            const auto append = w.append;
            lock.unlock();
            append(line.path, line.text);  // a line that cannot be written is lost silently
            lock.lock();
        } else {
            break;
        }
    }
    w.running = false;
    w.idle.notify_all();
}

// With the mutex held: a thread for the work just handed over, unless one is at it.
void Wake(Writer& w, std::unique_lock<std::mutex>& lock) {
    if (!w.running && !w.stopping) {
        // The last thread has ended its work and let go of the mutex; what is left of it takes no time.
        platform::EndLibraryThread(std::exchange(w.thread, nullptr));
        w.thread = platform::StartLibraryThread(&RunWriter, nullptr);
        w.running = w.thread != nullptr;
    }
    if (w.waits) w.idle.wait(lock, [&] { return !w.running; });
}

// At the library's unload (or the process's end). Linux: the thread gets a moment to finish what is queued, so the
// last lines of a run are written; one blocked in a file call is left to end on its own. Windows: this runs in
// DllMain under the loader lock, where a thread cannot end, so nothing waits; a thread that still runs holds the
// library, so the unload happens only after it has ended, or at process exit, when the system has ended it.
struct StopAtUnload {
    ~StopAtUnload() {
        Writer& w = TheWriter();
#if defined(_WIN32)
        // Not freed: at process exit the system may have ended a thread in the middle of its work on it.
        platform::EndLibraryThread(std::exchange(w.thread, nullptr));
#else
        std::unique_lock<std::mutex> lock(w.mutex);
        const bool ended = w.idle.wait_for(lock, std::chrono::seconds(2), [&] { return !w.running; });
        w.stopping = true;
        if (!ended) {
            platform::LeaveLibraryThread(std::exchange(w.thread, nullptr));
            return;
        }
        platform::EndLibraryThread(std::exchange(w.thread, nullptr));
        lock.unlock();
        delete &w;
#endif
    }
} stopAtUnload;

}  // namespace

void RequestLogScan() {
    Writer& w = TheWriter();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.scanRequested = true;
    Wake(w, lock);
}

LogScan LastLogScan() {
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.last;
}

bool QueueLogLine(std::string path, std::string line) {
    Writer& w = TheWriter();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.lines.size() >= kLogQueueCapacity) {
        ++w.dropped;
        return false;
    }
    w.lines.push_back({std::move(path), std::move(line)});
    Wake(w, lock);
    return true;
}

uint64_t DroppedLogLines() {
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.dropped;
}

void SetLogCandidatesForTesting(std::vector<std::string> (*candidates)()) {
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.candidateSource = candidates ? candidates : &platform::DiagnosticsFolderCandidates;
    w.candidatesChanged = true;
}

void SetLogFileCallsForTesting(bool (*exists)(const std::string&),
                               bool (*append)(const std::string&, const std::string&)) {
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.exists = exists ? exists : &platform::PathExists;
    w.append = append ? append : &platform::AppendToFile;
}

void SetLogWriterWaitsForTesting(bool waits) {
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.waits = waits;
}

void WaitForLogWriterForTesting() {
    Writer& w = TheWriter();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&] { return !w.running; });
}

void ResetLogWriterForTesting() {
    WaitForLogWriterForTesting();
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.lines.clear();
    w.scanRequested = false;
    w.dropped = 0;
    w.last = LogScan{};
    w.candidatesChanged = true;
}

}  // namespace quarn::diagnostics
