// GetThreadId for the runtime, looked up when called instead of imported.
//
// From GCC 13 on, the -win32 libgcc keeps its thread-id comparison, which calls GetThreadId
// (Windows Vista and later), in the same object as the mutexes that libstdc++'s exception
// handling takes, so a static program imports it and Windows XP refuses to load the program.
// The clock never compares thread ids. Defining the import's address slot here keeps the
// linker from making the import; the call, should one come, reaches the system's GetThreadId
// where there is one and fails as for a bad handle where there is none.
#include "app/thread_id_import.h"

#include "common/late_imports.h"

namespace {

DWORD WINAPI threadIdOfHandle(HANDLE thread)
{
    const auto found = late_imports::threadIdOfHandle.find<DWORD(WINAPI*)(HANDLE)>();
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found(thread);
}

}  // namespace

extern "C" DWORD(WINAPI* const getThreadIdSlot)(HANDLE) = threadIdOfHandle;
