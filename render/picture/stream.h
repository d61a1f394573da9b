#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/picture/file.h"

// Bytes of a file: `length` of them from `begin`.
struct FileRange {
    std::size_t begin = 0;
    std::size_t length = 0;
};

// A read-only stream that gives the picture decoder parts of a picture file, one after the
// other, straight from the disk: the decoder keeps a copy of all it reads, so a copy of ours
// beside it would hold the file twice. Only two things are our own: the bytes that were
// checked, given in their places as they were when they were checked (the file may change
// meanwhile, and the decoder trusts them), and at most one byte behind the parts (the trailer a
// cut GIF ends with).
class PictureFileStream final : public IStream {
public:
    // One reference, which the caller releases; null when it cannot be made, a range is not
    // inside the file, or the held bytes do not fit the parts. `held` are given at the stream's
    // ranges `heldAt` (in order, apart, one after the other in `held`); with no ranges they are
    // the stream's first bytes.
    static IStream* open(PictureFile file, std::vector<FileRange> parts, std::vector<std::uint8_t> held,
                         const std::uint8_t* trailer, std::vector<FileRange> heldAt = {});

    PictureFileStream(const PictureFileStream&) = delete;
    PictureFileStream& operator=(const PictureFileStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG count, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override;

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override;

private:
    PictureFileStream(PictureFile file, std::vector<FileRange> parts, std::uint64_t length,
                      std::vector<std::uint8_t> held, std::vector<FileRange> heldAt, const std::uint8_t* trailer);
    ~PictureFileStream() = default;

    std::uint64_t streamSize() const { return length_ + (hasTrailer_ ? 1 : 0); }
    // Reads from the parts at the stream's position; false when the file ended early.
    bool readParts(std::uint8_t* into, std::size_t count, std::size_t& got);
    // Reads `count` bytes of the parts from the stream's position `at`, all from the file.
    bool readFile(std::uint64_t at, std::uint8_t* into, std::size_t count);

    LONG references_ = 1;
    PictureFile file_;
    std::vector<FileRange> parts_;
    std::vector<std::uint8_t> held_;  // the bytes of the ranges heldAt_, one after the other
    std::vector<FileRange> heldAt_;  // in the stream
    std::vector<std::size_t> heldFrom_;  // where each range's bytes begin in held_
    std::uint64_t length_;  // of all parts
    bool hasTrailer_;
    std::uint8_t trailer_;
    std::uint64_t position_ = 0;
};
