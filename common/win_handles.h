#pragma once

#include <windows.h>

#include <utility>

// Owners of platform handles: one create, one free, never copied.

// A GDI object made by this program (bitmap, font, pen), deleted with DeleteObject.
template <typename Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    ~GdiObject() { reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : handle_(other.detach()) {}
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other) reset(other.detach());
        return *this;
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    Handle detach() { return std::exchange(handle_, nullptr); }
    void reset(Handle handle = nullptr)
    {
        Handle old = std::exchange(handle_, handle);
        if (old) DeleteObject(old);
    }

private:
    Handle handle_ = nullptr;
};

// A memory device context from CreateCompatibleDC, deleted with DeleteDC.
class MemoryDC {
public:
    MemoryDC() = default;
    explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC() { reset(); }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    MemoryDC(MemoryDC&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
    MemoryDC& operator=(MemoryDC&& other) noexcept
    {
        if (this != &other) {
            reset();
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void reset()
    {
        if (HDC old = std::exchange(dc_, nullptr)) DeleteDC(old);
    }

private:
    HDC dc_ = nullptr;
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

// One reference to a COM object, released once.
template <typename Interface>
class ComReference {
public:
    ComReference() = default;
    explicit ComReference(Interface* object) : object_(object) {}
    ~ComReference() { reset(); }
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    ComReference(ComReference&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComReference& operator=(ComReference&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Where a call that makes the object puts it; the reference held before is released.
    Interface** receive()
    {
        reset();
        return &object_;
    }
    void reset()
    {
        if (Interface* old = std::exchange(object_, nullptr)) old->Release();
    }

private:
    Interface* object_ = nullptr;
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

// A kernel object's handle (a file, a thread, an event), closed with CloseHandle; empty when
// null or INVALID_HANDLE_VALUE, which CreateFile gives for a failed open.
class KernelHandle {
public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE handle) : handle_(handle) {}
    ~KernelHandle() { reset(); }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    KernelHandle(KernelHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept
    {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        const HANDLE old = std::exchange(handle_, handle);
        if (old != INVALID_HANDLE_VALUE && old != nullptr) CloseHandle(old);
    }

private:
    HANDLE handle_ = nullptr;
};
