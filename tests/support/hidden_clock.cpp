/*
 * Brings a clock up and takes it down around process-wide state: the player and theClockApp are
 * set before initialize, and cleared only once the clock is deleted.
 */
#include "tests/support/hidden_clock.h"

#include "app/clock_main.h"
#include "app/window_proc.h"

HiddenClock::HiddenClock(announcer::ClipPlayer player, int showCommand) : app_(new ClockApp)
{
    announcer::setClipPlayer(player);
    theClockApp = app_;
    made_ = app_->initialize(GetModuleHandleA(nullptr), showCommand, mainWindowProc);
}

HiddenClock::~HiddenClock()
{
    waitForVoice();
    endAnnouncement();
    if (mainWindowHandle) DestroyWindow(mainWindowHandle);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    app_->releaseResources();
    delete app_;
    theClockApp = nullptr;
    announcer::setClipPlayer(nullptr);
}

void HiddenClock::waitForVoice(DWORD timeoutMs)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
    const DWORD start = GetTickCount();
    while (announcerThread.load() && GetTickCount() - start < timeoutMs) Sleep(1);
    Sleep(20);  // the worker has cleared the mark; let its thread end too
}
