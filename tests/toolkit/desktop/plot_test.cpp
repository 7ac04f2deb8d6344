// Sprite plotting under Wine: every depth and form plotted into a 32-bit memory bitmap filled
// with one colour, compared pixel by pixel with the fixture's own colours; outside the
// outline every pixel keeps the background. And every sprite of the program's file paints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/desktop/canvas.h"
#include "toolkit/base/sprite_writer.h"
#include "toolkit/base/memory.h"
#include "toolkit/desktop/plot.h"

std::string program_sprite_file(void);

using spritefix::Picture;

namespace {

// The three bytes differ, so a background with its red and blue swapped would not compare equal.
const uint32_t BACKGROUND = 0x336699;

// Plots the picture at (left, top) and checks every pixel of the canvas.
void check_plot(const Picture &p, bool greyed, const std::string &where)
{
    // The header pointer given to plot_sprite points into this string, so it must stay alive and
    // unchanged during the plot.
    std::string bytes = spritefix::sprite_bytes(p);
    Canvas canvas(48, 12, BACKGROUND);
    // The largest pattern, 22 by 5, ends at column 26 and row 7 of the 48 by 12 canvas, so there
    // is background on all four sides to catch a stray write.
    const int left = 5, top = 3;
    ASSERT_EQ(plot_sprite(reinterpret_cast<const SpriteHeader *>(bytes.data()), canvas.dc, left,
                          top, greyed),
              nullptr)
        << where;
    int width = static_cast<int>(p.pixels[0].size()), height = static_cast<int>(p.pixels.size());
    for (int y = 0; y < canvas.height; y++) {
        for (int x = 0; x < canvas.width; x++) {
            // Canvas position to picture position: it goes negative left of or above the sprite,
            // so inside has to be tested before the pixels or the mask are indexed.
            int sx = x - left, sy = y - top;
            uint32_t want = BACKGROUND;
            bool inside = sx >= 0 && sy >= 0 && sx < width && sy < height;
            // A pixel counts as plotted when the picture has no mask, when its mask is turned off,
            // or when the mask has it set.
            if (inside && (p.mask.empty() || p.mask_off || p.mask[sy][sx])) {
                want = picture_colour(p, p.pixels[sy][sx]);
                if (greyed)
                    want = spritefix::grey(want);
            }
            // A failed ASSERT leaves just this helper; the caller goes on with its next case, so
            // the message has to name the case.
            ASSERT_EQ(canvas.at(x, y), want) << where << " at " << sx << "," << sy;
        }
    }
}

TEST(Plot, EveryDepthAndFormPlotsPixelForPixel)
{
    // In this table the 16 and 32 bit depths come in the new format alone, and the new format at
    // lower depths comes masked alone.
    struct Case {
        int bpp;
        bool new_format, masked;
    } cases[] = {
        {1, false, false}, {1, false, true}, {1, true, true},
        {2, false, false}, {2, false, true}, {2, true, true},
        {4, false, false}, {4, false, true}, {4, true, true},
        {8, false, false}, {8, false, true}, {8, true, true},
        {16, true, false}, {16, true, true},
        {32, true, false}, {32, true, true},
    };
    // At 4 bits per pixel the widths take 12, 52 and 88 bits, so the rows end partway through a
    // 32-bit word.
    for (const Case &k : cases)
        for (int width : {3, 13, 22})
            for (bool greyed : {false, true}) {
                Picture p = spritefix::pattern(k.bpp, k.new_format, k.masked, width, 5);
                check_plot(p, greyed, "bpp " + std::to_string(k.bpp) + (k.new_format ? " new" : " old") +
                                          (k.masked ? " masked" : "") + (greyed ? " greyed" : "") +
                                          " width " + std::to_string(width));
            }
}

TEST(Plot, TheModeBitTurnsTheMaskOffAndAPaletteWithoutBlackStaysTransparent)
{
    Picture p = spritefix::pattern(4, false, true, 9, 4);
    // The picture keeps its mask; check_plot now expects the pixels it hides in their own colours.
    p.mask_off = true;
    check_plot(p, false, "mask off");
    // No entry is black: the transparent pixels must still leave the background.
    p = spritefix::pattern(4, false, true, 9, 4);
    // Sets the low bit of the upper three bytes, which hold the colour: 0x00000000 becomes
    // 0x01010100.
    for (uint32_t &c : p.palette)
        c |= 0x01010100;
    check_plot(p, false, "no black");
    // No entry is white when greyed.
    p.palette[2] = 0xEEEEEE00;
    // The palette still has the bits set above, so this greyed case has no black entry either.
    check_plot(p, true, "no white");
}

// The program's sprites, read back from their own bytes: 4 bits per pixel, a palette, a mask
// of the same depth.
uint32_t program_pixel(const SpriteHeader *s, int x, int y, bool *shown)
{
    const uint8_t *base = reinterpret_cast<const uint8_t *>(s);
    // The header's width is the number of words in a row less one: a width of 2 means 12 bytes.
    int stride = (s->width + 1) * 4;
    // Two pixels share a byte, the left one in the low half: x = 5 reads byte 2 of the row and
    // shifts it down by 4.
    int image = base[s->image + y * stride + x / 2] >> (x % 2 * 4) & 15;
    *shown = (base[s->mask + y * stride + x / 2] >> (x % 2 * 4) & 15) != 0;
    uint32_t word;
    // Palette entries take 8 bytes from offset 44 and the first word of each is used: pixel value
    // 3 reads at 68. The copy avoids a misaligned read.
    memcpy(&word, base + 44 + 8 * image, 4);
    // Reorders the colour bytes to match the canvas: 0x11223300 becomes 0x332211.
    return (word >> 8 & 0xFF) << 16 | (word >> 16 & 0xFF) << 8 | word >> 24;
}

// Compares plot_sprite with program_pixel, a separate reading of the same sprite bytes, so the
// expected colours don't come from the plotter.
TEST(Plot, EverySpriteOfTheProgramsFilePaints)
{
    std::string file = program_sprite_file();
    SpriteArea *area = nullptr;
    ASSERT_EQ(mem_block_alloc(&area, 256), nullptr);
    *area = {256, 0, 16, 16};
    // Takes the address of the pointer and so can replace the block; sprites are looked up after
    // this.
    ASSERT_EQ(sprite_area_append(&area, file.data(), static_cast<long>(file.size())), nullptr);
    for (const char *name : {"discdir", "gright", "info", "loadicon", "pgright", "scrapdir"}) {
        for (bool greyed : {false, true}) {
            SpriteHeader *s = sprite_find(area, name);
            ASSERT_NE(s, nullptr) << name;
            int width, height;
            sprite_size(s, &width, &height, nullptr);
            // Two pixels of background are left on each side of the sprite.
            Canvas canvas(width + 4, height + 4, BACKGROUND);
            ASSERT_EQ(plot_sprite(s, canvas.dc, 2, 2, greyed), nullptr);
            int shown_count = 0;
            for (int y = 0; y < canvas.height; y++) {
                for (int x = 0; x < canvas.width; x++) {
                    bool shown = false;
                    uint32_t want = BACKGROUND;
                    // Keeps program_pixel within the sprite's own rows; elsewhere shown stays
                    // false and the background is expected.
                    if (x >= 2 && y >= 2 && x < width + 2 && y < height + 2) {
                        uint32_t c = program_pixel(s, x - 2, y - 2, &shown);
                        if (shown)
                            want = greyed ? spritefix::grey(c) : c;
                    }
                    shown_count += shown;
                    ASSERT_EQ(canvas.at(x, y), want) << name << (greyed ? " greyed" : "") << " at " << x << "," << y;
                }
            }
            // A sprite with an empty mask would match the background everywhere and pass; a 20 by
            // 20 one must show more than 100 pixels.
            EXPECT_GT(shown_count, width * height / 4) << name;
        }
    }
    mem_block_free(&area);
}

}  // namespace
