// Writes fixture sprites from the format's description: 44-byte header, palette pairs,
// image rows padded to words with pixels from the least significant bit, then the mask.
#include "toolkit/base/sprite_writer.h"

#include <cstring>

namespace spritefix {

namespace {

void put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rows of values at a depth, packed from the least significant bit, padded to words.
std::string pack(const std::vector<std::vector<uint32_t>> &rows, int bpp)
{
    std::string out;
    for (const auto &row : rows) {
        // Rounds up to whole words: 22 pixels at 4 bpp are 88 bits, and (88 + 31) / 32 gives 3.
        size_t words = (row.size() * bpp + 31) / 32;
        std::vector<uint32_t> packed(words, 0);
        for (size_t x = 0; x < row.size(); x++) {
            // Bits above the depth are dropped so that they cannot spill into the next pixel. 32
            // bpp has its own case because shifting a 32-bit 1 by 32 is undefined.
            uint64_t v = row[x] & (bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1);
            size_t bit = x * bpp;
            // The depth must divide 32, so that no pixel crosses a word. At 4 bpp pixel 9 starts
            // at bit 36: word 1, shifted by 4.
            packed[bit / 32] |= static_cast<uint32_t>(v << (bit % 32));
        }
        for (uint32_t w : packed)
            put32(out, w);
    }
    return out;
}

int old_mode(int bpp)
{
    switch (bpp) {
    case 1: return 25;
    case 2: return 26;
    case 4: return 27;
    // 16 and 32 bpp would land here too and be marked as 8 bpp, so deeper pictures must set
    // new_format.
    default: return 28;
    }
}

int sprite_type(int bpp)
{
    switch (bpp) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    case 16: return 5;
    default: return 6;
    }
}

}  // namespace

std::string sprite_bytes(const Picture &p)
{
    // The picture needs at least one row, and the first row's length stands for all of them.
    int width = static_cast<int>(p.pixels[0].size()), height = static_cast<int>(p.pixels.size());
    std::string palette;
    // Each colour is written twice, as a pair of equal words, so 16 entries take 128 bytes.
    for (uint32_t c : p.palette) {
        put32(palette, c);
        put32(palette, c);
    }
    std::string image = pack(p.pixels, p.bpp);
    std::string mask;
    if (!p.mask.empty()) {
        // A screen-mode sprite has its mask at the image's depth, with all bits set where shown
        // (15 at 4 bpp); a sprite type has one bit per pixel.
        int mask_bpp = p.new_format ? 1 : p.bpp;
        std::vector<std::vector<uint32_t>> rows;
        for (const auto &row : p.mask) {
            rows.emplace_back();
            for (bool shown : row)
                rows.back().push_back(shown ? (1u << mask_bpp) - 1 : 0);
        }
        mask = pack(rows, mask_bpp);
    }
    uint32_t image_offset = 44 + static_cast<uint32_t>(palette.size());
    uint32_t mask_offset = image_offset + static_cast<uint32_t>(image.size());
    // Without a mask both offsets are the same, which is how the format marks its absence.
    if (mask.empty())
        mask_offset = image_offset;
    uint32_t mode = p.new_format
                        ? static_cast<uint32_t>(sprite_type(p.bpp)) << 27 | 90u << 14 | 90u << 1
                        : static_cast<uint32_t>(old_mode(p.bpp));
    if (p.mask_off)
        mode |= 0x80000000u;
    std::string out;
    put32(out, static_cast<uint32_t>(44 + palette.size() + image.size() + mask.size()));
    char name[12] = {0};
    // Pads a short name with zeros; one of twelve characters or more fills the field and has no
    // terminator.
    strncpy(name, p.name.c_str(), sizeof name);
    out.append(name, sizeof name);
    put32(out, static_cast<uint32_t>((width * p.bpp + 31) / 32 - 1));
    put32(out, static_cast<uint32_t>(height - 1));
    put32(out, 0);
    // The last used bit in the row's final word: 88 bits give 87 % 32 = 23, and the width word
    // above is 2.
    put32(out, static_cast<uint32_t>((width * p.bpp - 1) % 32));
    put32(out, image_offset);
    put32(out, mask_offset);
    put32(out, mode);
    return out + palette + image + mask;
}

