// Sprite files and areas: the check against damaged files, appending, look-up and mode words;
// and the program's own generated sprite file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "toolkit/base/sprite_writer.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/sprite.h"

using spritefix::Picture;

#ifdef TF_SPRITE_FILE
// The native build makes the program's sprite file itself and names it here.
std::string program_sprite_file(void)
{
    std::ifstream in(TF_SPRITE_FILE, std::ios::binary);
    std::stringstream data;
    // A file that cannot be opened adds no characters here, so the function returns an empty
    // string, which the ASSERT_FALSE on file.empty() in the last test reports.
    data << in.rdbuf();
    return data.str();
}
#else
std::string program_sprite_file(void);   // read from the program's resources (Wine tests)
#endif

namespace {

void set32(std::string &data, size_t offset, uint32_t v)
{
    // The offset need not be aligned, but four bytes must follow it. The word goes in host byte
    // order, which matches put32's low-byte-first words on a little-endian machine.
    memcpy(&data[offset], &v, 4);
}

std::string two_sprites(void)
{
    // Alpha has 22 pixels of 4 bits, 88 bits or 3 words a row, so image and mask take 36 bytes
    // each. With a 44-byte header and 128 bytes of palette it is 244 bytes long; beta is 52, and
    // the whole file 308.
    Picture a = spritefix::filled("alpha", 4, 22, 3, 1);
    a.mask.assign(3, std::vector<bool>(22, true));
    a.palette.assign(16, 0xFFFFFF00);
    Picture b = spritefix::filled("beta", 1, 5, 2, 1);
    return spritefix::sprite_file({a, b});
}

struct AreaTest : ::testing::Test {
    SpriteArea *area = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(mem_block_alloc(&area, 256), nullptr);
        *area = {256, 0, 16, 16};
    }
    void TearDown() override { mem_block_free(&area); }
};

TEST_F(AreaTest, AppendGrowsTheAreaAndFindsByNameAnyCase)
{
    std::string file = two_sprites();
    ASSERT_EQ(sprite_area_append(&area, file.data(), static_cast<long>(file.size())), nullptr);
    EXPECT_EQ(area->count, 2);
    EXPECT_EQ(area->first, 16);
    // Offsets count from the area's size word, which a file leaves out, so the first sprite is at
    // 16 in the area but at byte 12 of the file. The 296 bytes of sprites put free at 312.
    EXPECT_EQ(area->free, static_cast<int32_t>(16 + file.size() - 12));
    EXPECT_EQ(area->size, static_cast<int32_t>(16 + file.size() + 256));
    long block;
    mem_block_size(&area, &block);
    EXPECT_GE(block, area->size);

    // The look-up ignores case, but the name in the sprite keeps the case it had in the file.
    SpriteHeader *beta = sprite_find(area, "BETA");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(std::string(beta->name), "beta");
    EXPECT_EQ(sprite_find(area, "alph"), nullptr);
    EXPECT_EQ(sprite_find(area, "gamma"), nullptr);

    // Appending again keeps the first copies first.
    ASSERT_EQ(sprite_area_append(&area, file.data(), static_cast<long>(file.size())), nullptr);
    // Sprites of the same name are added, not replaced. The append takes the address of the
    // pointer and may move the block, so the look-ups below start from area again instead of using
    // beta.
    EXPECT_EQ(area->count, 4);
    EXPECT_EQ(sprite_find(area, "beta"), sprite_find(area, "Beta"));
}

TEST_F(AreaTest, NamesCompareOverTwelveCharacters)
{
    // This name fills all twelve bytes of the field and leaves no terminator, so a comparison must
    // stop by count. A longer name therefore matches on its first twelve characters, while eleven
    // are too few.
    std::string file = spritefix::sprite_file({spritefix::filled("twelvechars1", 4, 2, 2, 0)});
    ASSERT_EQ(sprite_area_append(&area, file.data(), static_cast<long>(file.size())), nullptr);
    EXPECT_NE(sprite_find(area, "TwelveChars1"), nullptr);
    EXPECT_NE(sprite_find(area, "twelvechars1andmore"), nullptr);
    EXPECT_EQ(sprite_find(area, "twelvechars"), nullptr);
}

