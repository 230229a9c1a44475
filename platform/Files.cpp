#include "platform/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

#if defined(_WIN32)

namespace {

std::string Narrow(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

std::wstring Widen(const std::string& text, UINT codePage, DWORD flags) {
    const int chars = MultiByteToWideChar(codePage, flags, text.c_str(), -1, nullptr, 0);
    if (chars <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(codePage, flags, text.c_str(), -1, out.data(), chars);
    out.resize(static_cast<size_t>(chars - 1));
    return out;
}

// The shell's Documents folder. shell32 is looked up at run time, and only once per process, so the
// plugin does not import it and a host without it still loads the plugin.
std::string ShellDocumentsFolder() {
    using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    static GetFolderPathW getFolderPath = [] {
        HMODULE shell = LoadLibraryA("shell32.dll");
        return shell ? reinterpret_cast<GetFolderPathW>(
                           reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")))
                     : nullptr;
    }();
    if (!getFolderPath) return std::string();
    wchar_t path[MAX_PATH + 1] = {};
    const int kPersonal = 5;  // CSIDL_PERSONAL
    if (getFolderPath(nullptr, kPersonal, nullptr, 0, path) != S_OK || path[0] == L'\0') return std::string();
    return Narrow(path);
}

}  // namespace

std::wstring PathToWide(const std::string& path) {
    if (path.empty()) return std::wstring();
    std::wstring wide = Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS);
    return wide.empty() ? Widen(path, CP_ACP, 0) : wide;
}

std::vector<std::string> DiagnosticsFolderCandidates() {
    std::vector<std::string> folders;
    const std::string shell = ShellDocumentsFolder();
    if (!shell.empty()) folders.push_back(shell + "\\QuarnFX\\");
    for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (const char* value = std::getenv(variable)) folders.push_back(std::string(value) + "\\Documents\\QuarnFX\\");
    return folders;
}

bool PathExists(const std::string& path) {
    struct _stat64 status;
    return _wstat64(PathToWide(path).c_str(), &status) == 0;
}

namespace {

// Opened without following a reparse point (a symbolic link or a junction), so that the attributes are those of
// the entry itself.
HANDLE OpenEntry(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsPlain(HANDLE handle, bool directory) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    return ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

bool WriteAll(HANDLE file, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

}  // namespace

// The public documents folder is shared by every local account, so another account may have put a link where the
// folder or the file should be: both must be what they seem, or nothing is written. The folder stays open (and so
// cannot be renamed or replaced) until the file is.
bool AppendToFile(const std::string& path, const std::string& text) {
    const std::wstring wide = PathToWide(path);
    const size_t split = wide.find_last_of(L"\\/");
    // Without the closing separator, unless it is that of a drive's root.
    const bool root = split == 0 || (split != std::wstring::npos && wide[split - 1] == L':');
    const std::wstring folderPath = split == std::wstring::npos ? L"." : wide.substr(0, root ? split + 1 : split);
    const HANDLE folder = OpenEntry(folderPath, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (folder == INVALID_HANDLE_VALUE) return false;
    bool written = false;
    if (IsPlain(folder, true)) {
        const HANDLE file =
            OpenEntry(wide, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        if (file != INVALID_HANDLE_VALUE) {
            written = GetFileType(file) == FILE_TYPE_DISK && IsPlain(file, false) && WriteAll(file, text);
            CloseHandle(file);
        }
    }
    CloseHandle(folder);
    return written;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
    return MoveFileExW(PathToWide(from).c_str(), PathToWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

std::vector<std::string> DiagnosticsFolderCandidates() {
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    std::string folder;
    if (documents && *documents) {
        folder = documents;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/Documents";
    } else {
        return {};
    }
    return {folder + "/QuarnFX/"};
}

bool PathExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The log's writer thread writes here; it must end soon after its last line, so nothing may make it wait: a FIFO is
// refused at open (nobody reading) or after it (not a regular file), a terminal never becomes the process's
// controlling one, and neither the file nor its folder is followed through a link, so the lines never land in a file
// the folder only points at.
bool AppendToFile(const std::string& path, const std::string& text) {
    const size_t split = path.find_last_of('/');
    // Without the closing slash, which would have the link followed after all.
    const std::string folderPath = split == std::string::npos ? "." : split == 0 ? "/" : path.substr(0, split);
    const std::string name = split == std::string::npos ? path : path.substr(split + 1);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    const int file = openat(folder, name.c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0666);
    close(folder);
    if (file < 0) return false;
    struct stat status;
    bool written = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(file, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    return close(file) == 0 && written;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

#endif

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace platform
