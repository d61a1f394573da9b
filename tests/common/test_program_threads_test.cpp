// The test programs themselves: a case starts no thread behind its back. Under Wine, a thread
// that is still starting when the process exits can crash the whole process after every case
// has passed.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

namespace {

// The threads of this process, other than the calling one, that began in the program's own
// code (the system's own threads begin in its DLLs); empty with a failure when they cannot be
// listed.
std::vector<DWORD> otherThreadsOfTheProgram()
{
    std::vector<DWORD> found;
    MODULEINFO program{};
    if (!GetModuleInformation(GetCurrentProcess(), GetModuleHandleW(nullptr), &program, sizeof program)) {
        ADD_FAILURE() << "no module information: error " << GetLastError();
        return found;
    }
    const auto begin = reinterpret_cast<ULONG_PTR>(program.lpBaseOfDll);
    const ULONG_PTR end = begin + program.SizeOfImage;

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no thread list: error " << GetLastError();
        return found;
    }
    constexpr auto startAddressClass = static_cast<THREADINFOCLASS>(9);  // ThreadQuerySetWin32StartAddress
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;  // already gone
        ULONG_PTR start = 0;
        const NTSTATUS status = NtQueryInformationThread(thread, startAddressClass, &start, sizeof start, nullptr);
        CloseHandle(thread);
        EXPECT_EQ(status, 0) << "no start address for thread " << entry.th32ThreadID;
        if (start >= begin && start < end) found.push_back(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    std::sort(found.begin(), found.end());
    return found;
}

// A trace is what a case adds last, often in the last case of all: GoogleTest on Windows keeps
// its traces per thread, with a thread of its own that watches each thread using them.
TEST(TestProgramThreads, ATraceStartsNone)
{
    const std::vector<DWORD> before = otherThreadsOfTheProgram();
    {
        SCOPED_TRACE("a trace");
    }
    EXPECT_EQ(otherThreadsOfTheProgram(), before);
}

// The listing itself sees a thread of the program's while it runs.
DWORD WINAPI waitForTheSignal(void* event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

TEST(TestProgramThreads, AThreadOfTheProgramIsSeen)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, waitForTheSignal, event, 0, &id);
    ASSERT_NE(thread, nullptr);
    const std::vector<DWORD> seen = otherThreadsOfTheProgram();
    SetEvent(event);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(event);
    EXPECT_NE(std::find(seen.begin(), seen.end(), id), seen.end());
}

}  // namespace
