/*
 * Hands the whole run to runClock and returns its exit code.
 */
#include <windows.h>

#include "app/clock_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    return runClock(instance, showCommand);
}
