// The test programs' main: GoogleTest's own, but with its trace thread started before the cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <vector>

#include "tests/support/program_threads.h"

namespace {

// Set when a thread has come through its start and runs code of the program's modules.
HANDLE threadRunning = nullptr;

void NTAPI noteThreadRunning(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH && threadRunning) SetEvent(threadRunning);
}

}  // namespace

// Called by the loader as each thread starts.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK velquinNoteThreadRunning =
    noteThreadRunning;

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest on Windows watches each thread that uses traces with a thread of its own, which
    // it starts at the first trace, often in the last case. Under Wine, a thread still starting
    // as the process exits can crash the process after every case has passed: the first trace
    // is made here, and the cases wait until its thread runs.
    threadRunning = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<DWORD> before, after;
    const bool listed = listProgramThreads(before);
    {
        SCOPED_TRACE("the cases begin");
    }
    const bool started = listed && listProgramThreads(after) && after.size() > before.size();
    const bool running = !started || WaitForSingleObject(threadRunning, 10000) == WAIT_OBJECT_0;
    CloseHandle(threadRunning);
    threadRunning = nullptr;
    if (!listed) std::fprintf(stderr, "the program's threads could not be listed\n");
    if (!running) std::fprintf(stderr, "GoogleTest's trace thread did not run within 10 s\n");
    if (!listed || !running) return 1;
    return RUN_ALL_TESTS();
}
