#include "app/thread_id_import.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The slot stands in for the import, so a call through it must behave as GetThreadId itself.
TEST(ThreadIdImport, AnswersAsTheSystemsGetThreadId)
{
    EXPECT_EQ(getThreadIdSlot(GetCurrentThread()), GetCurrentThreadId());
    SetLastError(0);
    EXPECT_EQ(getThreadIdSlot(nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
