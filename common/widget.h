#pragma once

#include <windows.h>

// Root of every on-screen element: a position and a size in client pixels.
class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    void setPosition(int newX, int newY) { x = newX; y = newY; }
    void setSize(int newWidth, int newHeight) { width = newWidth; height = newHeight; }
    POINT position() const { return POINT{x, y}; }
    SIZE size() const { return SIZE{width, height}; }

protected:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
