#include "common/start_folder.h"

#include <windows.h>

#include <cstddef>

StartFolder startFolder;

namespace {

// The longest path the platform's wide calls take, in characters.
constexpr std::size_t longestPath = 32768;

// A name with a drive, or from a root or a share, names the same file from any folder.
bool isAbsolute(const std::wstring& name)
{
    if (name.size() >= 2 && name[1] == L':') return true;
    return !name.empty() && (name[0] == L'\\' || name[0] == L'/');
}

bool isFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring joined(const std::wstring& folder, const std::wstring& relative)
{
    // A drive's root ("C:\") already ends in its separator.
    const wchar_t last = folder.back();
    const bool separated = last == L'\\' || last == L'/';
    return folder + (separated ? L"" : L"\\") + relative;
}

// The folder of this process's program file, or empty when the platform cannot say.
std::wstring programFolder()
{
    // A path deeper than MAX_PATH is cut short without an error on older systems: grown until
    // the name fits with room to spare.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD written = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (written == 0) return L"";
        if (written < buffer.size() - 1) {
            buffer.resize(written);
            break;
        }
        if (buffer.size() > longestPath) return L"";
        buffer.resize(buffer.size() * 2);
    }
    const std::wstring::size_type separator = buffer.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"" : buffer.substr(0, separator == 2 ? 3 : separator);
}

}  // namespace

bool StartFolder::take()
{
    folder_.clear();
    programFolder_.clear();
    // The length asked first: a folder may be deeper than MAX_PATH. The folder could change
    // between the two calls only by another thread of this process, and none runs yet.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return false;
    std::wstring buffer(needed, L'\0');
    const DWORD written = GetCurrentDirectoryW(needed, &buffer[0]);
    if (written == 0 || written >= needed) return false;
    buffer.resize(written);
    folder_ = buffer;
    programFolder_ = programFolder();
    return true;
}

bool StartFolder::enter() const { return !folder_.empty() && SetCurrentDirectoryW(folder_.c_str()) != 0; }

std::wstring StartFolder::resolve(const std::wstring& relative) const
{
    if (folder_.empty()) return relative;
    return joined(folder_, relative);
}

std::wstring StartFolder::locate(const std::wstring& name) const
{
    if (name.empty() || isAbsolute(name)) return name;
    const std::wstring inStartFolder = resolve(name);
    if (isFile(inStartFolder) || programFolder_.empty()) return inStartFolder;
    const std::wstring besideProgram = joined(programFolder_, name);
    return isFile(besideProgram) ? besideProgram : inStartFolder;
}
