#pragma once

#include <windows.h>

#include <utility>

// Owners of platform handles: one create, one free, never copied.

// The one shape of the owners of a single handle: empty or holding one, moved but never
// copied, and freed once, by Traits::free, while Traits::held says it holds one.
template <typename Value, typename Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Value value) : value_(value) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) reset(other.detach());
        return *this;
    }

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::held(value_); }
    Value detach() { return std::exchange(value_, Value{}); }
    void reset(Value value = Value{})
    {
        const Value old = std::exchange(value_, value);
        if (Traits::held(old)) Traits::free(old);
    }

protected:
    Value value_{};
};

struct GdiObjectTraits {
    static bool held(HGDIOBJ object) { return object != nullptr; }
    static void free(HGDIOBJ object) { DeleteObject(object); }
};

// A GDI object made by this program (bitmap, font, pen), deleted with DeleteObject.
template <typename Handle>
using GdiObject = UniqueHandle<Handle, GdiObjectTraits>;

struct MemoryDcTraits {
    static bool held(HDC dc) { return dc != nullptr; }
    static void free(HDC dc) { DeleteDC(dc); }
};

// A memory device context from CreateCompatibleDC, deleted with DeleteDC.
class MemoryDC : public UniqueHandle<HDC, MemoryDcTraits> {
public:
    MemoryDC() = default;
    explicit MemoryDC(HDC compatibleWith) : UniqueHandle(CreateCompatibleDC(compatibleWith)) {}
};

// A window's (or, with no window, the screen's) device context, given back on scope exit.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC()
    {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a device context and puts the displaced one back on scope exit.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~Selection()
    {
        if (previous_) SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A movable global memory block, locked for as long as it is held.
class LockedGlobal {
public:
    LockedGlobal() = default;
    LockedGlobal(UINT flags, SIZE_T size) : memory_(GlobalAlloc(flags, size))
    {
        if (memory_) address_ = GlobalLock(memory_);
    }
    ~LockedGlobal() { reset(); }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    LockedGlobal(LockedGlobal&& other) noexcept
        : memory_(std::exchange(other.memory_, nullptr)), address_(std::exchange(other.address_, nullptr))
    {
    }
    LockedGlobal& operator=(LockedGlobal&& other) noexcept
    {
        if (this != &other) {
            reset();
            memory_ = std::exchange(other.memory_, nullptr);
            address_ = std::exchange(other.address_, nullptr);
        }
        return *this;
    }

    HGLOBAL handle() const { return memory_; }
    void* address() const { return address_; }
    // Locked and usable: a block that was allocated but could not be locked is not.
    explicit operator bool() const { return address_ != nullptr; }

    // Unlocks and gives the block to a new owner (a stream that frees it).
    HGLOBAL detach()
    {
        if (address_) GlobalUnlock(memory_);
        address_ = nullptr;
        return std::exchange(memory_, nullptr);
    }
    void reset()
    {
        if (HGLOBAL block = detach()) GlobalFree(block);
    }

private:
    HGLOBAL memory_ = nullptr;
    void* address_ = nullptr;
};

template <typename Interface>
struct ComReferenceTraits {
    static bool held(Interface* object) { return object != nullptr; }
    static void free(Interface* object) { object->Release(); }
};

// One reference to a COM object, released once.
template <typename Interface>
class ComReference : public UniqueHandle<Interface*, ComReferenceTraits<Interface>> {
public:
    using UniqueHandle<Interface*, ComReferenceTraits<Interface>>::UniqueHandle;

    Interface* operator->() const { return this->value_; }
    // Where a call that makes the object puts it; the reference held before is released.
    Interface** receive()
    {
        this->reset();
        return &this->value_;
    }
};

// An off-screen drawing surface: a memory device context with a DIB section of its own
// selected into it. The bitmap that the first section displaced goes back into the context
// before the section and then the context are freed.
class DibContext {
public:
    DibContext() = default;
    ~DibContext() { reset(); }
    DibContext(const DibContext&) = delete;
    DibContext& operator=(const DibContext&) = delete;

    // The context, compatible with `like` (the screen for null), with no section yet.
    bool open(HDC like)
    {
        reset();
        dc_ = MemoryDC(like);
        return static_cast<bool>(dc_);
    }
    // A section of this format (`bits`, when given, receives its pixels) selected in place of
    // the one before, which is freed; false, with the one before kept, when it cannot be made.
    bool select(const BITMAPINFO* format, void** bits = nullptr)
    {
        if (!dc_) return false;
        void* pixels = nullptr;
        GdiObject<HBITMAP> section(CreateDIBSection(dc_.get(), format, DIB_RGB_COLORS, &pixels, nullptr, 0));
        if (!section) return false;
        const HGDIOBJ displaced = SelectObject(dc_.get(), section.get());
        if (!displaced) return false;
        if (!section_) displaced_ = displaced;
        section_ = std::move(section);
        if (bits) *bits = pixels;
        return true;
    }
    void reset()
    {
        if (dc_ && section_) SelectObject(dc_.get(), displaced_);
        section_.reset();
        dc_.reset();
        displaced_ = nullptr;
    }
    void swap(DibContext& other) noexcept
    {
        std::swap(dc_, other.dc_);
        std::swap(section_, other.section_);
        std::swap(displaced_, other.displaced_);
    }

    HDC dc() const { return dc_.get(); }
    HBITMAP section() const { return section_.get(); }

private:
    MemoryDC dc_;
    GdiObject<HBITMAP> section_;
    HGDIOBJ displaced_ = nullptr;
};

struct KernelHandleTraits {
    static bool held(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void free(HANDLE handle) { CloseHandle(handle); }
};

// A kernel object's handle (a file, a thread, an event), closed with CloseHandle; empty when
// null or INVALID_HANDLE_VALUE, which CreateFile gives for a failed open.
using KernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
