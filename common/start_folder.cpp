#include "common/start_folder.h"

#include <windows.h>

StartFolder startFolder;

bool StartFolder::take()
{
    folder_.clear();
    // The length asked first: a folder may be deeper than MAX_PATH. The folder could change
    // between the two calls only by another thread of this process, and none runs yet.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return false;
    std::wstring buffer(needed, L'\0');
    const DWORD written = GetCurrentDirectoryW(needed, &buffer[0]);
    if (written == 0 || written >= needed) return false;
    buffer.resize(written);
    folder_ = buffer;
    return true;
}

bool StartFolder::enter() const { return !folder_.empty() && SetCurrentDirectoryW(folder_.c_str()) != 0; }

std::wstring StartFolder::resolve(const std::wstring& relative) const
{
    if (folder_.empty()) return relative;
    // A drive's root ("C:\") already ends in its separator.
    const wchar_t last = folder_.back();
    const bool separated = last == L'\\' || last == L'/';
    return folder_ + (separated ? L"" : L"\\") + relative;
}
