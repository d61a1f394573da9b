#pragma once

#include <windows.h>

// The whole run: builds the clock, runs its loop until the quit message, frees it all.
int runClock(HINSTANCE instance, int showCommand);

// Called at most once per more than 50 ms of the loop; it has nothing to do.
bool idleHook();
