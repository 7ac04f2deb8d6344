// Sprite files and areas in memory: the check that makes a file safe to use, appending it to
// an area, look-up by name, and what a sprite's mode word says. Pure code: no system calls.
#include "toolkit/base/sprite.h"

#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"

namespace {

// Old-format screen modes: OS units per pixel across and down, log2 of the bits per pixel.
struct ModeRow {
    int8_t modes[9];
    uint8_t across, down, log2_bpp;
};
const ModeRow mode_rows[] = {
    {{0, 33, 37, 41, 44, -1}, 2, 4, 0},
    {{1, 6, -1}, 4, 4, 1},
    {{2, -1}, 8, 4, 2},
    {{3, 8, 11, 34, 38, 42, 45, -1}, 2, 4, 1},
    {{4, -1}, 4, 4, 0},
    {{5, -1}, 8, 4, 1},
    {{7, 9, -1}, 4, 4, 2},
    {{10, -1}, 8, 4, 3},
    {{12, 14, 16, 17, 35, 39, 43, 46, -1}, 2, 4, 2},
    {{13, 47, -1}, 4, 4, 3},
    {{15, 24, 36, 40, -1}, 2, 4, 3},
    {{18, 23, 25, 29, -1}, 2, 2, 0},
    {{19, 26, 30, -1}, 2, 2, 1},
    {{20, 27, 31, -1}, 2, 2, 2},
    {{21, 28, 32, -1}, 2, 2, 3},
    {{22, -1}, 1, 2, 2},
    {{48, -1}, 4, 2, 2},
    {{49, -1}, 4, 2, 3},
    {{82, -1}, 1, 1, 2},
};
// Every other mode from 50 to 127.
const ModeRow mode_default = {{-1}, 1, 1, 0};

// Bits per pixel of the new-format sprite types 1 to 8; 0 for the unsupported ones.
const uint8_t type_bpp[16] = {0, 1, 2, 4, 8, 16, 32, 32, 24, 0, 0, 0, 0, 0, 0, 0};

const ModeRow &mode_row(int mode)
{
    for (const ModeRow &row : mode_rows)
        for (int i = 0; i < 9 && row.modes[i] >= 0; i++)
            if (row.modes[i] == mode)
                return row;
    return mode_default;
}

uint32_t sprite_type(const SpriteHeader *sprite)
{
    return (static_cast<uint32_t>(sprite->mode) >> 27) & 15;
}

ErrorBlock *damaged(int index, const char *what)
{
    return error_from_format(0, "Sprite file damaged: sprite %d %s", index + 1, what);
}

// Whether rows of row_bytes each, from offset, lie inside a sprite of the given size; the
// product is never formed, so huge fields cannot wrap.
bool rows_inside(int64_t offset, int64_t row_bytes, int64_t rows, int64_t size)
{
    return offset >= 0 && offset <= size && row_bytes > 0 && rows <= (size - offset) / row_bytes;
}

// Checks one sprite at the start of data, of which available bytes are there.
ErrorBlock *check_sprite(const SpriteHeader *s, int index, int64_t available)
{
    if (s->next < static_cast<int32_t>(sizeof *s) || s->next % 4 || s->next > available)
        return damaged(index, "has a size outside the file");
    // Rows of more than 2^20 words would overflow the pixel arithmetic of plotting.
    if (s->width < 0 || s->width >= 1 << 20 || s->height < 0 || s->first_bit < 0 || s->first_bit > 31 ||
        s->last_bit < 0 || s->last_bit > 31)
        return damaged(index, "has an impossible size");
    int bpp;
    if (!sprite_mode_info(s, nullptr, nullptr, &bpp))
        return damaged(index, "is of a type that is not supported");
    int64_t words = static_cast<int64_t>(s->width) + 1;
    int64_t rows = static_cast<int64_t>(s->height) + 1;
    int64_t pixels = (words * 32 - (31 - s->last_bit)) / bpp;
    int64_t shown = (words * 32 - s->first_bit - (31 - s->last_bit)) / bpp;
    if (pixels < 1 || shown < 1)
        return damaged(index, "has no pixels");
    if (s->image < static_cast<int32_t>(sizeof *s) || (s->image - sizeof *s) % 8 ||
        s->mask % 4 || !rows_inside(s->image, words * 4, rows, s->next))
        return damaged(index, "has its image outside it");
    if (s->mask != s->image) {
        int64_t mask_row = sprite_new_format(s) ? (pixels + 31) / 32 * 4 : words * 4;
        if (s->mask < static_cast<int32_t>(sizeof *s) || !rows_inside(s->mask, mask_row, rows, s->next))
            return damaged(index, "has its mask outside it");
    }
    return nullptr;
}

}  // namespace

