/*
 * Serves a COM stream whose bytes come from two places: ranges of an open file, read on demand,
 * and a block held in memory that takes the file's place at given stream positions. open checks
 * every range once, and the read path relies on those checks without repeating them. Read fills
 * its buffer through readParts, which switches between the held bytes and readFile, and then adds
 * the trailer if there is one. Read and Seek share position_, which counts in the stream and not
 * in the file.
 */
#include "render/picture/stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Far past any file the stream can have, and far below what a sum of two positions overflows.
constexpr std::int64_t maxPosition = std::int64_t{1} << 62;

}  // namespace

IStream* PictureFileStream::open(PictureFile file, std::vector<FileRange> parts, std::vector<std::uint8_t> held,
                                 const std::uint8_t* trailer, std::vector<FileRange> heldAt)
{
    if (!file) return nullptr;
    std::uint64_t length = 0;
    for (const FileRange& part : parts) {
        // Begin is checked first, so the subtraction cannot wrap, as a sum of begin and length
        // could. In a file of 100 bytes, a part of 20 from 90 is refused, since only 10 are left.
        if (part.begin > file.size() || part.length > file.size() - part.begin) return nullptr;
        length += part.length;
    }
    // The default range goes through the same check below, so held bytes longer than the parts are
    // refused too.
    if (heldAt.empty() && !held.empty()) heldAt.push_back({0, held.size()});
    std::uint64_t heldBytes = 0;
    std::uint64_t after = 0;
    for (const FileRange& range : heldAt) {
        // Ranges may touch but not overlap or go back: after 0 to 10, one from 10 passes and one
        // from 8 does not. The search in readParts needs this order.
        if (range.begin < after || range.begin > length || range.length > length - range.begin) return nullptr;
        after = range.begin + range.length;
        heldBytes += range.length;
    }
    // readParts copies from held_ with no bounds check of its own, so the ranges must add up to
    // its size exactly.
    if (heldBytes != held.size()) return nullptr;
    return new (std::nothrow)
        PictureFileStream(std::move(file), std::move(parts), length, std::move(held), std::move(heldAt), trailer);
}

PictureFileStream::PictureFileStream(PictureFile file, std::vector<FileRange> parts, std::uint64_t length,
                                     std::vector<std::uint8_t> held, std::vector<FileRange> heldAt,
                                     const std::uint8_t* trailer)
    : file_(std::move(file)), parts_(std::move(parts)), held_(std::move(held)), heldAt_(std::move(heldAt)),
      length_(length), hasTrailer_(trailer != nullptr), trailer_(trailer ? *trailer : 0)
{
    // Running sums of the lengths: ranges of 10, 4 and 6 bytes begin at 0, 10 and 14 in held_.
    std::size_t from = 0;
    for (const FileRange& range : heldAt_) {
        heldFrom_.push_back(from);
        from += range.length;
    }
}

// Walks the parts and splits a read that crosses from one into the next: with parts of 100 and 50
// bytes, 30 bytes at 90 are the last 10 of the first and the first 20 of the second. Bytes asked
// for past the last part would be left unfilled with true returned, so the caller keeps within
// length_.
bool PictureFileStream::readFile(std::uint64_t at, std::uint8_t* into, std::size_t count)
{
    std::uint64_t partStart = 0;
    for (const FileRange& part : parts_) {
        const std::uint64_t partEnd = partStart + part.length;
        if (count > 0 && at >= partStart && at < partEnd) {
            const auto offset = static_cast<std::size_t>(at - partStart);
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, partEnd - at));
            if (!file_.read(part.begin + offset, into, wanted)) return false;
            into += wanted;
            count -= wanted;
            at += wanted;
        }
        partStart = partEnd;
    }
    return true;
}

