// What keeps a render from losing files: outputs go to a temporary name in the target folder and are renamed
// over the final name only when the whole render succeeded; SIGINT and SIGTERM only raise a flag that the frame
// loop reads, so every temporary file is removed on the way out.
#pragma once

#include <string>
#include <vector>

namespace host {

// Text of the C library's last error (errno), e.g. "No such file or directory".
std::string LastErrorText();

// Why a new file cannot be made in `folder`, given the errno of the failed attempt: a missing folder says how
// to make it; a folder that exists but refuses files (a read-only or virtual file system such as /proc) says so
// rather than the misleading "No such file or directory".
std::string FolderRefusalText(const std::string& folder, int error);

// The folder part of a path ("." for a bare file name).
std::string FolderOf(const std::string& path);

// SIGINT/SIGTERM set a flag instead of ending the process; SIGPIPE is ignored so that an encoder that quit
// shows up as a failed write. Call once, before any output is opened.
void InstallInterruptHandlers();
// 0 while no stop was asked for, else the signal number.
int InterruptSignal();
// The shell's exit code for a stop by that signal: 130 for SIGINT, 143 for SIGTERM.
int InterruptExitCode();

// For a command whose loop reads the flag between frames: when a stop was asked for and the process is still
// running `graceSeconds` later (a frame that takes minutes, an encoder that does not finish), a watcher thread
// removes every pending output's temporary file or folder, prints "<command>: stopped by SIGTERM; no output
// written" (as the loop would) and ends the process with InterruptExitCode(). Call after
// InstallInterruptHandlers().
void EndStoppedRunAfter(const std::string& command, double graceSeconds);
// "stopped by SIGINT" or "stopped by SIGTERM", for the signal that stopped the run.
std::string StoppedBySignalText();

// Held while a command puts its outputs in place: a stop then waits for the commit, and once the outputs are
// committed no longer ends the process (the loop finishes the run).
class OutputCommit {
public:
    OutputCommit();
    ~OutputCommit();
    OutputCommit(const OutputCommit&) = delete;
    OutputCommit& operator=(const OutputCommit&) = delete;
    // After every output was put in place.
    void Done();
};

// Hidden temporary files and folders (".NAME.partial-PID", ".NAME.partial-PID.EXT") in `folder` that a run of
// ours left when it was killed: only names of that pattern, only when process PID no longer exists. Removes them
// and returns the names removed (a folder only when it holds nothing but frame_NNNN.png files).
std::vector<std::string> RemoveStalePartials(const std::string& folder);

// One output file of a render. Prepare() checks that the folder takes files by making the temporary file;
// the writer then fills Temporary(); Commit() renames it over the final name. Without a commit the temporary
// file is removed and an existing file of the final name stays as it was.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool Prepare(const std::string& finalPath, std::string& error);
    const std::string& Temporary() const { return temporary_; }
    const std::string& Final() const { return final_; }
    bool Commit(std::string& error);
    void Discard();

private:
    std::string final_;
    std::string temporary_;
};

// A folder of numbered frames (--out-every). Prepare() makes a hidden temporary folder beside the target (inside
// it when the parent takes no folders); frames are written there, and Commit() moves them into the target only
// when the whole render succeeded. Without a commit the temporary folder goes and the target stays byte for byte
// as it was: an earlier sequence is never half overwritten by a stopped one.
class PendingFolder {
public:
    PendingFolder() = default;
    ~PendingFolder() { Discard(); }
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    bool Prepare(const std::string& folder, std::string& error);
    // Where frame `name` is written until the commit.
    std::string Temporary(const std::string& name) const { return temporary_ + "/" + name; }
    // Moves every written frame over its final name. `stale` gets the names of frame_NNNN.png files numbered
    // `frames` or above (an earlier, longer sequence the new one does not replace); `removeStale` deletes them.
    bool Commit(int frames, bool removeStale, std::vector<std::string>& stale, std::string& error);
    void Discard();

private:
    std::string final_;
    std::string temporary_;
};

// "DIR holds frame_0005.png to frame_0016.png of an earlier, longer render ..." for the warning about `stale`.
std::string DescribeStaleFrames(const std::string& folder, const std::vector<std::string>& stale, bool removed);

// Writes bytes to a file through a temporary name in the same folder (for --out-every frames).
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

// Sets or clears an environment variable of this process (seen by a plugin loaded into it).
void SetProcessEnvironment(const std::string& name, bool set);
// Sets it to `value`, or clears it when `value` is empty.
void SetProcessEnvironmentValue(const std::string& name, const std::string& value);

// Bytes of memory this process can still take: the system's available memory, lowered by a container's memory
// limit or this process's address-space limit where one is set; 0 when it cannot be told.
unsigned long long AvailableMemory();

// True when standard error is a terminal.
bool StderrIsTerminal();

}  // namespace host
