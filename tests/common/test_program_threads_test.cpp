// The test programs themselves: a case starts no thread behind its back. Under Wine, a thread
// that is still starting when the process exits can crash the whole process after every case
// has passed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "tests/support/program_threads.h"

namespace {

std::vector<DWORD> otherThreadsOfTheProgram()
{
    std::vector<DWORD> threads;
    EXPECT_TRUE(listProgramThreads(threads)) << "the threads could not be listed";
    return threads;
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
