// The clock placed again when the screens change under it, as a shown window in this process:
// brought back from beyond every screen, whether shown or minimised at the change, without
// taking the activation from the window the user works in.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "app/clock_app.h"
#include "app/screen_placement.h"
#include "app/window_base.h"
#include "settings/reg_key.h"
#include "tests/support/hidden_clock.h"
#include "tests/support/picture_files.h"
#include "tests/support/test_support.h"

namespace {

void silentClip(const char*) {}

// A place beyond every screen this test can be run on.
constexpr POINT offEveryScreen{5000, 4000};

// What the platform has queued, less the frame timer's ticks, which never run out.
void pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           PeekMessageA(&message, nullptr, WM_TIMER + 1, 0xFFFF, PM_REMOVE))
        DispatchMessageA(&message);
}

bool showsOnAScreen(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    return showsOnSomeWorkArea(POINT{outer.left, outer.top}, SIZE{outer.right - outer.left, outer.bottom - outer.top},
                               monitorWorkAreas());
}

// A plain face in a file of the temporary folder, removed at the end.
class PictureFile {
public:
    PictureFile()
    {
        char folder[MAX_PATH] = {};
        char name[MAX_PATH] = {};
        if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "vqf", 0, name)) return;
        path_ = name;
        const test_pictures::Bytes bytes =
            test_pictures::bmpFile(110, 110, 24, [](int, int) { return RGB(40, 90, 140); });
        const HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        written_ = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size();
        CloseHandle(file);
    }
    ~PictureFile()
    {
        if (!path_.empty()) DeleteFileA(path_.c_str());
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool written() const { return written_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool written_ = false;
};

struct ScreenChange {
    const char* name;
    bool minimisedAtTheChange;
};

void PrintTo(const ScreenChange& change, std::ostream* out) { *out << change.name; }

class ScreensChange : public testing::TestWithParam<ScreenChange> {};

TEST_P(ScreensChange, BringTheLostClockBackAndLeaveTheActiveWindowActive)
{
    // A picture it can read, so that no message box comes up at the start.
    const PictureFile picture;
    ASSERT_TRUE(picture.written());
    ASSERT_TRUE(backgroundKey.writeString(settings::fileValue, widePath(picture.path()).c_str()));
    HiddenClock clock(silentClip, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(clock.made());
    const HWND clockWindow = mainWindowHandle;
    // The window the user works in.
    const HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    pump();
    ASSERT_EQ(GetActiveWindow(), other);

    // Left beyond every screen, as by a monitor unplugged.
    SetWindowPos(clockWindow, nullptr, offEveryScreen.x, offEveryScreen.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    ASSERT_FALSE(showsOnAScreen(clockWindow));
    if (GetParam().minimisedAtTheChange) {
        ShowWindow(clockWindow, SW_SHOWMINNOACTIVE);
        pump();
        ASSERT_TRUE(IsIconic(clockWindow));
    }
    SendMessageA(clockWindow, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    pump();
    EXPECT_EQ(GetActiveWindow(), other) << "the change activated the clock";
    if (GetParam().minimisedAtTheChange) {
        ShowWindow(clockWindow, SW_SHOWNOACTIVATE);
        pump();
        ASSERT_FALSE(IsIconic(clockWindow));
    }
    EXPECT_TRUE(showsOnAScreen(clockWindow));
    DestroyWindow(other);
}

INSTANTIATE_TEST_SUITE_P(States, ScreensChange,
                         testing::Values(ScreenChange{"shown", false}, ScreenChange{"minimised", true}),
                         [](const testing::TestParamInfo<ScreenChange>& param) { return std::string(param.param.name); });

}  // namespace
