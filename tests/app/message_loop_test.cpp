// The main loop on a thread of its own with a hidden window: what it dispatches, in which
// order, what it answers while it waits, and the code it ends with.
#include "app/clock_main.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT noteMessage = WM_APP + 1;
constexpr UINT askedMessage = WM_APP + 2;
constexpr LRESULT askedAnswer = 0x5EED;

std::vector<WPARAM> notes;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == noteMessage) {
        notes.push_back(wParam);
        return 0;
    }
    if (message == askedMessage) return askedAnswer;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MessageLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        notes.clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = recordingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "VelquinLoopTest";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "VelquinLoopTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        UnregisterClassA("VelquinLoopTest", GetModuleHandleA(nullptr));
    }

    HWND window = nullptr;
};

struct Asker {
    HWND window;
    DWORD loopThread;
    LRESULT answer = 0;
    BOOL answered = FALSE;
};

// From another thread, once the loop waits on an empty queue: a sent message, then the quit.
DWORD WINAPI askThenQuit(void* parameter)
{
    Asker& asker = *static_cast<Asker*>(parameter);
    Sleep(200);
    DWORD_PTR answer = 0;
    asker.answered = SendMessageTimeoutA(asker.window, askedMessage, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
    asker.answer = static_cast<LRESULT>(answer);
    PostThreadMessageA(asker.loopThread, WM_QUIT, 9, 0);
    return 0;
}

TEST_F(MessageLoop, DispatchesQueuedMessagesInOrderAndEndsWithTheQuitCode)
{
    for (WPARAM i = 1; i <= 3; ++i) PostMessageA(window, noteMessage, i, 0);
    PostQuitMessage(5);
    EXPECT_EQ(runMessageLoop(), 5);
    EXPECT_EQ(notes, (std::vector<WPARAM>{1, 2, 3}));

    // A message posted behind the quit is left for whoever reads the queue next.
    PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 6, 0);
    PostMessageA(window, noteMessage, 4, 0);
    EXPECT_EQ(runMessageLoop(), 6);
    EXPECT_EQ(notes.size(), 3u);
    MSG left{};
    ASSERT_TRUE(PeekMessageA(&left, window, noteMessage, noteMessage, PM_REMOVE));
    EXPECT_EQ(left.wParam, 4u);
}

TEST_F(MessageLoop, AnswersMessagesSentFromOtherThreadsWhileItWaits)
{
    Asker asker{window, GetCurrentThreadId()};
    HANDLE thread = CreateThread(nullptr, 0, askThenQuit, &asker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(runMessageLoop(), 9);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(asker.answered);
    EXPECT_EQ(asker.answer, askedAnswer);
}

}  // namespace
