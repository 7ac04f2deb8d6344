// Colours: the sixteen desktop colours, colour words (a 32-bit colour whose low byte gives
// its kind), and on displays of 256 colours or fewer the toolkit's two logical palettes and
// the map from each desktop colour to the nearest colour the display really has.
#ifndef TF_TOOLKIT_DESKTOP_PALETTE_H
#define TF_TOOLKIT_DESKTOP_PALETTE_H

#include <windows.h>

#include <cstdint>

// Colours are 0xBBGGRR00 words, as in sprite palettes.
const uint32_t *palette_desktop(void);  // the sixteen desktop colours now in use
// The index of the colour nearest to colour in the list (ties: the lowest index); -1 for an
// empty list.
int palette_nearest(const uint32_t *list, int count, uint32_t colour);

// Called by display_read_info with its information context: copies the default desktop
// colours, remakes the palettes and, on a low-colour display, reads the system colours.
void palette_refresh_all(HDC dc);
void palette_release_all(void);
// How many system colours were read last (none on a display of more than 8 bits).
int palette_system_count(void);

// On a low-colour palette device, selects the index palette as a background palette.
void palette_select_index(HDC dc);
// Window messages: WM_QUERYNEWPALETTE (answer 1 when the display palette was realised),
// WM_PALETTECHANGED and WM_SYSCOLORCHANGE.
void palette_query_new(HWND window, LRESULT *result);
void palette_changed(HWND window, HWND changing_window);
void palette_syscolour_changed(HWND window);

// Colour words: 0 and 255 none, 1 the colour in the upper three bytes (0xBBGGRR01), 2 to 17
// desktop colours 0 to 15, 18 to 45 system colours; the other types count as none.
enum { COLOUR_NONE = 0, COLOUR_RGB = 1, COLOUR_DESKTOP = 2, COLOUR_SYSTEM = 18,
       COLOUR_TRANSPARENT = 255 };
const COLORREF COLOUR_UNCHANGED = 0xFFFFFFFF;  // palette_colour_word_to_rgb for no colour
COLORREF palette_colour_word_to_rgb(uint32_t word);
// Fills the rectangle; true when the word named a colour or 255 (transparent: nothing is
// drawn but the fill counts as done).
bool palette_colour_word_fill(HDC dc, const RECT *rectangle, uint32_t word);

#endif
