/*
 * Takes the readings that make up a Footprint, for callers to compare before and after some work.
 * GDI room is found by using it up, heap and committed memory by walking them, and the rest by
 * asking the system. The GDI count comes first, and its list of regions is freed before the heaps
 * are walked.
 */
#include "tests/support/footprint.h"

#include <psapi.h>

#include <vector>

#include "tests/support/system_handles.h"

// Makes tiny regions until one fails or the cap is reached, then deletes them all. Meanwhile other
// GDI calls in the process may find no room.
long gdiHeadroom()
{
    std::vector<HRGN> made;
    made.reserve(70000);
    while (static_cast<long>(made.size()) < gdiHeadroomCap) {
        HRGN region = CreateRectRgn(0, 0, 1, 1);
        if (!region) break;
        made.push_back(region);
    }
    for (HRGN region : made) DeleteObject(region);
    return static_cast<long>(made.size());
}

namespace {

std::int64_t heapBusyBytes()
{
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        // The first call returned the number needed, not a filled list.
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    std::int64_t busy = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        PROCESS_HEAP_ENTRY entry{};
        // Keeps other threads from changing the heap during the walk, which starts from a zeroed
        // entry.
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return busy;
}

std::int64_t committedBytes()
{
    std::int64_t committed = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        // Private pages only: mapped files and program images are left out.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
        if (region.RegionSize == 0) break;
    }
    return committed;
}

}  // namespace

Footprint footprint()
{
    Footprint f;
    f.gdiHeadroom = gdiHeadroom();
    f.kernelHandles = ownKernelHandles();
    f.heapBytes = heapBusyBytes();
    f.committed = committedBytes();
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        f.workingSet = static_cast<std::int64_t>(memory.WorkingSetSize);
        f.pagefileUsage = static_cast<std::int64_t>(memory.PagefileUsage);
    }
    return f;
}
