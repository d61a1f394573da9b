#pragma once

#include <windows.h>

// The whole run: builds the clock, runs its loop until the quit message, frees it all.
int runClock(HINSTANCE instance, int showCommand);

// Takes and dispatches the thread's messages, one a pass, until the quit message; returns its
// code. Waits while the queue is empty, and calls the idle hook after a pass once more than
// 50 ms have gone by since its last call.
int runMessageLoop();

// Called at most once per more than 50 ms of the loop; it has nothing to do.
bool idleHook();
