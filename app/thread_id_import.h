#pragma once

#include <windows.h>

// The address slot through which the runtime calls GetThreadId, named as the import library
// names it for a 32-bit stdcall function; thread_id_import.cpp fills it.
extern "C" DWORD(WINAPI* const getThreadIdSlot)(HANDLE) __asm__("__imp__GetThreadId@4");