ErrorBlock *sprite_file_check(const void *file, long length, long *used)
{
    const char *data = static_cast<const char *>(file);
    int32_t head[3];
    if (length < static_cast<long>(sizeof head))
        return error_from_format(0, "Sprite file damaged: it is too short");
    memcpy(head, data, sizeof head);
    int64_t count = head[0], first = static_cast<int64_t>(head[1]) - 4;
    int64_t end = static_cast<int64_t>(head[2]) - 4;
    if (count < 0 || first < static_cast<int64_t>(sizeof head) || first % 4 || end < first ||
        end > length)
        return error_from_format(0, "Sprite file damaged: its header does not fit the file");
    int64_t offset = first;
    for (int i = 0; i < count; i++) {
        SpriteHeader s;
        if (end - offset < static_cast<int64_t>(sizeof s))
            return damaged(i, "runs past the end of the file");
        // Copied out: the file need not lie on a word boundary.
        memcpy(&s, data + offset, sizeof s);
        ErrorBlock *e = check_sprite(&s, i, end - offset);
        if (e)
            return e;
        offset += s.next;
    }
    *used = static_cast<long>(offset - first);
    return nullptr;
}

ErrorBlock *sprite_area_append(SpriteArea **anchor, const void *file, long length)
{
    long used;
    ErrorBlock *e = sprite_file_check(file, length, &used);
    if (e)
        return e;
    SpriteArea *area = *anchor;
    if (area->size - area->free < length) {
        long size = area->free + length + 256;
        e = mem_block_resize(anchor, size);
        if (e)
            return e;
        area = *anchor;
        area->size = size;
    }
    const char *data = static_cast<const char *>(file);
    int32_t head[2];
    memcpy(head, data, sizeof head);
    memcpy(reinterpret_cast<char *>(area) + area->free, data + head[1] - 4, used);
    area->count += head[0];
    area->free += used;
    return nullptr;
}

SpriteHeader *sprite_find(SpriteArea *area, const char *name)
{
    if (!area)
        return nullptr;
    char *base = reinterpret_cast<char *>(area);
    int32_t end = area->free & ~3;
    for (int32_t offset = area->first & ~3; offset < end;) {
        SpriteHeader *s = reinterpret_cast<SpriteHeader *>(base + offset);
        if (strings_compare_ci_n(s->name, name, 12) == 0)
            return s;
        // A size below the header would walk in place for ever.
        if (s->next < static_cast<int32_t>(sizeof *s))
            return nullptr;
        offset += s->next & ~3;
    }
    return nullptr;
}

bool sprite_new_format(const SpriteHeader *sprite)
{
    return sprite_type(sprite) != 0;
}

bool sprite_mode_info(const SpriteHeader *sprite, int *x_resolution, int *y_resolution,
                      int *bits_per_pixel)
{
    uint32_t mode = static_cast<uint32_t>(sprite->mode);
    int x = 0, y = 0, bpp = 0;
    if (!sprite_new_format(sprite)) {
        const ModeRow &row = mode_row(mode & 127);
        x = 180 / row.across;
        y = 180 / row.down;
        bpp = 1 << row.log2_bpp;
    } else if (type_bpp[sprite_type(sprite)]) {
        x = (mode >> 1) & 0x1FFF;
        y = (mode >> 14) & 0x1FFF;
        bpp = type_bpp[sprite_type(sprite)];
    }
    if (x_resolution)
        *x_resolution = x;
    if (y_resolution)
        *y_resolution = y;
    if (bits_per_pixel)
        *bits_per_pixel = bpp;
    return bpp != 0;
}

void sprite_size(const SpriteHeader *sprite, int *width, int *height, int *bits_per_pixel)
{
    int bpp;
    sprite_mode_info(sprite, nullptr, nullptr, &bpp);
    if (width)
        *width = bpp ? ((sprite->width + 1) * 32 - sprite->first_bit - (31 - sprite->last_bit)) / bpp : 0;
    if (height)
        *height = sprite->height + 1;
    if (bits_per_pixel)
        *bits_per_pixel = bpp;
}