TEST_F(AreaTest, ADamagedFileIsRefusedWholeAndTheAreaStaysAsItWas)
{
    std::string good = two_sprites();
    const size_t second = 12 + (44 + 128 + 2 * 12 * 3);   // file offset of the second sprite
    struct Case {
        const char *what;
        // Within a sprite the words are size at 0, width 16, height 20, first bit 24, last bit 28,
        // image 32, mask 36 and mode 40. For example, the mask case points at 228, and 36 bytes of
        // mask from there would end at 264, beyond the 244-byte sprite.
        size_t offset;           // word to overwrite; SIZE_MAX to cut the file instead
        uint32_t value;
        const char *text;
    } cases[] = {
        {"count beyond the sprites", 0, 3, "Sprite file damaged: sprite 3 runs past the end of the file"},
        {"negative count", 0, 0x80000000u, "Sprite file damaged: its header does not fit the file"},
        {"first below the header", 4, 8, "Sprite file damaged: its header does not fit the file"},
        {"free beyond the file", 8, 0x7FFFFFF0u, "Sprite file damaged: its header does not fit the file"},
        {"size zero would loop", 12, 0, "Sprite file damaged: sprite 1 has a size outside the file"},
        {"size below the header", second, 40, "Sprite file damaged: sprite 2 has a size outside the file"},
        {"size past the end", second, 4096, "Sprite file damaged: sprite 2 has a size outside the file"},
        {"negative width", second + 16, 0xFFFFFFFFu, "Sprite file damaged: sprite 2 has an impossible size"},
        {"last bit 32", second + 28, 32, "Sprite file damaged: sprite 2 has an impossible size"},
        {"huge height", second + 20, 0x7FFFFFFFu, "Sprite file damaged: sprite 2 has its image outside it"},
        {"huge width", second + 16, 0x7FFFFFFEu, "Sprite file damaged: sprite 2 has an impossible size"},
        {"wide", second + 16, 0xFFFFF, "Sprite file damaged: sprite 2 has its image outside it"},
        {"unsupported type", second + 40, 9u << 27 | 90 << 14 | 90 << 1, "Sprite file damaged: sprite 2 is of a type that is not supported"},
        {"image past the sprite", second + 32, 4096, "Sprite file damaged: sprite 2 has its image outside it"},
        {"palette of half an entry", 12 + 32, 48, "Sprite file damaged: sprite 1 has its image outside it"},
        {"mask past the sprite", 12 + 36, 44 + 128 + 36 + 20, "Sprite file damaged: sprite 1 has its mask outside it"},
        {"cut short", SIZE_MAX, 0, "Sprite file damaged: its header does not fit the file"},
    };
    std::string loaded = spritefix::sprite_file({spritefix::filled("kept", 4, 3, 3, 2)});
    ASSERT_EQ(sprite_area_append(&area, loaded.data(), static_cast<long>(loaded.size())), nullptr);
    // The copy covers the whole area, header and unused space included, so a refused file that
    // altered the count, an offset or a spare byte would show up in the comparison.
    std::string before(reinterpret_cast<char *>(area), area->size);
    for (const Case &c : cases) {
        std::string bad = good;
        // Losing the last word leaves 304 bytes, while the free word still says 312, which is file
        // byte 308. The header is therefore refused before a sprite is looked at.
        if (c.offset == SIZE_MAX)
            bad.resize(bad.size() - 4);
        else
            set32(bad, c.offset, c.value);
        ErrorBlock *e = sprite_area_append(&area, bad.data(), static_cast<long>(bad.size()));
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->number, 0) << c.what;
        EXPECT_STREQ(e->text, c.text) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(area), area->size), before) << c.what;
    }
    // The data is good, but 11 bytes cannot hold the three header words.
    EXPECT_NE(sprite_area_append(&area, good.data(), 11), nullptr);
}

TEST(Sprite, ModeWordGivesDepthResolutionAndSize)
{
    SpriteHeader s = {};
    struct Case {
        // A small number is a screen mode. Otherwise the type sits from bit 27, the vertical
        // resolution from bit 14 and the horizontal from bit 1, so 5, 45 and 180 give 180 by 45 at
        // 16 bpp. Bit 31 does not change the result, as the last row shows.
        uint32_t mode;
        int x, y, bpp;
    } cases[] = {
        {27, 90, 90, 4},
        {12, 90, 45, 4},
        {0, 90, 45, 1},
        {22, 180, 90, 4},
        {82, 180, 180, 4},
        {100, 180, 180, 1},
        {6u << 27 | 90 << 14 | 90 << 1, 90, 90, 32},
        {5u << 27 | 45 << 14 | 180 << 1, 180, 45, 16},
        {8u << 27 | 90 << 14 | 90 << 1, 90, 90, 24},
        {0x80000000u | 28, 90, 90, 8},
    };
    for (const Case &c : cases) {
        s.mode = static_cast<int32_t>(c.mode);
        int x, y, bpp;
        EXPECT_TRUE(sprite_mode_info(&s, &x, &y, &bpp)) << c.mode;
        EXPECT_EQ(x, c.x) << c.mode;
        EXPECT_EQ(y, c.y) << c.mode;
        EXPECT_EQ(bpp, c.bpp) << c.mode;
    }
    s.mode = static_cast<int32_t>(9u << 27);
    // Starting at -1 shows that an unsupported type sets the depth to 0, and does not just leave
    // it alone.
    int bpp = -1;
    EXPECT_FALSE(sprite_mode_info(&s, nullptr, nullptr, &bpp));
    EXPECT_EQ(bpp, 0);

    // Width and height are stored less one: 2 means three words, of which bits 0 to 23 of the last
    // are used. That is 2 * 32 + 24 = 88 bits, or 22 pixels at 4 bpp.
    s.mode = 27;
    s.width = 2;
    s.first_bit = 0;
    s.last_bit = 23;
    s.height = 21;
    int width, height;
    sprite_size(&s, &width, &height, &bpp);
    EXPECT_EQ(width, 22);
    EXPECT_EQ(height, 22);
    EXPECT_EQ(bpp, 4);
}


TEST_F(AreaTest, TheProgramsSpriteFileHoldsEveryNameTheTemplatesUse)
{
    std::string file = program_sprite_file();
    ASSERT_FALSE(file.empty());
    long used;
    ASSERT_EQ(sprite_file_check(file.data(), static_cast<long>(file.size()), &used), nullptr);
    ASSERT_EQ(sprite_area_append(&area, file.data(), static_cast<long>(file.size())), nullptr);
    EXPECT_EQ(area->count, 6);
    EXPECT_EQ(area->free, static_cast<int32_t>(file.size() + 4));
    // With the count of 6 above, finding these six different names means that the file holds no
    // others.
    for (const char *name : {"discdir", "gright", "info", "loadicon", "pgright", "scrapdir"}) {
        SpriteHeader *s = sprite_find(area, name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->mode, 27) << name;
        EXPECT_EQ(s->image, 44 + 16 * 8) << name;
        // Equal offsets would mean a sprite without a mask.
        EXPECT_NE(s->mask, s->image) << name;
        int width, height;
        sprite_size(s, &width, &height, nullptr);
        EXPECT_GE(width, 16) << name;
        EXPECT_GE(height, 16) << name;
    }
}

}  // namespace
