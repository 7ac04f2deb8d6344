// The display as read under the virtual display, conversions between OS units and pixels,
// colour words, and the palette helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include "toolkit/desktop/display.h"
#include "toolkit/desktop/palette.h"
#include "toolkit/base/pixels.h"

TEST(Display, ConversionsAndColourWords)
{
    ASSERT_EQ(display_read_info(), nullptr);
    const DisplayInfo *d = display_info();
    // The test session's display: 1024 by 768 at 96 dots per inch, 24 bits counted as 32.
    ASSERT_EQ(d->dpi_x, 96);
    ASSERT_EQ(d->dpi_y, 96);
    ASSERT_EQ(d->screen_height, 768);
    EXPECT_EQ(d->screen_width_os, 1920);
    EXPECT_EQ(d->screen_height_os, 1440);
    EXPECT_EQ(d->depth, 32);
    EXPECT_EQ(d->cascade_x, display_y_from_pixels(GetSystemMetrics(SM_CYHSCROLL)));

    struct Conversion {
        int (*convert)(int);
        int in, out;
    } conversions[] = {
        {display_x_from_pixels, 96, 180}, {display_x_to_pixels, 100, 53},
        {display_y_from_pixels, 96, 180}, {display_y_to_pixels, 100, 53},
        {display_y_from_screen, 0, 1440}, {display_y_from_screen, 768, 0},
        {display_y_to_screen, 1440, 0},   {display_y_to_screen, 0, 768},
        {display_x_from_pixels, -1, -2},
    };
    for (const Conversion &c : conversions)
        EXPECT_EQ(c.convert(c.in), c.out) << c.in;

    struct Word {
        uint32_t word;
        COLORREF colour;
    } words[] = {
        {0xFF000001, RGB(0, 0, 0xFF)},         // pure blue
        {0x00000001, RGB(0, 0, 0)},
        {0x0000000A, RGB(0x00, 0x44, 0x99)},   // desktop colour 8, dark blue
        {0x00000002, RGB(0xFF, 0xFF, 0xFF)},   // desktop colour 0
        {0x00000011, RGB(0x00, 0xBB, 0xFF)},   // desktop colour 15, light blue
        {18 + COLOR_WINDOW, GetSysColor(COLOR_WINDOW)},
        {43, GetSysColor(26)},
        {0x00000000, COLOUR_UNCHANGED},
        {0x000000FF, COLOUR_UNCHANGED},
        {0x00000050, COLOUR_UNCHANGED},        // no such type
    };
    for (const Word &w : words)
        EXPECT_EQ(palette_colour_word_to_rgb(w.word), w.colour) << std::hex << w.word;

    // A 32-bit display has no palettes, and palette events change nothing.
    EXPECT_EQ(palette_system_count(), 0);
    LRESULT answer = 5;
    palette_query_new(nullptr, &answer);
    EXPECT_EQ(answer, 0);
}

TEST(Display, FillsFollowTheColourWord)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 4, 4};
    struct Fill {
        uint32_t word;
        bool done;
        COLORREF pixel;  // after a fill of white first
    } fills[] = {
        {0x0000DD01, true, RGB(0xDD, 0, 0)},
        {0x0000000D, true, RGB(0xDD, 0, 0)},  // desktop colour 11, red
        {0x000000FF, true, RGB(0xFF, 0xFF, 0xFF)},
        {0x00000000, false, RGB(0xFF, 0xFF, 0xFF)},
        {18 + COLOR_BTNFACE, true, GetSysColor(COLOR_BTNFACE)},
    };
    for (const Fill &f : fills) {
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EXPECT_EQ(palette_colour_word_fill(dc, &all, f.word), f.done) << std::hex << f.word;
        EXPECT_EQ(GetPixel(dc, 1, 1), f.pixel) << std::hex << f.word;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(Display, NearestColourAndTheDefaultPalette)
{
    const uint32_t list[] = {0x00000000, 0xFFFFFF00, 0x0000FF00, 0x0000FF00};
    EXPECT_EQ(palette_nearest(list, 4, 0x10101000), 0);
    EXPECT_EQ(palette_nearest(list, 4, 0x0000EE00), 2);  // ties go to the lowest index
    EXPECT_EQ(palette_nearest(list, 0, 0), -1);
    // Green weighs most: a colour 0x30 off in green is farther than one 0x40 off in blue.
    const uint32_t pair[] = {0x00300000, 0x40000000};
    EXPECT_EQ(palette_nearest(pair, 2, 0x00000000), 1);

    uint32_t colours[256];
    pixels_default_256(colours);
    EXPECT_EQ(colours[0], 0x00000000u);
    EXPECT_EQ(colours[255], 0xFFFFFF00u);
    EXPECT_EQ(colours[0x10], 0x00008800u);  // bit 4 of the index is red's top bit
    EXPECT_EQ(colours[0x80], 0x88000000u);  // bit 7 is blue's
    EXPECT_EQ(colours[0x60], 0x00CC0000u);  // bits 5 and 6 are green's
    EXPECT_EQ(colours[7], 0x33337700u);     // tint 7: 0x30307000 with its nibbles copied
}
