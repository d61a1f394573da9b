#pragma once

#include <windows.h>

#include <cstdint>

// What this process holds that a leak would make grow: how many more GDI objects it can still
// make (the platform's table is finite, so a leak of any GDI object eats into it), its kernel
// handles, the busy bytes of all its heaps (the platform's libraries keep heaps of their own),
// its committed private memory (large blocks live outside the heaps) and the platform's
// working-set and page-file figures.
struct Footprint {
    long gdiHeadroom = 0;
    long kernelHandles = 0;
    std::int64_t heapBytes = 0;
    std::int64_t committed = 0;
    std::int64_t workingSet = 0;
    std::int64_t pagefileUsage = 0;
};

// The most GDI objects the headroom count makes before it stops.
inline constexpr long gdiHeadroomCap = 1 << 20;

long gdiHeadroom();
Footprint footprint();
