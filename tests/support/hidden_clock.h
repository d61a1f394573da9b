#pragma once

#include <windows.h>

#include "app/clock_app.h"
#include "voice/announcer.h"

// A clock made and initialised as the program makes it, in a window of this process (hidden,
// or shown without taking the focus), its clips going to the given player; ended as the
// program ends it: once its voice is quiet, its window destroyed, its messages taken and its
// resources freed. One at a time: it is the process's theClockApp.
class HiddenClock {
public:
    explicit HiddenClock(announcer::ClipPlayer player, int showCommand = SW_HIDE);
    ~HiddenClock();
    HiddenClock(const HiddenClock&) = delete;
    HiddenClock& operator=(const HiddenClock&) = delete;

    // Whether initialising it succeeded.
    bool made() const { return made_; }
    ClockApp& app() { return *app_; }

    // Until the worker that speaks has ended, at most timeoutMs.
    static void waitForVoice(DWORD timeoutMs = 5000);

private:
    // Made before the clock and deleted after it, as the program does.
    AnnouncementLockOwner lock_;
    ClockApp* app_;
    bool made_ = false;
};
