#include "render/picture/file.h"

#include <utility>

namespace {

// A disk file is not yet a regular file: Wine reports its block devices as disks, and only a
// regular file (or a folder) has the file information asked for here.
bool isRegularFile(HANDLE file, std::int64_t& size)
{
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
    size = (std::int64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return true;
}

}  // namespace

PictureFile::PictureFile(const wchar_t* path)
{
    // Shared for everything: a picture that another program is writing (a snapshot rewritten
    // in place) is read like any other, and the user may rename or delete it meanwhile.
    KernelHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    std::int64_t size = 0;
    if (!isRegularFile(file.get(), size) || size <= 0 || size > picture::maxFileBytes) return;
    handle_ = std::move(file);
    size_ = static_cast<std::size_t>(size);
}

PictureFile::PictureFile(PictureFile&& other) noexcept
    : handle_(std::move(other.handle_)), size_(std::exchange(other.size_, 0))
{
}

bool PictureFile::read(std::size_t offset, void* into, std::size_t count) const
{
    if (!handle_ || offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    if (SetFilePointer(handle_.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    auto* at = static_cast<BYTE*>(into);
    std::size_t got = 0;
    while (got < count) {
        DWORD chunk = 0;
        if (!ReadFile(handle_.get(), at + got, static_cast<DWORD>(count - got), &chunk, nullptr) || chunk == 0) return false;
        got += chunk;
    }
    return true;
}
