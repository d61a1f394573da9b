#pragma once

#include <windows.h>
#include <winternl.h>

#include <vector>

// The system's list of open kernel handles: the one real count under Wine, where
// GetProcessHandleCount answers 0.
struct SystemHandle {
    ULONG ownerPid;
    BYTE objectType;
    USHORT value;
};

// Every open handle of every process; false when the list could not be read.
inline bool readSystemHandles(std::vector<SystemHandle>& handles)
{
    struct Entry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ACCESS_MASK access;
    };
    struct List {
        ULONG count;
        Entry entries[1];
    };
    constexpr auto systemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    constexpr auto lengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

    std::vector<BYTE> buffer(1 << 16);
    NTSTATUS status;
    for (;;) {
        ULONG needed = 0;
        status = NtQuerySystemInformation(systemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                          &needed);
        if (status != lengthMismatch || buffer.size() > (1u << 28)) break;
        buffer.resize(buffer.size() * 2);
    }
    handles.clear();
    if (status != 0) return false;
    const auto* list = reinterpret_cast<const List*>(buffer.data());
    handles.reserve(list->count);
    for (ULONG i = 0; i < list->count; ++i)
        handles.push_back({list->entries[i].ownerPid, list->entries[i].objectType, list->entries[i].value});
    return true;
}

// Open kernel handles of this process; -1 when the list could not be read.
inline long ownKernelHandles()
{
    std::vector<SystemHandle> handles;
    if (!readSystemHandles(handles)) return -1;
    const ULONG self = GetCurrentProcessId();
    long count = 0;
    for (const SystemHandle& h : handles)
        if (h.ownerPid == self) ++count;
    return count;
}
