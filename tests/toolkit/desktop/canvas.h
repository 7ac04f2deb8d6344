// A 32-bit top-down memory bitmap selected into a memory device context, filled with one
// colour, for tests that draw and then read pixels back.
#ifndef TF_TESTS_CANVAS_H
#define TF_TESTS_CANVAS_H

#include <windows.h>

#include <cstdint>

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    uint32_t *pixels;
    int width, height;
    Canvas(int w, int h, uint32_t fill) : width(w), height(h)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void *bits;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<uint32_t *>(bits);
        previous = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; i++)
            pixels[i] = fill;
    }
    ~Canvas()
    {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    // The pixel as 0x00RRGGBB.
    uint32_t at(int x, int y)
    {
        GdiFlush();
        return pixels[y * width + x] & 0xFFFFFF;
    }
};

#endif
