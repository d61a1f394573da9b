#pragma once

#include <windows.h>

#include <string>

#include "common/win_handles.h"

namespace single_instance {

// How long a second start waits for the running clock's hidden window to show (it may still be
// starting), in milliseconds.
inline constexpr DWORD handOverWait = 5000;
// How long it waits for a clock with no window, which is ending, to end, in milliseconds.
inline constexpr DWORD endingWait = 60000;

}  // namespace single_instance

// One clock for each user on each desktop: a second start hands over to the clock that runs.
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is to run the clock. False when another clock runs for the same
    // user and desktop; that clock's window has then been brought to the front, restored if it
    // was minimised, unless it did not show within the wait. A clock that has no window any
    // more is ending: it is waited for, up to `endingBound` ms, and then this one runs even if
    // that clock still has not ended: better one clock too many for a while than none.
    bool claim(const char* className, const char* title, DWORD endingBound = single_instance::endingWait);
    // Lets the claim go, so that a start waiting for this clock to end goes on.
    void release();

private:
    KernelHandle mutex_;
    bool owned_ = false;
};

namespace single_instance {

// The mutex's name in the session's namespace for a user, a window station and a desktop: each
// part kept to what a kernel object name may hold (no backslash) and the whole within MAX_PATH.
std::wstring mutexName(const std::wstring& user, const std::wstring& station, const std::wstring& desktop);

}  // namespace single_instance
