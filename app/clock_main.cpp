#include "app/clock_main.h"

#include <mmsystem.h>

#include "app/clock_app.h"
#include "app/window_proc.h"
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

int runClock(HINSTANCE instance, int showCommand)
{
    theClockApp = new ClockApp;
    InitializeCriticalSection(&announcementLock);
    if (!theClockApp->initialize(instance, showCommand, mainWindowProc)) return 0;
    SetTimer(mainWindowHandle, clock_layout::secondTimer, clock_layout::secondTimerPeriod, nullptr);

    MSG message{};
    DWORD lastIdle = timeGetTime();
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (GetMessageA(&message, nullptr, 0, 0) == 0) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            // Nothing waiting: sleep until a message comes or the idle hook falls due,
            // instead of spinning a whole core.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, msUntilIdleDue(lastIdle, timeGetTime()), QS_ALLINPUT);
        }
        const DWORD now = timeGetTime();
        if (now - lastIdle > idlePeriod) {
            lastIdle = now;
            idleHook();
        }
    }

    theClockApp->releaseResources();
    // A worker still speaking may still use the lock; the end of the process ends it.
    if (!announcerThread.load()) DeleteCriticalSection(&announcementLock);
    delete theClockApp;
    return static_cast<int>(message.wParam);
}
