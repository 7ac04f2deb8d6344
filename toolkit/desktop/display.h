// The display's characteristics and the conversion between OS units (1/180 inch, y upwards
// from the bottom edge of the screen) and pixels. The information is read before the first
// window is made and again whenever the display changes.
#ifndef TF_TOOLKIT_DESKTOP_DISPLAY_H
#define TF_TOOLKIT_DESKTOP_DISPLAY_H

#include <cstdint>

#include "toolkit/base/error.h"

struct DisplayInfo {
    int dpi_x, dpi_y;
    int screen_width, screen_height;        // pixels
    int screen_width_os, screen_height_os;  // OS units
    int depth;                              // bits per pixel; 15 counts as 16, 24 as 32
    bool palette_device;                    // RASTERCAPS has RC_PALETTE
    int palette_size;                       // SIZEPALETTE
    int colour_count;                       // NUMCOLORS
    int cascade_x, cascade_y;               // scroll bar sizes in OS units (40 before reading)
};

// Reads the display from an information context for "DISPLAY", then refreshes the palettes
// (palette.h). Before the first call the display counts as 96 dpi, 1024 by 768, 32 bits.
[[nodiscard]] ErrorBlock *display_read_info(void);
const DisplayInfo *display_info(void);
// Depth 8 or less: the desktop colours go through palettes and the nearest map.
bool display_low_colour(void);

// Conversions, rounded to nearest.
int display_x_from_pixels(int pixels);
int display_x_to_pixels(int units);
int display_y_from_pixels(int pixels);  // distances
int display_y_to_pixels(int units);
int display_y_from_screen(int row);     // screen positions, y flipped
int display_y_to_screen(int y);

#endif
