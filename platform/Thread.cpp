#include "platform/Thread.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace platform {

#if defined(_WIN32)

struct LibraryThread {
    HANDLE handle = nullptr;
};

namespace {

struct Start {
    void (*body)(void*);
    void* context;
    HMODULE library;
};

DWORD WINAPI RunLibraryThread(void* argument) {
    const Start start = *static_cast<Start*>(argument);
    delete static_cast<Start*>(argument);
    start.body(start.context);
    // Gives the library back and ends the thread in one step, so no code of the library runs after the reference
    // is gone.
    FreeLibraryAndExitThread(start.library, 0);
}

}  // namespace

LibraryThread* StartLibraryThread(void (*body)(void*), void* context) {
    HMODULE library = nullptr;
    // A reference of the thread's own, taken by an address inside this library.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&RunLibraryThread)), &library))
        return nullptr;
    auto* start = new Start{body, context, library};
    const HANDLE handle = CreateThread(nullptr, 0, &RunLibraryThread, start, 0, nullptr);
    if (!handle) {
        delete start;
        FreeLibrary(library);
        return nullptr;
    }
    return new LibraryThread{handle};
}

// The thread ends on its own (it may still need the loader lock for that, which the caller may hold): only the
// handle is closed.
void EndLibraryThread(LibraryThread* thread) {
    if (!thread) return;
    CloseHandle(thread->handle);
    delete thread;
}

void LeaveLibraryThread(LibraryThread* thread) {
    EndLibraryThread(thread);
}

#else

struct LibraryThread {
    pthread_t id;
};

namespace {

struct Start {
    void (*body)(void*);
    void* context;
};

void* RunLibraryThread(void* argument) {
    const Start start = *static_cast<Start*>(argument);
    delete static_cast<Start*>(argument);
    start.body(start.context);
    return nullptr;
}

}  // namespace

LibraryThread* StartLibraryThread(void (*body)(void*), void* context) {
    auto* start = new Start{body, context};
    pthread_t id;
    if (pthread_create(&id, nullptr, &RunLibraryThread, start) != 0) {
        delete start;
        return nullptr;
    }
    return new LibraryThread{id};
}

void EndLibraryThread(LibraryThread* thread) {
    if (!thread) return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

void LeaveLibraryThread(LibraryThread* thread) {
    if (!thread) return;
    pthread_detach(thread->id);
    delete thread;
}

#endif

}  // namespace platform