bool PictureFileStream::readParts(std::uint8_t* into, std::size_t count, std::size_t& got)
{
    got = 0;
    // After a seek past the parts, or once the trailer is given, end lies before position_ and the
    // loop does not run.
    const std::uint64_t end = std::min<std::uint64_t>(length_, position_ + count);
    // The first held range that ends past the position: those before it are behind.
    auto range = std::upper_bound(heldAt_.begin(), heldAt_.end(), position_,
                                  [](std::uint64_t at, const FileRange& r) { return at < r.begin + r.length; });
    while (position_ < end) {
        const bool inHeld = range != heldAt_.end() && position_ >= range->begin;
        // Each round ends where the source changes. With a held range of 4 bytes at 10, a read of
        // 10 bytes at 8 takes 2 from the file, 4 held and 4 from the file.
        std::uint64_t stop = end;
        if (range != heldAt_.end())
            stop = std::min<std::uint64_t>(end, inHeld ? range->begin + range->length : range->begin);
        const auto wanted = static_cast<std::size_t>(stop - position_);
        if (inHeld) {
            const std::size_t from = heldFrom_[static_cast<std::size_t>(range - heldAt_.begin())] +
                                     static_cast<std::size_t>(position_ - range->begin);
            std::memcpy(into + got, held_.data() + from, wanted);
            if (stop == range->begin + range->length) ++range;
        } else if (!readFile(position_, into + got, wanted)) {
            // got and position_ still count the pieces before this one, but nothing of the failed
            // piece.
            return false;
        }
        got += wanted;
        position_ += wanted;
    }
    return true;
}

HRESULT PictureFileStream::QueryInterface(REFIID id, void** object)
{
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) || IsEqualIID(id, IID_IStream)) {
        *object = static_cast<IStream*>(this);
        // The pointer handed out carries a reference of its own, which the caller releases.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG PictureFileStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG PictureFileStream::Release()
{
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    // The count comes from the local copy, as the object may be gone by now.
    return static_cast<ULONG>(left);
}

HRESULT PictureFileStream::Read(void* into, ULONG count, ULONG* read)
{
    if (read) *read = 0;
    if (!into) return STG_E_INVALIDPOINTER;
    auto* at = static_cast<std::uint8_t*>(into);
    std::size_t got = 0;
    // A file that ends early has changed since it was measured: what is missing is an error,
    // not an end the decoder could take for the picture's.
    if (!readParts(at, count, got)) {
        if (read) *read = static_cast<ULONG>(got);
        return STG_E_READFAULT;
    }
    // Needs room left in the buffer, and stepping past length_ keeps the trailer from being given
    // again until a seek goes back. With 100 bytes of parts, a read of 200 gives 101, while a read
    // of 100 leaves the trailer for the next.
    if (got < count && hasTrailer_ && position_ == length_) {
        at[got++] = trailer_;
        ++position_;
    }
    if (read) *read = static_cast<ULONG>(got);
    return got == count ? S_OK : S_FALSE;
}

HRESULT PictureFileStream::Write(const void*, ULONG, ULONG* written)
{
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
}

HRESULT PictureFileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    std::int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: break;
    case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<std::int64_t>(streamSize()); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    // The base is at most maxPosition, so neither bound can overflow.
    if (move.QuadPart < -base || move.QuadPart > maxPosition - base) return STG_E_INVALIDFUNCTION;
    // A position past the end is accepted, and a Read there gives no bytes and S_FALSE.
    position_ = static_cast<std::uint64_t>(base + move.QuadPart);
    if (position) position->QuadPart = position_;
    return S_OK;
}

HRESULT PictureFileStream::SetSize(ULARGE_INTEGER) { return STG_E_ACCESSDENIED; }

HRESULT PictureFileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT PictureFileStream::Commit(DWORD) { return S_OK; }

HRESULT PictureFileStream::Revert() { return S_OK; }

HRESULT PictureFileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT PictureFileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT PictureFileStream::Stat(STATSTG* stat, DWORD)
{
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    // No name, even when one is asked for: the stream has none of its own to give.
    stat->type = STGTY_STREAM;
    // Counts the trailer, as a seek from the end does, so both give the same size.
    stat->cbSize.QuadPart = streamSize();
    stat->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
    return S_OK;
}

HRESULT PictureFileStream::Clone(IStream** clone)
{
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
}
