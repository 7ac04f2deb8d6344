// Pixel conversion: colour tables and grey levels, and every depth and form converted into
// bitmaps that are read back pixel by pixel and compared with the fixture's own colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/base/sprite_writer.h"
#include "toolkit/base/pixels.h"

using spritefix::Picture;
using spritefix::expand5;
using spritefix::grey;
using spritefix::pattern;
using spritefix::picture_colour;

namespace {

const uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

// Pixel (x, y from the top) of a bottom-up bitmap, as a colour.
uint32_t bitmap_colour(const std::vector<uint8_t> &bits, int depth, int width, int height,
                       const uint32_t *table, int x, int y)
{
    int row_bytes = (depth * width + 31) / 32 * 4;
    const uint8_t *row = bits.data() + (height - 1 - y) * row_bytes;
    if (depth <= 8) {
        int bit = x * depth;
        int index = row[bit / 8] >> (8 - depth - bit % 8) & ((1 << depth) - 1);
        return table[index];
    }
    if (depth == 16) {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        return expand5(v >> 10 & 31) << 16 | expand5(v >> 5 & 31) << 8 | expand5(v & 31);
    }
    return static_cast<uint32_t>(row[3 * x + 2]) << 16 | row[3 * x + 1] << 8 | row[3 * x];
}

struct Converted {
    SpritePlan plan;
    std::vector<uint8_t> image, mask;
    uint32_t mask_table[256];
};

Converted convert(const std::string &bytes, bool greyed)
{
    Converted c;
    const SpriteHeader *s = reinterpret_cast<const SpriteHeader *>(bytes.data());
    EXPECT_TRUE(pixels_plan(s, greyed, &c.plan));
    // Exactly the bitmap's size: a row written too long shows under the address sanitizer.
    c.image.assign(static_cast<size_t>(c.plan.row_bytes) * c.plan.height, 0xAB);
    pixels_convert_image(s, &c.plan, c.image.data());
    if (c.plan.masked) {
        c.mask.assign(static_cast<size_t>(c.plan.mask_row_bytes) * c.plan.height, 0xAB);
        pixels_mask_table(&c.plan, c.mask_table);
        pixels_convert_mask(s, &c.plan, c.mask.data());
    }
    return c;
}

TEST(Pixels, EveryDepthAndFormConvertsPixelForPixel)
{
    struct Case {
        int bpp;
        bool new_format, masked;
        int depth;      // expected bitmap depth
    } cases[] = {
        {1, false, false, 1}, {1, false, true, 1}, {1, true, true, 1},
        {2, false, false, 4}, {2, false, true, 4}, {2, true, true, 4},
        {4, false, false, 4}, {4, false, true, 4}, {4, true, true, 4},
        {8, false, false, 8}, {8, false, true, 8}, {8, true, true, 8},
        {16, true, false, 16}, {16, true, true, 16},
        {32, true, false, 24}, {32, true, true, 24},
    };
    for (const Case &k : cases) {
        for (int width : {1, 5, 7, 13, 22, 33}) {
            for (bool greyed : {false, true}) {
                Picture p = pattern(k.bpp, k.new_format, k.masked, width, 3);
                std::string bytes = spritefix::sprite_bytes(p);
                Converted c = convert(bytes, greyed);
                std::string where = "bpp " + std::to_string(k.bpp) + (k.new_format ? " new" : " old") +
                                    (k.masked ? " masked" : "") + (greyed ? " greyed" : "") +
                                    " width " + std::to_string(width);
                ASSERT_EQ(c.plan.width, width) << where;
                ASSERT_EQ(c.plan.masked, k.masked) << where;
                // Greyed deep sprites have no table to grey, and the 1 bpp palette has no
                // white for greyed transparent pixels: both become 24-bit images.
                bool direct = greyed && (k.bpp > 8 || (k.masked && k.bpp == 1));
                int depth = direct ? 24 : k.depth;
                ASSERT_EQ(c.plan.depth, depth) << where;
                uint32_t background = greyed ? WHITE : BLACK;
                for (int y = 0; y < 3; y++) {
                    for (int x = 0; x < width; x++) {
                        bool shown = !k.masked || p.mask[y][x];
                        uint32_t want = picture_colour(p, p.pixels[y][x]);
                        if (greyed)
                            want = grey(want);
                        if (!shown)
                            want = background;
                        uint32_t got = bitmap_colour(c.image, c.plan.depth, width, 3, c.plan.table, x, y);
                        ASSERT_EQ(got, want) << where << " at " << x << "," << y;
                        if (k.masked) {
                            uint32_t outline = bitmap_colour(c.mask, c.plan.mask_depth, width, 3,
                                                             c.mask_table, x, y);
                            ASSERT_EQ(outline, shown == greyed ? WHITE : BLACK) << where << " mask at " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(Pixels, RowLengthsFollowTheBitmapDepth)
{
    Picture p = spritefix::filled("w22", 4, 22, 2, 3);
    std::string bytes = spritefix::sprite_bytes(p);
    SpritePlan plan;
    ASSERT_TRUE(pixels_plan(reinterpret_cast<const SpriteHeader *>(bytes.data()), false, &plan));
    EXPECT_EQ(plan.source_stride, 12);
    EXPECT_EQ(plan.row_bytes, 12);
    // 2 bpp at an odd width: 4-bit bitmap rows of the bitmap's own length.
    p = spritefix::filled("w9", 2, 9, 2, 3);
    bytes = spritefix::sprite_bytes(p);
    ASSERT_TRUE(pixels_plan(reinterpret_cast<const SpriteHeader *>(bytes.data()), false, &plan));
    EXPECT_EQ(plan.source_stride, 4);
    EXPECT_EQ(plan.row_bytes, 8);
    EXPECT_EQ(plan.colours, 4);
}

TEST(Pixels, TransparentPixelsTakeTheFirstBlackEntry)
{
    // A 2 bpp old-format sprite without a palette: black is entry 3 of the default colours.
    Picture p = spritefix::filled("t", 2, 4, 1, 1);
    p.mask = {{true, false, true, false}};
    std::string bytes = spritefix::sprite_bytes(p);
    Converted c = convert(bytes, false);
    EXPECT_FALSE(c.plan.direct);
    EXPECT_EQ(c.plan.transparent, 3);
    // Pixels 1, 3, 1, 3 in 4-bit bitmap pixels, most significant first.
    EXPECT_EQ(c.image[0], 0x13);
    EXPECT_EQ(c.image[1], 0x13);
    // Greyed, the first white entry (0) is transparent.
    c = convert(bytes, true);
    EXPECT_EQ(c.plan.transparent, 0);
    EXPECT_EQ(c.image[0], 0x10);
}

TEST(Pixels, ColourTables)
{
    uint32_t table[256];
    SpriteHeader s = {};
    s.image = 44;
    s.mode = 28;   // 8 bpp, no palette: built from the default tints
    ASSERT_EQ(pixels_colour_table(&s, table), 256);
    EXPECT_EQ(table[0], 0x000000u);
    EXPECT_EQ(table[0x10], 0x880000u);
    EXPECT_EQ(table[0x20], 0x004400u);
    EXPECT_EQ(table[0x80], 0x000088u);
    EXPECT_EQ(table[255], 0xFFFFFFu);
    s.mode = 27;
    ASSERT_EQ(pixels_colour_table(&s, table), 16);
    EXPECT_EQ(table[8], 0x004499u);
    EXPECT_EQ(table[15], 0x00BBFFu);
    s.mode = 25;
    ASSERT_EQ(pixels_colour_table(&s, table), 2);
    EXPECT_EQ(table[0], WHITE);
    EXPECT_EQ(table[1], BLACK);
    s.mode = static_cast<int32_t>(6u << 27 | 90 << 14 | 90 << 1);
    EXPECT_EQ(pixels_colour_table(&s, table), 0);

    // A 4 bpp palette of 20 entries is cut to 16; one of 2 is completed with the defaults.
    Picture p = spritefix::filled("p", 4, 2, 1, 0);
    for (int i = 0; i < 20; i++)
        p.palette.push_back(static_cast<uint32_t>(i) << 8);
    std::string bytes = spritefix::sprite_bytes(p);
    ASSERT_EQ(pixels_colour_table(reinterpret_cast<const SpriteHeader *>(bytes.data()), table), 16);
    EXPECT_EQ(table[15], 15u << 16);
    p.palette = {0x0000FF00, 0x00FF0000};
    bytes = spritefix::sprite_bytes(p);
    ASSERT_EQ(pixels_colour_table(reinterpret_cast<const SpriteHeader *>(bytes.data()), table), 16);
    EXPECT_EQ(table[0], 0xFF0000u);
    EXPECT_EQ(table[1], 0x00FF00u);
    EXPECT_EQ(table[2], 0xBBBBBBu);
    EXPECT_EQ(table[7], BLACK);

    // An 8 bpp sprite with 64 entries builds its colours from entries 48 to 63.
    p = spritefix::filled("t64", 8, 2, 1, 0);
    p.palette.assign(64, 0xFFFFFF00);
    p.palette[48 + 1] = 0x10203000;   // red 0x30, green 0x20, blue 0x10
    bytes = spritefix::sprite_bytes(p);
    ASSERT_EQ(pixels_colour_table(reinterpret_cast<const SpriteHeader *>(bytes.data()), table), 256);
    EXPECT_EQ(table[1], 0x332211u);
    EXPECT_EQ(table[0x11], 0xBB2211u);
}

TEST(Pixels, GreyLevelsRunFrom127To255)
{
    EXPECT_EQ(pixels_grey(BLACK), 0x7F7F7Fu);
    EXPECT_EQ(pixels_grey(WHITE), 0xFFFFFFu);
    EXPECT_EQ(pixels_grey(0xFF0000), grey(0xFF0000));
    EXPECT_EQ(pixels_grey(0x123456), grey(0x123456));
}

}  // namespace
