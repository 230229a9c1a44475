#include "FileSafety.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

std::string LastErrorText() {
    return std::strerror(errno);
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
        error = "cannot write into " + folder + ": " + LastErrorText();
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
#if defined(_WIN32)
    // The plugin reads the environment through the same msvcrt.dll.
    _putenv_s(name.c_str(), set ? "1" : "");
#else
    if (set)
        setenv(name.c_str(), "1", 1);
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
