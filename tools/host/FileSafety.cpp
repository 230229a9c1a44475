/*
 * Stages each output under a hidden name carrying the process id, then renames it over the final
 * name on commit. PendingFile and PendingFolder list their temporary path in one process-wide
 * record when prepared and take it out when committed or discarded; the watcher thread deletes
 * what is still listed when a stop outlasts its grace period. The signal handler just stores the
 * signal number, which the watcher and the exit texts read. An OutputCommit holds the record's
 * mutex across several commits, and Done() must be called before it ends. RemoveStalePartials uses
 * the id in the name to find leftovers of processes that are gone.
 */
#include "FileSafety.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace host {

namespace {

// Read by the frame loop and the stop watcher's thread; a lock-free atomic may be written by a signal handler.
std::atomic<int> gInterrupt{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// A later signal that arrives here replaces the stored number, so the exit code and text follow
// the last one.
extern "C" void OnInterrupt(int signal) {
    gInterrupt.store(signal);
}

int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading dot marks a hidden name, not an extension: ".cache" gives "", "clip.tar.gz" gives
// ".gz".
std::string ExtensionWithDot(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

// Both branches replace an existing target, which plain rename on Windows refuses to do. Neither
// copies between file systems, so the temporary name has to be on the same one as the target.
bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// 12 for "frame_0012.png", -1 for any other name.
long FrameNumber(const std::string& name) {
    const std::string prefix = "frame_", suffix = ".png";
    // The 4 demands at least four digits: "frame_12.png" has 12 characters, fewer than 6 + 4 + 4 =
    // 14, and gives -1, while "frame_12345.png" gives 12345.
    if (name.size() < prefix.size() + 4 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits fit a 32-bit long, so std::stol below cannot throw for range.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(digits);
}

// The temporary files and folders of outputs not yet committed, for a stop that cannot wait for the frame loop.
// Recursive: a commit holds it while each output's own commit takes it again.
struct PendingOutputs {
    std::recursive_mutex mutex;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // Once true, the watcher leaves the process running. Guarded by `mutex` like the lists.
    bool committed = false;
};

// Never destroyed: the watcher thread may still read it while the process exits.
PendingOutputs& Outputs() {
    static PendingOutputs* outputs = new PendingOutputs;
    return *outputs;
}

// `list` selects the files or the folders member. Both are reached under the lock because the
// watcher walks them from its own thread.
void Track(std::vector<std::string> PendingOutputs::*list, const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(Outputs().mutex);
    (Outputs().*list).push_back(path);
}

void Untrack(std::vector<std::string> PendingOutputs::*list, const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(Outputs().mutex);
    std::vector<std::string>& paths = Outputs().*list;
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

bool ProcessGone(long pid) {
#if defined(_WIN32)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // An invalid-parameter error means that no process has this id. Any other refusal, such as
    // denied access, counts as still running, so its files are kept.
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it; the exit
    // code tells the two apart.
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
#else
    // Signal 0 delivers nothing and just tests for existence. A process of another user fails with
    // EPERM but is alive, hence the check for ESRCH.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// The process id in ".NAME.partial-PID" or ".NAME.partial-PID.EXT" (EXT being NAME's own extension, as
// PendingFile and PendingFolder make them); -1 for any other name.
long PartialOwner(const std::string& entry) {
    static const std::string kMark = ".partial-";
    // For ".clip.mp4.partial-4711.mp4" the mark is at 9 and the digits start at 18; the rest,
    // ".mp4", equals the extension of "clip.mp4", so the result is 4711. The last mark is the one
    // searched for, as NAME may contain the same text itself.
    const size_t at = entry.rfind(kMark);
    if (entry.size() < 2 || entry[0] != '.' || at == std::string::npos || at < 2) return -1;
    const size_t digits = at + kMark.size();
    size_t end = digits;
    while (end < entry.size() && std::isdigit(static_cast<unsigned char>(entry[end]))) ++end;
    if (end == digits || end - digits > 9) return -1;
    const std::string rest = entry.substr(end);
    if (!rest.empty() && rest != ExtensionWithDot(entry.substr(1, at - 1))) return -1;
    return std::stol(entry.substr(digits, end - digits));
}

// A hidden frame folder holds only what PendingFolder writes there.
bool HoldsOnlyFrames(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec) || FrameNumber(e.path().filename().string()) < 0) return false;
    }
    // A folder that could not be opened is not taken for a frame folder, so it is not deleted; an
    // empty one is.
    return !ec;
}

}  // namespace

// Call it directly after the failing call, since later library calls may change errno.
std::string LastErrorText() {
    return std::strerror(errno);
}

// The errno value comes in as an argument because the checks made here may overwrite errno
// themselves.
std::string FolderRefusalText(const std::string& folder, int error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string start = "cannot write into " + folder + ": ";
    if (!fs::exists(folder, ec)) return start + std::strerror(error) + " (make it first: mkdir -p " + folder + ")";
    if (!fs::is_directory(folder, ec)) return start + "not a folder";
    // A folder that exists yet answers "no such file" to a new name: /proc, /sys and their like.
    if (error == ENOENT) return start + "the folder takes no new files (a virtual file system)";
    return start + std::strerror(error);
}

// "clip.mp4" gives ".", "/clip.mp4" gives "/" and "out/clip.mp4" gives "out"; the root keeps its
// slash because an empty string would not name a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

void InstallInterruptHandlers() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int InterruptSignal() {
    return gInterrupt;
}

int InterruptExitCode() {
    // Any state other than SIGTERM, including no signal at all, yields 130.
    return 128 + (gInterrupt == SIGTERM ? 15 : 2);
}

std::string StoppedBySignalText() {
    return gInterrupt == SIGTERM ? "stopped by SIGTERM" : "stopped by SIGINT";
}

void EndStoppedRunAfter(const std::string& command, double graceSeconds) {
    // The thread is detached and outlives this call, so it captures copies of both arguments.
    std::thread([command, graceSeconds] {
        while (gInterrupt == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If the main thread leaves the process during this sleep, the watcher ends with it and
        // nothing below runs.
        std::this_thread::sleep_for(std::chrono::duration<double>(graceSeconds));
        PendingOutputs& outputs = Outputs();
        std::lock_guard<std::recursive_mutex> lock(outputs.mutex);  // a commit in progress finishes first
        if (outputs.committed) return;
        std::error_code ec;
        // std::_Exit runs no destructors, so the temporary paths have to be removed here. The lock
        // stays held up to the exit, which keeps an OutputCommit from starting halfway through.
        for (const std::string& file : outputs.files) std::remove(file.c_str());
        for (const std::string& folder : outputs.folders) std::filesystem::remove_all(folder, ec);
        const std::string line = command + ": " + StoppedBySignalText() + "; no output written\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        // The main thread is inside a driver call or an encoder: nothing of it can be unwound from here.
        std::_Exit(InterruptExitCode());
    }).detach();
}

// The mutex is locked here and released in the destructor, so the object must be destroyed on the
// thread that made it.
OutputCommit::OutputCommit() {
    Outputs().mutex.lock();
}

OutputCommit::~OutputCommit() {
    Outputs().mutex.unlock();
}

// Written while this object holds the mutex; the watcher reads the flag under the same mutex and
// so cannot miss it.
void OutputCommit::Done() {
    Outputs().committed = true;
}

std::vector<std::string> RemoveStalePartials(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> removed;
    std::error_code ec;
    // A folder that cannot be opened yields no entries, and the result is empty.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        const long owner = PartialOwner(name);
        // Besides -1 this rejects id 0, which kill() would take as the caller's own process group.
        // Files of a running process, this one included, stay.
        if (owner <= 0 || !ProcessGone(owner)) continue;
        std::error_code removeError;
        if (e.is_directory(removeError)) {
            if (!HoldsOnlyFrames(e.path())) continue;
            fs::remove_all(e.path(), removeError);
        } else if (e.is_regular_file(removeError)) {
            fs::remove(e.path(), removeError);
        } else {
            continue;
        }
        // A name whose removal failed is left out of the result.
        if (!removeError) removed.push_back(name);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

bool PendingFile::Prepare(const std::string& finalPath, std::string& error) {
    // Preparing again gives up the earlier temporary file first, so one object has at most one
    // pending.
    Discard();
    const std::string folder = FolderOf(finalPath);
    // Hidden, keeps the extension (ffmpeg picks the container by it), unique per process.
    std::string name =
        "." + BaseName(finalPath) + ".partial-" + std::to_string(ProcessId()) + ExtensionWithDot(finalPath);
    std::string temporary = folder + "/" + name;
    // A bare file name stays bare instead of gaining a "./" prefix.
    if (finalPath.find('/') == std::string::npos && finalPath.find('\\') == std::string::npos) temporary = name;
    FILE* probe = std::fopen(temporary.c_str(), "wb");
    if (!probe) {
        error = FolderRefusalText(folder, errno);
        return false;
    }
    std::fclose(probe);
    // The members are set after the probe succeeded: after a failed Prepare() temporary_ is empty
    // and Discard() has nothing to remove.
    final_ = finalPath;
    temporary_ = temporary;
    Track(&PendingOutputs::files, temporary_);
    return true;
}

bool PendingFile::Commit(std::string& error) {
    // Nothing pending counts as success, so a second Commit() is harmless.
    if (temporary_.empty()) return true;
    // When the rename fails, temporary_ stays set, so the caller may retry and the destructor
    // still removes the file.
    if (!RenameOver(temporary_, final_)) {
        error = "cannot replace " + final_ + ": " + LastErrorText();
        return false;
    }
    Untrack(&PendingOutputs::files, temporary_);
    temporary_.clear();
    return true;
}

void PendingFile::Discard() {
    if (temporary_.empty()) return;
    // Removed before it is untracked: if the watcher steps in between, it still knows the path.
    std::remove(temporary_.c_str());
    Untrack(&PendingOutputs::files, temporary_);
    temporary_.clear();
}

bool PendingFolder::Prepare(const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    Discard();
    std::error_code ec;
    std::string trimmed = folder;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    if (!fs::is_directory(trimmed, ec)) {
        // is_directory leaves no errno to pass on, so ENOENT stands in for it.
        error = FolderRefusalText(trimmed, ENOENT);
        return false;
    }
    // The frames must be movable into the target later: it has to take files now.
    PendingFile probe;
    if (!probe.Prepare(trimmed + "/frame_0000.png", error)) return false;
    probe.Discard();
    fs::path full = fs::absolute(trimmed, ec).lexically_normal();
    // For "." the normalized absolute path ends in a separator, as in "/home/out/", and has no
    // file name; its parent path, "/home/out", supplies the name for the hidden folder.
    if (!full.has_filename()) full = full.parent_path();
    const std::string hidden = "." + full.filename().string() + ".partial-" + std::to_string(ProcessId());
    // Beside the target, so the frames move by rename within one file system; inside it when the parent takes
    // no folders (the hidden folder is gone again before the render ends either way).
    const fs::path beside = full.parent_path() / hidden;
    const fs::path inside = fs::path(trimmed) / hidden;
    for (const fs::path& candidate : {beside, inside}) {
        // create_directory returns false for a folder that already exists, so an old one is not
        // adopted with its contents; the next candidate is tried instead.
        if (fs::create_directory(candidate, ec) && !ec) {
            final_ = trimmed;
            temporary_ = candidate.string();
            Track(&PendingOutputs::folders, temporary_);
            return true;
        }
    }
    error = "cannot make a temporary folder beside or inside " + trimmed + ": " + ec.message();
    return false;
}

bool PendingFolder::Commit(int frames, bool removeStale, std::vector<std::string>& stale, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> written;
    // Names are gathered before anything moves, because it is unspecified whether an iterator sees
    // changes made to the folder it is walking.
    for (const fs::directory_entry& e : fs::directory_iterator(temporary_, ec))
        written.push_back(e.path().filename().string());
    for (const std::string& name : written) {
        if (!RenameOver(Temporary(name), final_ + "/" + name)) {
            error = "cannot move " + name + " into " + final_ + ": " + LastErrorText();
            return false;
        }
    }
    Discard();
    stale.clear();
    for (const fs::directory_entry& e : fs::directory_iterator(final_, ec)) {
        const std::string name = e.path().filename().string();
        // Frames count from 0: with `frames` at 5 the last new one is frame_0004.png, and
        // frame_0005.png is stale. Other names give -1 and never match a count of zero or more.
        if (FrameNumber(name) >= frames) stale.push_back(name);
    }
    // Directory order is unspecified, and DescribeStaleFrames quotes the first and last entry as a
    // range.
    std::sort(stale.begin(), stale.end());
    for (const std::string& name : stale) {
        if (removeStale && std::remove((final_ + "/" + name).c_str()) != 0) {
            error = "cannot remove " + final_ + "/" + name + ": " + LastErrorText();
            return false;
        }
    }
    return true;
}

void PendingFolder::Discard() {
    if (temporary_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(temporary_, ec);
    Untrack(&PendingOutputs::folders, temporary_);
    temporary_.clear();
}

// `stale` must not be empty, as front() is read. One name is quoted alone; three read like "3
// frames (frame_0005.png to frame_0007.png)".
std::string DescribeStaleFrames(const std::string& folder, const std::vector<std::string>& stale, bool removed) {
    const std::string names =
        stale.size() == 1 ? stale.front()
                          : std::to_string(stale.size()) + " frames (" + stale.front() + " to " + stale.back() + ")";
    if (removed) return "removed " + names + " of an earlier, longer render from " + folder;
    return folder + " still holds " + names + " of an earlier, longer render (--overwrite removes them)";
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
    PendingFile file;
    if (!file.Prepare(path, error)) return false;
    FILE* out = std::fopen(file.Temporary().c_str(), "wb");
    bool ok = out && std::fwrite(data, 1, size, out) == size;
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here. On
    // failure the PendingFile destructor removes the temporary file.
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path + ": " + LastErrorText();
        return false;
    }
    return file.Commit(error);
}

void SetProcessEnvironment(const std::string& name, bool set) {
    SetProcessEnvironmentValue(name, set ? "1" : "");
}

void SetProcessEnvironmentValue(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    // The plugin reads the environment through the same msvcrt.dll.
    _putenv_s(name.c_str(), value.c_str());
#else
    // _putenv_s itself removes a variable given an empty value; POSIX needs the separate unsetenv
    // call.
    if (!value.empty())
        setenv(name.c_str(), value.c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

namespace {

#if !defined(_WIN32)
// The first number in a file such as /proc/meminfo after `key` ("MemAvailable:"), times `scale`; 0 when absent.
unsigned long long NumberIn(const char* path, const std::string& key, unsigned long long scale) {
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    char line[256];
    unsigned long long value = 0;
    while (std::fgets(line, sizeof(line), file)) {
        // An empty key matches the first line, which is how the single-number cgroup files are
        // read.
        if (std::strncmp(line, key.c_str(), key.size()) != 0) continue;
        value = std::strtoull(line + key.size(), nullptr, 10) * scale;
        break;
    }
    std::fclose(file);
    return value;
}
#endif

}  // namespace

unsigned long long AvailableMemory() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in beforehand.
    status.dwLength = sizeof(status);
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
#else
    unsigned long long available = NumberIn("/proc/meminfo", "MemAvailable:", 1024);
    // 0 stands for unknown on both sides: a limit of 0 is ignored, and the first known limit
    // replaces an `available` of 0.
    const auto lower = [&available](unsigned long long limit) {
        if (limit > 0 && (available == 0 || limit < available)) available = limit;
    };
    // cgroup v2: "max" reads as 0 here, which means no limit.
    const unsigned long long cgroupMax = NumberIn("/sys/fs/cgroup/memory.max", "", 1);
    const unsigned long long cgroupUsed = NumberIn("/sys/fs/cgroup/memory.current", "", 1);
    // The comparison keeps the unsigned subtraction from wrapping. A limit of 4 GiB with 1 GiB
    // used lowers the result to 3 GiB at most.
    if (cgroupMax > cgroupUsed) lower(cgroupMax - cgroupUsed);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const unsigned long long used = NumberIn("/proc/self/status", "VmSize:", 1024);
        // An exhausted address space passes 1, because lower() would ignore 0 as no limit.
        lower(limit.rlim_cur > used ? limit.rlim_cur - used : 1);
    }
    return available;
#endif
}

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace host
