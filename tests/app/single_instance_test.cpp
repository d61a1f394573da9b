// The name that keeps one clock per user and desktop must be one the platform takes for any
// user and desktop: a refused name would let every start run a clock of its own.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

namespace {

struct NameCase {
    const char* what;
    std::wstring user, station, desktop;
};

TEST(SingleInstanceName, IsAValidMutexNameForEveryUserAndDesktop)
{
    const NameCase cases[] = {
        {"plain", L"alice", L"WinSta0", L"Default"},
        {"Japanese user", L"山田太郎", L"WinSta0", L"Default"},
        {"longest user name", std::wstring(256, L'u'), L"WinSta0", L"Default"},
        {"long desktop", L"alice", std::wstring(300, L's'), std::wstring(300, L'd')},
        {"separator in a name", L"alice", L"WinSta0", L"Desk\\top"},
        {"nothing known", L"", L"", L""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = single_instance::mutexName(c.user, c.station, c.desktop);
        EXPECT_LE(name.size(), static_cast<size_t>(MAX_PATH));
        SetLastError(0);
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        EXPECT_NE(mutex, nullptr) << "error " << GetLastError();
        EXPECT_EQ(GetLastError(), 0u) << "a name already taken";
        if (mutex) CloseHandle(mutex);
    }
}

TEST(SingleInstanceName, DiffersByUserAndByDesktop)
{
    const std::wstring alice = single_instance::mutexName(L"alice", L"WinSta0", L"Default");
    EXPECT_NE(alice, single_instance::mutexName(L"bob", L"WinSta0", L"Default"));
    EXPECT_NE(alice, single_instance::mutexName(L"alice", L"WinSta0", L"Winlogon"));
    EXPECT_NE(alice, single_instance::mutexName(L"alice", L"Service-0x0-3e7$", L"Default"));
}

// A clock whose window is gone is ending (its voice may keep it a while): a start meanwhile
// waits for it, past the wait for a window to show, and runs once it has let go, or once the
// bound has passed for one stuck on its way out.
TEST(SingleInstanceClaim, AStartWaitsForAClockWithNoWindowToEnd)
{
    // A class no window has: the clock that holds the claim shows none.
    constexpr const char* noClass = "VelquinTestNoSuchClass";
    struct Case {
        const char* what;
        bool letsGo;
        DWORD hold;   // how long the first clock holds the claim before it lets go
        DWORD bound;  // how long the start waits at most
    };
    const Case cases[] = {
        {"lets go at once", true, 0, single_instance::endingWait},
        {"lets go past the wait for a window", true, single_instance::handOverWait + 500, single_instance::endingWait},
        {"never lets go", false, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleInstance first;
        ASSERT_TRUE(first.claim(noClass, "none"));
        bool claimed = false;
        DWORD waited = 0;
        // The claim is a mutex, owned by the thread that took it: the second start on another.
        std::thread second([&] {
            const DWORD start = GetTickCount();
            SingleInstance next;
            claimed = next.claim(noClass, "none", c.bound);
            waited = GetTickCount() - start;
        });
        if (c.letsGo) {
            Sleep(c.hold);
            first.release();
        }
        second.join();
        EXPECT_TRUE(claimed) << "no clock would start after " << waited << " ms";
        EXPECT_GE(waited + 100, c.letsGo ? c.hold : c.bound);
    }
}

}  // namespace
