// Fixture sprites written by the tests themselves, byte by byte from the file format, so the
// code under test never makes its own inputs. Pure code, shared by the native and Wine tests.
#ifndef TF_TESTS_SPRITE_WRITER_H
#define TF_TESTS_SPRITE_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace spritefix {

struct Picture {
    std::string name;
    int bpp = 4;
    bool new_format = false;   // a sprite type (90 dots per inch) instead of a screen mode
    // Rows from the top: palette indexes up to 8 bpp, 0x7FFF-style words (red in the low
    // bits) at 16 bpp, 0x00BBGGRR at 32 bpp.
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<std::vector<bool>> mask;   // empty: no mask; true where the pixel is shown
    std::vector<uint32_t> palette;         // 0xBBGGRR00 words; empty: no palette
    bool mask_off = false;                 // mode bit 31: the mask is not used
};

std::string sprite_bytes(const Picture &picture);
// A sprite file: count, first sprite (16) and free words, then the sprites.
std::string sprite_file(const std::vector<Picture> &pictures);
// A picture of one index everywhere.
Picture filled(const std::string &name, int bpp, int width, int height, uint32_t value);

// The grey level greyed plotting shows for a colour (0x00RRGGBB), and a 5-bit field widened
// to 8 bits as the graphics system does.
uint32_t grey(uint32_t rgb);
uint32_t expand5(uint32_t v);
// The colour (0x00RRGGBB) that a pixel value of the picture stands for.
uint32_t picture_colour(const Picture &p, uint32_t value);
// A width by height picture with a varied pattern of values, a palette whose entry 1 is black
// and entry 2 white (from 2 bpp), and, when asked, a mask hiding every third diagonal.
Picture pattern(int bpp, bool new_format, bool masked, int width, int height);

}  // namespace spritefix

#endif
