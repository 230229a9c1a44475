#include "FileSafety.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

volatile std::sig_atomic_t gInterrupt = 0;

extern "C" void OnInterrupt(int signal) {
    gInterrupt = signal;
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

std::string ExtensionWithDot(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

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
    if (name.size() < prefix.size() + 4 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(digits);
}

}  // namespace

std::string LastErrorText() {
    return std::strerror(errno);
}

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
    return 128 + (gInterrupt == SIGTERM ? 15 : 2);
}

bool PendingFile::Prepare(const std::string& finalPath, std::string& error) {
    Discard();
    const std::string folder = FolderOf(finalPath);
    // Hidden, keeps the extension (ffmpeg picks the container by it), unique per process.
    std::string name =
        "." + BaseName(finalPath) + ".partial-" + std::to_string(ProcessId()) + ExtensionWithDot(finalPath);
    std::string temporary = folder + "/" + name;
    if (finalPath.find('/') == std::string::npos && finalPath.find('\\') == std::string::npos) temporary = name;
    FILE* probe = std::fopen(temporary.c_str(), "wb");
    if (!probe) {
        error = FolderRefusalText(folder, errno);
        return false;
    }
    std::fclose(probe);
    final_ = finalPath;
    temporary_ = temporary;
    return true;
}

bool PendingFile::Commit(std::string& error) {
    if (temporary_.empty()) return true;
    if (!RenameOver(temporary_, final_)) {
        error = "cannot replace " + final_ + ": " + LastErrorText();
        return false;
    }
    temporary_.clear();
    return true;
}

void PendingFile::Discard() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

bool PendingFolder::Prepare(const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    Discard();
    std::error_code ec;
    std::string trimmed = folder;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    if (!fs::is_directory(trimmed, ec)) {
        error = FolderRefusalText(trimmed, ENOENT);
        return false;
    }
    // The frames must be movable into the target later: it has to take files now.
    PendingFile probe;
    if (!probe.Prepare(trimmed + "/frame_0000.png", error)) return false;
    probe.Discard();
    fs::path full = fs::absolute(trimmed, ec).lexically_normal();
    if (!full.has_filename()) full = full.parent_path();
    const std::string hidden = "." + full.filename().string() + ".partial-" + std::to_string(ProcessId());
    // Beside the target, so the frames move by rename within one file system; inside it when the parent takes
    // no folders (the hidden folder is gone again before the render ends either way).
    const fs::path beside = full.parent_path() / hidden;
    const fs::path inside = fs::path(trimmed) / hidden;
    for (const fs::path& candidate : {beside, inside}) {
        if (fs::create_directory(candidate, ec) && !ec) {
            final_ = trimmed;
            temporary_ = candidate.string();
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
        if (FrameNumber(name) >= frames) stale.push_back(name);
    }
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
    temporary_.clear();
}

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
    if (!value.empty())
        setenv(name.c_str(), value.c_str(), 1);
    else
        unsetenv(name.c_str());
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
