// Sprite plotting into a device context: the sprite's image (and mask) converted into
// device-independent bitmaps (pixels.cpp) and combined with the target in one or two passes.
#include "toolkit/desktop/plot.h"

#include <cstring>

#include "toolkit/base/pixels.h"
#include "toolkit/services/syscalls.h"

namespace {

struct BitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// A bitmap section of the depth with the colour table; its bits come back for filling.
ErrorBlock *make_bitmap(HDC dc, int width, int height, int depth, const uint32_t *table,
                        int colours, HBITMAP *bitmap_out, uint8_t **bits_out)
{
    // Static, like the plan below: both hold a 256-entry table and plots never nest.
    static BitmapInfo info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;   // bottom-up: the first row in memory is the bottom one
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(depth);
    info.header.biCompression = BI_RGB;
    // A table shorter than the depth allows (2 bpp colours in a 4-bit bitmap) says so.
    if (colours && colours < 1 << depth)
        info.header.biClrUsed = colours;
    memcpy(info.colours, table, sizeof(uint32_t) * colours);
    void *bits = nullptr;
    ErrorBlock *e = xCreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                                      &bits, nullptr, 0, bitmap_out);
    *bits_out = static_cast<uint8_t *>(bits);
    return e;
}

// Combines the bitmap with the target at (x, y) through a memory device context.
void combine(HDC dc, HDC memory, HBITMAP bitmap, int x, int y, int width, int height, DWORD rop)
{
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, width, height, memory, 0, 0, rop);
    SelectObject(memory, previous);
}

}  // namespace

ErrorBlock *plot_sprite(const SpriteHeader *sprite, HDC dc, int x, int y, bool greyed)
{
    static SpritePlan plan;
    if (!pixels_plan(sprite, greyed, &plan))
        return nullptr;
    HBITMAP image = nullptr, mask = nullptr;
    uint8_t *image_bits, *mask_bits;
    ErrorBlock *e = make_bitmap(dc, plan.width, plan.height, plan.depth, plan.table, plan.colours,
                                &image, &image_bits);
    if (!e && plan.masked) {
        uint32_t table[256];
        int count = pixels_mask_table(&plan, table);
        e = make_bitmap(dc, plan.width, plan.height, plan.mask_depth, table, count, &mask, &mask_bits);
    }
    HDC memory = e ? nullptr : CreateCompatibleDC(dc);
    if (memory) {
        GdiFlush();   // the sections' bits are written directly
        pixels_convert_image(sprite, &plan, image_bits);
        SetStretchBltMode(dc, COLORONCOLOR);
        if (plan.masked) {
            // The outline goes black (white when greyed), then the image fills it. Wine on an
            // 8-bit X display (Xvfb) combines X pixel values there: these passes come out black.
            pixels_convert_mask(sprite, &plan, mask_bits);
            combine(dc, memory, mask, x, y, plan.width, plan.height, greyed ? SRCPAINT : SRCAND);
            combine(dc, memory, image, x, y, plan.width, plan.height, greyed ? SRCAND : SRCPAINT);
        } else {
            combine(dc, memory, image, x, y, plan.width, plan.height, SRCCOPY);
        }
        DeleteDC(memory);
    }
    if (image)
        DeleteObject(image);
    if (mask)
        DeleteObject(mask);
    return e;
}
