#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/win_handles.h"
#include "render/picture/limits.h"

// A picture file open for reading, the one way the loaders reach a file. It is open only when
// the path names a regular file on a disk of 1 to picture::maxFileBytes bytes: a device, a
// pipe, a FIFO or a socket can hold a read for as long as whoever is at its other end likes,
// and an oversized file would take its size in memory before anything could refuse it. The
// open itself never waits: Windows does not wait for a pipe's server in it, and Wine opens
// every file without blocking. Others may go on writing, renaming or deleting the file while it
// is open, as with any viewer: what was checked in it is held apart wherever a reader trusts it
// (see picture::decoderInput), and a file that shrinks gives a failed read.
class PictureFile {
public:
    explicit PictureFile(const wchar_t* path);
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    PictureFile(PictureFile&& other) noexcept;
    PictureFile& operator=(PictureFile&&) = delete;

    explicit operator bool() const { return static_cast<bool>(handle_); }
    std::size_t size() const { return size_; }

    // `count` bytes from `offset`; false when they are not all inside the file or the file
    // gives fewer (it may have shrunk since it was measured), and then nothing it gave counts.
    bool read(std::size_t offset, void* into, std::size_t count) const;

private:
    KernelHandle handle_;
    std::size_t size_ = 0;
};
