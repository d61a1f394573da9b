#include "app/clock_main.h"

#include <mmsystem.h>

#include "app/clock_app.h"
#include "app/single_instance.h"
#include "app/window_proc.h"
#include "common/start_folder.h"
#include "voice/announcer.h"

namespace {

constexpr DWORD idlePeriod = 50;

// The idle hook is due once more than idlePeriod ms have passed, in wrapping arithmetic.
DWORD msUntilIdleDue(DWORD lastIdle, DWORD now)
{
    const DWORD elapsed = now - lastIdle;
    return elapsed > idlePeriod ? 0 : idlePeriod + 1 - elapsed;
}

}  // namespace

bool idleHook() { return true; }

int runMessageLoop()
{
    MSG message{};
    DWORD lastIdle = timeGetTime();
    DWORD now = lastIdle;
    for (;;) {
        // One blocking call a pass: it returns at once while input is queued, and otherwise
        // sleeps until a message comes or the idle hook falls due. An empty peek before it
        // would cost the server round trips of a second call every time the queue runs dry.
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(0, nullptr, msUntilIdleDue(lastIdle, now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_TIMEOUT && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        now = timeGetTime();
        if (now - lastIdle > idlePeriod) {
            lastIdle = now;
            idleHook();
        }
    }
    return static_cast<int>(message.wParam);
}

int runClock(HINSTANCE instance, int showCommand)
{
    // Before anything a user could see or hear: a second start only hands over to the first.
    SingleInstance oneClock;
    if (!oneClock.claim(clock_layout::className, clock_layout::title)) return 0;
    startFolder.take();

    theClockApp = new ClockApp;
    const AnnouncementLockOwner lock;
    if (!theClockApp->initialize(instance, showCommand, mainWindowProc)) return 0;
    SetTimer(mainWindowHandle, clock_layout::secondTimer, clock_layout::secondTimerPeriod, nullptr);

    const int exitCode = runMessageLoop();

    // With its window gone this clock keeps no other out, whatever its voice does now.
    oneClock.release();
    // The voice ends before the process does, so that the platform's sound is not torn down
    // under a worker still inside it. A worker still inside the player after the wait (a sound
    // device that stalls) would hold the process in that teardown for as long as the device
    // stalls: the process ends at once instead, everything stored already.
    if (!endAnnouncement()) TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    theClockApp->releaseResources();
    delete theClockApp;
    return exitCode;
}
