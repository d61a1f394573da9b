// The name that keeps one clock per user and desktop must be one the platform takes for any
// user and desktop: a refused name would let every start run a clock of its own.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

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

}  // namespace
