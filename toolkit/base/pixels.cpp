// Sprite pixels into bitmap pixels: colour tables, grey levels and row conversion. Whole rows
// go through byte tables where the depth allows; the rest is done pixel by pixel.
#include "toolkit/base/pixels.h"

#include <cstring>

const uint32_t desktop_colours[16] = {
    0xFFFFFF00, 0xDDDDDD00, 0xBBBBBB00, 0x99999900, 0x77777700, 0x55555500, 0x33333300, 0x00000000,
    0x99440000, 0x00EEEE00, 0x00CC0000, 0x0000DD00, 0xBBEEEE00, 0x00885500, 0x00BBFF00, 0xFFBB0000,
};

namespace {

const uint32_t default_1bpp[2] = {0xFFFFFF00, 0x00000000};
const uint32_t default_2bpp[4] = {0xFFFFFF00, 0xDDDDDD00, 0x99999900, 0x00000000};
// The tints from which the default 256-colour palette is built.
const uint32_t default_tints[16] = {
    0x00000000, 0x10101000, 0x20202000, 0x30303000, 0x00004000, 0x10105000, 0x20206000, 0x30307000,
    0x40000000, 0x50101000, 0x60202000, 0x70303000, 0x40004000, 0x50105000, 0x60206000, 0x70307000,
};

const uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

struct ByteTables {
    uint8_t reverse[256];     // 1 bpp: bit order reversed
    uint8_t swap[256];        // 4 bpp: nibbles swapped
    uint8_t two_to_four[256][2];
    ByteTables()
    {
        for (int b = 0; b < 256; b++) {
            int r = 0;
            for (int i = 0; i < 8; i++)
                if (b & (1 << i))
                    r |= 0x80 >> i;
            reverse[b] = static_cast<uint8_t>(r);
            swap[b] = static_cast<uint8_t>((b >> 4) | (b << 4));
            int p0 = b & 3, p1 = (b >> 2) & 3, p2 = (b >> 4) & 3, p3 = b >> 6;
            two_to_four[b][0] = static_cast<uint8_t>(p0 * 16 + p1);
            two_to_four[b][1] = static_cast<uint8_t>(p2 * 16 + p3);
        }
    }
};

const ByteTables &tables()
{
    static const ByteTables built;
    return built;
}

uint32_t read32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// 0xBBGGRR00 to 0x00RRGGBB.
uint32_t rgb_of(uint32_t word)
{
    return ((word >> 8) & 0xFF) << 16 | ((word >> 16) & 0xFF) << 8 | (word >> 24);
}

const uint8_t *sprite_bytes(const SpriteHeader *sprite, int32_t offset)
{
    return reinterpret_cast<const uint8_t *>(sprite) + offset;
}

// Entry i of the 256 colours built from sixteen tints.
uint32_t tinted(const uint32_t *tints, int i)
{
    uint32_t rgb = rgb_of(tints[i % 16]);
    uint32_t r = (rgb >> 16) & 0x7F, g = (rgb >> 8) & 0x3F, b = rgb & 0x7F;
    r |= (i & 0x10) << 3;
    g |= (i & 0x20) << 1 | (i & 0x40) << 1;
    b |= i & 0x80;
    r = (r & 0xF0) | r >> 4;
    g = (g & 0xF0) | g >> 4;
    b = (b & 0xF0) | b >> 4;
    return r << 16 | g << 8 | b;
}

void default_table(int bpp, uint32_t *table)
{
    const uint32_t *words = bpp == 1 ? default_1bpp : bpp == 2 ? default_2bpp : desktop_colours;
    if (bpp == 8) {
        for (int i = 0; i < 256; i++)
            table[i] = tinted(default_tints, i);
        return;
    }
    for (int i = 0; i < 1 << bpp; i++)
        table[i] = rgb_of(words[i]);
}

// Pixel x of a row at a depth up to 8 bits.
uint32_t pixel_at(const uint8_t *row, int x, int bpp)
{
    int bit = x * bpp;
    return (row[bit / 8] >> (bit % 8)) & ((1u << bpp) - 1);
}

// The colour of pixel x of a row at a depth of 16 bits or more.
uint32_t deep_colour(const uint8_t *row, int x, int bpp)
{
    if (bpp == 16) {
        uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
        uint32_t r = v & 31, g = (v >> 5) & 31, b = (v >> 10) & 31;
        return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    const uint8_t *p = row + x * (bpp / 8);
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

// Stores value as pixel x of a bitmap row (most significant bits first) at depth 1, 4 or 8.
void put_pixel(uint8_t *row, int x, int depth, uint32_t value)
{
    if (depth == 8) {
        row[x] = static_cast<uint8_t>(value);
        return;
    }
    int per_byte = 8 / depth;
    int shift = 8 - depth * (x % per_byte + 1);
    uint8_t bits = static_cast<uint8_t>(((1u << depth) - 1) << shift);
    row[x / per_byte] = static_cast<uint8_t>((row[x / per_byte] & ~bits) | (value << shift & bits));
}

// Whether pixel x is shown (its mask is set).
bool visible(const SpritePlan *plan, const uint8_t *mask_row, int x)
{
    if (!plan->masked)
        return true;
    return pixel_at(mask_row, x, plan->new_format ? 1 : plan->bpp) != 0;
}

// A row of bytes through the byte table of the depth (1, 2, 4 or 8 bits) into exactly
// length bytes of a bitmap row. With a mask of the same depth, each byte is first combined
// as t XOR ((t XOR image) AND mask): the image where the mask is set, t where it is clear.
void table_row(const uint8_t *source, const uint8_t *mask, uint8_t t, int bpp, uint8_t *out,
               int length)
{
    const ByteTables &tb = tables();
    for (int i = 0; i < length; i++) {
        int at = bpp == 2 ? i / 2 : i;
        uint8_t b = source[at];
        if (mask)
            b = static_cast<uint8_t>(t ^ ((t ^ b) & mask[at]));
        switch (bpp) {
        case 1: out[i] = tb.reverse[b]; break;
        case 2: out[i] = tb.two_to_four[b][i % 2]; break;
        case 4: out[i] = tb.swap[b]; break;
        default: out[i] = b; break;
        }
    }
}

// A 24-bit row made pixel by pixel: the table's or the pixel's own colour, grey when greyed,
// and black (white when greyed) where the mask is clear.
void direct_row(const SpritePlan *plan, const uint8_t *source, const uint8_t *mask, uint8_t *out)
{
    uint32_t background = plan->greyed ? WHITE : BLACK;
    for (int x = 0; x < plan->width; x++) {
        uint32_t c = plan->bpp <= 8 ? plan->table[pixel_at(source, x, plan->bpp)]
                                    : deep_colour(source, x, plan->bpp);
        if (plan->greyed && plan->bpp > 8)
            c = pixels_grey(c);
        if (!visible(plan, mask, x))
            c = background;
        out[3 * x] = static_cast<uint8_t>(c);
        out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
}

// A row at 16 bits or more in the bitmap's order, black where the mask is clear.
void deep_row(const SpritePlan *plan, const uint8_t *source, const uint8_t *mask, uint8_t *out)
{
    for (int x = 0; x < plan->width; x++) {
        bool shown = visible(plan, mask, x);
        if (plan->bpp == 16) {
            uint32_t v = source[2 * x] | source[2 * x + 1] << 8;
            v = (v & 0x3E0) | (v & 31) << 10 | ((v >> 10) & 31);
            if (!shown)
                v = 0;
            out[2 * x] = static_cast<uint8_t>(v);
            out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            continue;
        }
        uint32_t c = shown ? deep_colour(source, x, plan->bpp) : BLACK;
        out[3 * x] = static_cast<uint8_t>(c);
        out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
}

// The transparent index repeated in every pixel of a byte at the depth.
uint8_t repeated(uint32_t index, int bpp)
{
    static const uint8_t spread[9] = {0, 0xFF, 0x55, 0, 0x11, 0, 0, 0, 0x01};
    return static_cast<uint8_t>(index * spread[bpp]);
}

}  // namespace

void pixels_default_256(uint32_t words[256])
{
    for (int i = 0; i < 256; i++) {
        uint32_t rgb = tinted(default_tints, i);
        words[i] = (rgb & 0xFF) << 24 | (rgb >> 8 & 0xFF) << 16 | (rgb >> 16 & 0xFF) << 8;
    }
}

int pixels_row_bytes(int depth, int width)
{
    return (depth * width + 31) / 32 * 4;
}

uint32_t pixels_grey(uint32_t rgb)
{
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    uint32_t level = (r * 299 + g * 587 + b * 114) / 1000 * 128 / 255 + 127;
    return level << 16 | level << 8 | level;
}

int pixels_colour_table(const SpriteHeader *sprite, uint32_t *table)
{
    int bpp;
    sprite_mode_info(sprite, nullptr, nullptr, &bpp);
    if (bpp < 1 || bpp > 8)
        return 0;
    int count = 1 << bpp;
    int entries = (sprite->image - static_cast<int>(sizeof *sprite)) / 8;
    const uint8_t *palette = sprite_bytes(sprite, sizeof *sprite);
    default_table(bpp, table);
    if (bpp == 8 && (entries == 16 || entries == 64)) {
        uint32_t tints[16];
        int from = entries == 64 ? 48 : 0;
        for (int i = 0; i < 16; i++)
            tints[i] = read32(palette + 8 * (from + i));
        for (int i = 0; i < 256; i++)
            table[i] = tinted(tints, i);
        return count;
    }
    // More entries than the depth holds are cut; missing ones keep the default colours.
    for (int i = 0; i < entries && i < count; i++)
        table[i] = rgb_of(read32(palette + 8 * i));
    return count;
}

bool pixels_plan(const SpriteHeader *sprite, bool greyed, SpritePlan *plan)
{
    int bpp;
    if (!sprite_mode_info(sprite, nullptr, nullptr, &bpp))
        return false;
    plan->bpp = bpp;
    plan->width = ((sprite->width + 1) * 32 - (31 - sprite->last_bit)) / bpp;
    plan->height = sprite->height + 1;
    plan->source_stride = (sprite->width + 1) * 4;
    plan->new_format = sprite_new_format(sprite);
    plan->mask_stride = plan->new_format ? (plan->width + 31) / 32 * 4 : plan->source_stride;
    plan->masked = sprite->mask != sprite->image &&
                   !(static_cast<uint32_t>(sprite->mode) & SPRITE_MODE_NO_MASK);
    plan->greyed = greyed;
    plan->colours = pixels_colour_table(sprite, plan->table);
    plan->transparent = 0;
    plan->direct = greyed && bpp > 8;
    if (plan->colours) {
        uint32_t target = greyed ? WHITE : BLACK;
        int found = -1;
        for (int i = 0; i < plan->colours; i++) {
            if (greyed)
                plan->table[i] = pixels_grey(plan->table[i]);
            if (found < 0 && plan->table[i] == target)
                found = i;
        }
        // Without an entry of that colour, transparent pixels would show as some other one.
        plan->direct = plan->masked && found < 0;
        plan->transparent = found < 0 ? 0 : found;
    }
    plan->depth = plan->direct ? 24 : bpp == 2 ? 4 : bpp == 32 ? 24 : bpp;
    if (plan->direct)
        plan->colours = 0;
    plan->row_bytes = pixels_row_bytes(plan->depth, plan->width);
    int mask_bpp = plan->new_format ? 1 : bpp;
    plan->mask_depth = mask_bpp == 2 ? 4 : mask_bpp;
    plan->mask_row_bytes = pixels_row_bytes(plan->mask_depth, plan->width);
    return true;
}

void pixels_convert_image(const SpriteHeader *sprite, const SpritePlan *plan, uint8_t *bits)
{
    const uint8_t *image = sprite_bytes(sprite, sprite->image);
    const uint8_t *mask = sprite_bytes(sprite, sprite->mask);
    uint8_t t = repeated(plan->transparent, plan->bpp <= 8 ? plan->bpp : 8);
    for (int y = 0; y < plan->height; y++) {
        const uint8_t *source = image + static_cast<long>(y) * plan->source_stride;
        const uint8_t *mask_row = mask + static_cast<long>(y) * plan->mask_stride;
        uint8_t *out = bits + static_cast<long>(plan->height - 1 - y) * plan->row_bytes;
        memset(out, 0, plan->row_bytes);
        if (plan->direct) {
            direct_row(plan, source, mask_row, out);
        } else if (plan->bpp > 8) {
            deep_row(plan, source, mask_row, out);
        } else if (plan->masked && plan->new_format) {
            for (int x = 0; x < plan->width; x++)
                put_pixel(out, x, plan->depth, visible(plan, mask_row, x)
                                                   ? pixel_at(source, x, plan->bpp)
                                                   : plan->transparent);
        } else {
            // Old-format masks have the image's depth, so whole bytes combine.
            table_row(source, plan->masked ? mask_row : nullptr, t, plan->bpp, out, plan->row_bytes);
        }
    }
}

int pixels_mask_table(const SpritePlan *plan, uint32_t *table)
{
    int count = 1 << plan->mask_depth;
    for (int i = 0; i < count; i++)
        table[i] = (i == 0) != plan->greyed ? WHITE : BLACK;
    return count;
}

void pixels_convert_mask(const SpriteHeader *sprite, const SpritePlan *plan, uint8_t *bits)
{
    const uint8_t *mask = sprite_bytes(sprite, sprite->mask);
    int bpp = plan->new_format ? 1 : plan->bpp;
    for (int y = 0; y < plan->height; y++) {
        uint8_t *out = bits + static_cast<long>(plan->height - 1 - y) * plan->mask_row_bytes;
        memset(out, 0, plan->mask_row_bytes);
        table_row(mask + static_cast<long>(y) * plan->mask_stride, nullptr, 0, bpp, out,
                  plan->mask_row_bytes);
    }
}