std::string sprite_file(const std::vector<Picture> &pictures)
{
    std::string sprites;
    for (const Picture &p : pictures)
        sprites += sprite_bytes(p);
    std::string out;
    put32(out, static_cast<uint32_t>(pictures.size()));
    // Counted from an area's size word, which is not in the file, so this 16 is byte 12 here.
    put32(out, 16);
    put32(out, static_cast<uint32_t>(16 + sprites.size()));
    return out + sprites;
}

Picture filled(const std::string &name, int bpp, int width, int height, uint32_t value)
{
    Picture p;
    p.name = name;
    p.bpp = bpp;
    p.pixels.assign(height, std::vector<uint32_t>(width, value));
    return p;
}

// 0xBBGGRR00 to 0x00RRGGBB, written out again here rather than taken from the code.
static uint32_t rgb(uint32_t word)
{
    // For example, 0x20406000 becomes 0x00604020.
    return (word >> 8 & 0xFF) << 16 | (word >> 16 & 0xFF) << 8 | word >> 24;
}

uint32_t grey(uint32_t c)
{
    uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    // Results run from 127 for black to 255 for white. Each division truncates, so their order
    // matters: pure red gives 76, then 38, then 165.
    uint32_t level = (r * 299 + g * 587 + b * 114) / 1000 * 128 / 255 + 127;
    return level * 0x010101;
}

uint32_t expand5(uint32_t v)
{
    // The top bits are repeated at the bottom, so 31 becomes 255 and not 248; 16 becomes 132.
    return v << 3 | v >> 2;
}

// The colour a fixture pixel stands for.
uint32_t picture_colour(const Picture &p, uint32_t value)
{
    // An index outside the palette throws, as does any index when the palette is empty.
    if (p.bpp <= 8)
        return rgb(p.palette.at(value));
    if (p.bpp == 16)
        return expand5(value & 31) << 16 | expand5(value >> 5 & 31) << 8 | expand5(value >> 10 & 31);
    return (value & 0xFF) << 16 | (value >> 8 & 0xFF) << 8 | (value >> 16 & 0xFF);
}

// A picture of width by height with a varied pattern of values and, when asked, a mask that
// hides a diagonal band.
Picture pattern(int bpp, bool new_format, bool masked, int width, int height)
{
    Picture p;
    p.name = "pattern";
    p.bpp = bpp;
    p.new_format = new_format;
    for (int y = 0; y < height; y++) {
        p.pixels.emplace_back();
        p.mask.emplace_back();
        for (int x = 0; x < width; x++) {
            // The unsigned product wraps, which scatters the values yet gives the same picture on
            // each run.
            uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + 1) * 2654435761u;
            if (bpp <= 8)
                v = (x + 3 * y) % (1 << bpp);
            else if (bpp == 16)
                v &= 0x7FFF;
            else
                v &= 0xFFFFFF;
            p.pixels.back().push_back(v);
            p.mask.back().push_back((x + y) % 3 != 0);
        }
    }
    if (!masked)
        p.mask.clear();
    if (bpp <= 8) {
        // No black and no white in this palette but entry 1: the transparent index is 1.
        for (int i = 0; i < 1 << bpp; i++)
            p.palette.push_back(0x20406000u + static_cast<uint32_t>(i) * 0x01030500u);
        // Two entries exist even at 1 bpp, but entry 2 needs at least 2 bpp.
        p.palette[1] = 0;
        if (bpp > 1)
            p.palette[2] = 0xFFFFFF00;
    }
    return p;
}

}  // namespace spritefix
