#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A narrow path of the tests (in the system code page) as the wide one the clock takes.
std::wstring widePath(const std::string& path);

// A local time of the test's choosing for every reader of the clock, for the scope's life.
class FixedLocalTime {
public:
    explicit FixedLocalTime(const SYSTEMTIME& time);
    ~FixedLocalTime();
    FixedLocalTime(const FixedLocalTime&) = delete;
    FixedLocalTime& operator=(const FixedLocalTime&) = delete;

    static void set(const SYSTEMTIME& time);
};

// A wall-clock record; the day of the week is worked out from the date.
SYSTEMTIME localTime(int year, int month, int day, int hour, int minute, int second);

// The pixels of the bitmap selected into a device context, top row first, as COLORREF.
class PixelGrid {
public:
    static PixelGrid of(HDC dc);

    int width() const { return width_; }
    int height() const { return height_; }
    COLORREF at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<COLORREF> pixels_;
};

// The calling thread as a 96-DPI program's for the scope's life, on platforms that let a thread
// say so: Wine before 9 makes every program aware of the screen's DPI.
class UnawareOfDpi {
public:
    UnawareOfDpi();
    ~UnawareOfDpi();
    UnawareOfDpi(const UnawareOfDpi&) = delete;
    UnawareOfDpi& operator=(const UnawareOfDpi&) = delete;

private:
    HANDLE previous_ = nullptr;
};
