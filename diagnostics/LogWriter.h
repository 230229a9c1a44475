// The performance log's file work, on a thread of its own: the status queries that look for the "perf_on" marker
// and the appends to "perf.log". A folder on a network that hangs then holds up only that thread, never a frame.
// The render thread hands work over and takes the last finished scan without waiting for a file; lines wait in a
// bounded queue, and a line that finds the queue full is dropped and counted. The thread is made when there is
// work and ends when there is none left, so a library that renders nothing, or only while the log is off and
// between two scans, has no thread of ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::diagnostics {

// What the last finished scan found: the folder of the first marker, or, when there is none, the first candidate
// folder (empty when there are no candidates).
struct LogScan {
    bool done = false;  // false until the first scan has finished
    bool marker = false;
    std::string folder;
};

// Asks for a scan of the candidate folders; several requests before it runs make one scan.
void RequestLogScan();
// The last finished scan (nothing found before the first).
LogScan LastLogScan();
// Queues `line` for appending to the file `path`; false when the queue was full and the line is dropped.
bool QueueLogLine(std::string path, std::string line);
// Lines dropped so far because the queue was full.
uint64_t DroppedLogLines();

constexpr size_t kLogQueueCapacity = 32;

// Test seams. The candidate folders (null: the system's), the file calls the thread makes (null: the platform's),
// a mode in which the render thread waits for the work it hands over (so a test sees a scan's result in the frame
// that asked for it), a wait until the thread has nothing left to do, and a reset of the scan and the count.
void SetLogCandidatesForTesting(std::vector<std::string> (*candidates)());
void SetLogFileCallsForTesting(bool (*exists)(const std::string& path),
                               bool (*append)(const std::string& path, const std::string& text));
void SetLogWriterWaitsForTesting(bool waits);
void WaitForLogWriterForTesting();
void ResetLogWriterForTesting();

}  // namespace quarn::diagnostics
