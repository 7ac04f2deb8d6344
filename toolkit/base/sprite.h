// Sprite files and sprite areas: the pictures of the toolkit's icons in the sprite format
// (rows from the top, pixels from the least significant bit, optional palette and mask).
// Checking and appending a file, finding a sprite, its mode and size; the task sprite area and
// the loading of the program's resource are toolkit/services/sprite_task.h.
#ifndef TF_TOOLKIT_BASE_SPRITE_H
#define TF_TOOLKIT_BASE_SPRITE_H

#include <cstdint>
#include "toolkit/base/error.h"

// A sprite area's header; the sprites follow it. Offsets count from the area's start.
struct SpriteArea {
    int32_t size;
    int32_t count;
    int32_t first;
    int32_t free;
};

// A sprite's header; palette, image and mask follow at the offsets it gives.
struct SpriteHeader {
    int32_t next;
    char name[12];
    int32_t width;      // in words, minus 1
    int32_t height;     // in rows, minus 1
    int32_t first_bit;
    int32_t last_bit;
    int32_t image;
    int32_t mask;
    int32_t mode;
};
static_assert(sizeof(SpriteHeader) == 44, "the sprite header is binary");

// Bit 31 of the mode word: the sprite's mask is not used for plotting.
const uint32_t SPRITE_MODE_NO_MASK = 0x80000000u;

// Checks a sprite file (an area without its size word) against its own length: counts,
// offsets, sizes, bit fields and mode words. Sets *used to the bytes its sprites occupy.
[[nodiscard]] ErrorBlock *sprite_file_check(const void *file, long length, long *used);
// Appends every sprite of a checked file to the area held by the anchor, growing it first
// when it has too little room. A malformed file is refused whole; the area stays as it was.
[[nodiscard]] ErrorBlock *sprite_area_append(SpriteArea **anchor, const void *file, long length);
// The first sprite whose name equals name over at most 12 characters, any case; or null.
SpriteHeader *sprite_find(SpriteArea *area, const char *name);
// Resolutions in dots per inch and bits per pixel from the mode word; each output optional.
// False for a sprite type that is not supported (its outputs are then 0).
bool sprite_mode_info(const SpriteHeader *sprite, int *x_resolution, int *y_resolution,
                      int *bits_per_pixel);
// Width and height in pixels and bits per pixel; each output optional.
void sprite_size(const SpriteHeader *sprite, int *width, int *height, int *bits_per_pixel);
// Whether the mode word is of the new format (a sprite type other than 0).
bool sprite_new_format(const SpriteHeader *sprite);

#endif
