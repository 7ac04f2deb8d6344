// Pixel conversion for sprite plotting: a sprite's colour table (its palette, cut or completed
// to its depth, or the default one), grey levels, and rows turned from the sprite layout
// (top row first, pixels from the least significant bit) into bottom-up bitmap rows.
// Pure code: no system calls; plot.cpp hands the results to the graphics system.
#ifndef TF_TOOLKIT_BASE_PIXELS_H
#define TF_TOOLKIT_BASE_PIXELS_H

#include <cstdint>
#include "toolkit/base/sprite.h"

// The sixteen desktop colours as 0xBBGGRR00 words.
extern const uint32_t desktop_colours[16];
// The 256 colours of the default 8 bits-per-pixel palette, built from its sixteen tints, as
// 0xBBGGRR00 words.
void pixels_default_256(uint32_t words[256]);

// How one sprite becomes bitmaps. Colours are 0x00RRGGBB (a bitmap colour table's order).
struct SpritePlan {
    int bpp;               // of the sprite
    int width, height;     // in pixels; the first bit of each row is taken as 0
    int source_stride;     // bytes per image row
    int mask_stride;       // bytes per mask row
    bool new_format;
    bool masked;           // the mask is there and used
    bool greyed;
    bool direct;           // 24-bit image made pixel by pixel (no colour table)
    int depth;             // of the image bitmap
    int row_bytes;         // of an image bitmap row
    int mask_depth;        // of the mask bitmap
    int mask_row_bytes;
    int colours;           // entries of table; 0 for bitmaps without one
    int transparent;       // the index that transparent pixels take
    uint32_t table[256];
};

// Bytes of a bitmap row of that depth and width, padded to a 32-bit boundary.
int pixels_row_bytes(int depth, int width);
// The grey level, in red, green and blue alike, that greyed plotting shows for a colour.
uint32_t pixels_grey(uint32_t rgb);
// The sprite's colour table for depths up to 8; returns the entry count (0 for deeper ones).
int pixels_colour_table(const SpriteHeader *sprite, uint32_t *table);
// Works out the plan; false for a sprite whose type is not supported.
bool pixels_plan(const SpriteHeader *sprite, bool greyed, SpritePlan *plan);
// Fills an image bitmap of plan->height rows of plan->row_bytes, transparent pixels holding
// the transparent index (or black, white when greyed, in a 24-bit image).
void pixels_convert_image(const SpriteHeader *sprite, const SpritePlan *plan, uint8_t *bits);
// The mask bitmap's colour table (transparent white and opaque black, the other way round
// when greyed) and its rows; the table's entry count is returned.
int pixels_mask_table(const SpritePlan *plan, uint32_t *table);
void pixels_convert_mask(const SpriteHeader *sprite, const SpritePlan *plan, uint8_t *bits);

#endif
