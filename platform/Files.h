// The file system as the diagnostics use it: the family's documents folders, status queries and
// appending to a file. Paths are UTF-8 strings here; Windows gets UTF-16 for its file calls.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Folders that may hold the family's diagnostics, each ending in the path separator, in the order
// they are tried. Windows: the shell's Documents folder, then OneDrive, USERPROFILE and PUBLIC,
// each followed by Documents; Linux: the XDG documents folder (XDG_DOCUMENTS_DIR, else
// $HOME/Documents). Every entry ends in "QuarnFX" and a separator. Empty when nothing is known.
std::vector<std::string> DiagnosticsFolderCandidates();

// True when a status query of `path` succeeds.
bool PathExists(const std::string& path);

// Opens `path` for appending in binary mode, writes `text` and closes it again. Never creates a
// folder, never waits for the file to become writable, and writes only to a regular file that is
// neither a link nor in a folder that is itself a link (on Windows: no reparse point, a disk file).
// False when the file is refused or cannot be opened or written.
bool AppendToFile(const std::string& path, const std::string& text);

// Moves the file `from` over `to` in one step, replacing a file already there. False, with both left as
// they were, when it cannot (`to` a folder, another drive, no permission).
bool MoveFileOver(const std::string& from, const std::string& to);

// Monotonic clock in seconds.
double MonotonicSeconds();

// "%Y-%m-%d %H:%M:%S" of the local wall-clock time.
std::string LocalTimeText();

#if defined(_WIN32)
// UTF-8 to UTF-16, falling back to the ANSI code page for text that is not valid UTF-8; an empty
// text stays empty.
std::wstring PathToWide(const std::string& path);
#endif

}  // namespace platform
