// Threads of the library's own, for work that may block (the file system of a folder on a network), so that a
// host's render thread never waits for it.
#pragma once

namespace platform {

struct LibraryThread;

// Runs body(context) on a new thread; null when no thread could be made. On Windows the thread holds a reference
// to the library for as long as it runs and gives it back as it ends, so a host that unloads the library meanwhile
// leaves the code in place until then, and the library's unload (in DllMain, under the loader lock) never has a
// thread of ours to wait for.
LibraryThread* StartLibraryThread(void (*body)(void* context), void* context);

// For a thread whose body has returned or is returning: waits for the little that is left of it where the system
// needs that (Linux), and frees the record.
void EndLibraryThread(LibraryThread* thread);

// For a thread that may still be running (blocked in a file call): it ends on its own, nobody waits for it.
void LeaveLibraryThread(LibraryThread* thread);

}  // namespace platform
