#pragma once

#include <windows.h>

// Every drawer and announcement reads the wall clock through here, once per use.
void readLocalTime(SYSTEMTIME& time);

// Tests put a fixed clock in place of the platform's; null restores GetLocalTime.
using LocalTimeSource = void (*)(SYSTEMTIME& time);
void setLocalTimeSource(LocalTimeSource source);
