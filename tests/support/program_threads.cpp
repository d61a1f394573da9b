/*
 * Tells the program's threads from the system's by start address: a thread counts when it began
 * inside the executable's image, whose bounds are read first and compared with each thread in a
 * snapshot.
 */
#include "tests/support/program_threads.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>

bool listProgramThreads(std::vector<DWORD>& threads)
{
    threads.clear();
    MODULEINFO program{};
    if (!GetModuleInformation(GetCurrentProcess(), GetModuleHandleW(nullptr), &program, sizeof program)) return false;
    const auto begin = reinterpret_cast<ULONG_PTR>(program.lpBaseOfDll);
    const ULONG_PTR end = begin + program.SizeOfImage;

    // A thread snapshot covers the whole system whatever process id is passed, so the loop filters
    // by owner.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    constexpr auto startAddressClass = static_cast<THREADINFOCLASS>(9);  // ThreadQuerySetWin32StartAddress
    bool listed = true;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;  // ended since the snapshot
        ULONG_PTR start = 0;
        // The query stands left of && so that it still runs for the threads after a failed one; a
        // single failure makes the final result false.
        listed = NtQueryInformationThread(thread, startAddressClass, &start, sizeof start, nullptr) == 0 && listed;
        CloseHandle(thread);
        // A thread still starting has no start address yet.
        if (start == 0 || (start >= begin && start < end)) threads.push_back(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    std::sort(threads.begin(), threads.end());
    return listed;
}
