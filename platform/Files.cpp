#include "platform/Files.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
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

bool AppendToFile(const std::string& path, const std::string& text) {
    FILE* file = _wfopen(PathToWide(path).c_str(), L"ab");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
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

bool AppendToFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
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
