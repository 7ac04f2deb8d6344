// Desktop colours, colour words and the palettes of low-colour displays. The palettes are
// made when the display is read and deleted at close-down; palette messages only refresh
// the system colours and the nearest map.
#include "toolkit/desktop/palette.h"

#include <cstring>

#include "toolkit/desktop/display.h"
#include "toolkit/base/pixels.h"
#include "toolkit/services/syscalls.h"

namespace {

// Turns colour words into colours and filled rectangles, using the nearest colour the display has
// when it shows few. palette_refresh_all sets up the shared state: it resets the desktop colours,
// drops the old palettes, reads the system colours and, on a palette device, builds both palettes
// from them. The window messages later reread the colours and the nearest map but keep the
// palettes. A system_count of 0 means no colours have been read, and filling then uses the plain
// desktop colours.
struct DesktopColours {
    uint32_t colour[16];
};

// Wrapping the array in a struct lets the defaults be returned and assigned whole.
DesktopColours default_desktop(void)
{
    DesktopColours colours;
    memcpy(colours.colour, desktop_colours, sizeof colours.colour);
    return colours;
}

// GetSysColor indexes of the colour word types 18 to 45.
const int system_colour_index[28] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    26, 27, 28,
};

DesktopColours desktop_now = default_desktop();
// Resets overwrite desktop_now in place, so this pointer and the one from palette_desktop stay
// valid.
uint32_t *const desktop = desktop_now.colour;
uint32_t system_colours[256];
int system_count;
// For each desktop colour, an index into system_colours; on a palette device it is also the
// hardware palette slot.
int nearest[16];
HPALETTE index_palette;
HPALETTE display_palette;

// Red 0x12, green 0x34, blue 0x56 give 0x56341200. The low byte, the type in a colour word, stays
// 0.
uint32_t word_from_colorref(COLORREF c)
{
    return (GetRValue(c) << 8) | (GetGValue(c) << 16) | (static_cast<uint32_t>(GetBValue(c)) << 24);
}

COLORREF colorref_from_word(uint32_t word)
{
    return word >> 8;
}

int CALLBACK add_pen(void *object, LPARAM)
{
    // Returning 0 ends the enumeration before the array overflows.
    if (system_count >= 256)
        return 0;
    system_colours[system_count++] = word_from_colorref(static_cast<LOGPEN *>(object)->lopnColor);
    return 1;
}

// Reads the colours the display has and maps the desktop colours onto them. Only the
// entries actually read are used.
void read_system_colours(HDC dc)
{
    const DisplayInfo *d = display_info();
    system_count = 0;
    if (d->palette_device) {
        PALETTEENTRY entries[256];
        int wanted = d->palette_size < 256 ? d->palette_size : 256;
        int got = wanted > 0 ? static_cast<int>(GetSystemPaletteEntries(dc, 0, wanted, entries)) : 0;
        for (int i = 0; i < got && i < wanted; i++)
            system_colours[system_count++] = word_from_colorref(
                RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue));
    } else {
        EnumObjects(dc, OBJ_PEN, reinterpret_cast<GOBJENUMPROC>(add_pen), 0);
    }
    // With nothing read, palette_nearest would give -1; 0 keeps the map a valid index.
    for (int i = 0; i < 16; i++)
        nearest[i] = system_count ? palette_nearest(system_colours, system_count, desktop[i]) : 0;
}

void read_system_colours_now(void)
{
    HDC dc = GetDC(nullptr);
    // Without a screen context the colours read last stay in use.
    if (!dc)
        return;
    read_system_colours(dc);
    ReleaseDC(nullptr, dc);
}

// count must be 1 to 256, the room that space has. The caller owns the palette, which is null on
// failure.
HPALETTE make_palette(const PALETTEENTRY *entries, int count)
{
    // LOGPALETTE holds one entry; the rest follow it.
    char space[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)];
    LOGPALETTE *p = reinterpret_cast<LOGPALETTE *>(space);
    p->palVersion = 0x300;
    p->palNumEntries = static_cast<WORD>(count);
    memcpy(p->palPalEntry, entries, count * sizeof(PALETTEENTRY));
    return CreatePalette(p);
}

PALETTEENTRY entry_from_word(uint32_t word, BYTE flags)
{
    return {static_cast<BYTE>(word >> 8), static_cast<BYTE>(word >> 16),
            static_cast<BYTE>(word >> 24), flags};
}

// Reads system_colours, so read_system_colours must run first. The old palettes must already be
// released, since the handles are overwritten.
void make_palettes(void)
{
    const DisplayInfo *d = display_info();
    int size = d->palette_size < 256 ? d->palette_size : 256;
    if (size <= 0)
        return;
    PALETTEENTRY entries[256];
    // PC_EXPLICIT makes entry i stand for hardware slot i, so PALETTEINDEX(n) reaches slot n
    // whatever colour it holds.
    for (int i = 0; i < size; i++)
        entries[i] = {static_cast<BYTE>(i), 0, 0, PC_EXPLICIT};
    index_palette = make_palette(entries, size);

    int count = 0;
    if (size >= 256 && system_count >= 256) {
        uint32_t left[256];
        pixels_default_256(left);
        int remaining = 256;
        // The default colours nearest to the 20 static system colours give way to them.
        for (int k = 0; k < 20; k++) {
            // The static colours sit at both ends: k 0 to 9 gives 0 to 9, and k 10 to 19 gives 255
            // down to 246.
            int position = k < 10 ? k : 255 - (k - 10);
            int n = palette_nearest(left, remaining, system_colours[position]);
            // The last colour fills the gap, so the list stays dense and shrinks from 256 to 236.
            // With ten static colours at each end the palette has 256 entries again.
            left[n] = left[--remaining];
        }
        for (int i = 0; i < 10; i++)
            entries[count++] = entry_from_word(system_colours[i], 0);
        // PC_NOCOLLAPSE asks for an unused slot instead of a match with a colour already in the
        // system palette.
        for (int i = 0; i < remaining; i++)
            entries[count++] = entry_from_word(left[i], PC_NOCOLLAPSE);
        for (int i = 246; i < 256; i++)
            entries[count++] = entry_from_word(system_colours[i], 0);
    } else {
        // A small palette gets the first sixteen system colours, or as many as there are.
        for (; count < 16 && count < system_count; count++)
            entries[count] = entry_from_word(system_colours[count], 0);
    }
    if (count)
        display_palette = make_palette(entries, count);
}

}  // namespace

const uint32_t *palette_desktop(void)
{
    return desktop;
}

int palette_nearest(const uint32_t *list, int count, uint32_t colour)
{
    int best = -1;
    long long best_distance = 0;
    for (int i = 0; i < count; i++) {
        long long dr = static_cast<int>((list[i] >> 8) & 0xFF) - static_cast<int>((colour >> 8) & 0xFF);
        long long dg = static_cast<int>((list[i] >> 16) & 0xFF) - static_cast<int>((colour >> 16) & 0xFF);
        long long db = static_cast<int>(list[i] >> 24) - static_cast<int>(colour >> 24);
        // Green weighs most: a difference of 10 costs 1000 in green, 300 in red and 100 in blue.
        // The strict comparison below keeps the earlier entry on a tie.
        long long distance = 3 * dr * dr + 10 * dg * dg + db * db;
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void palette_refresh_all(HDC dc)
{
    desktop_now = default_desktop();
    // Done before the early return, so a display that now has more colours keeps no palettes or
    // count from before.
    palette_release_all();
    system_count = 0;
    if (!display_low_colour())
        return;
    read_system_colours(dc);
    if (display_info()->palette_device)
        make_palettes();
}

void palette_release_all(void)
{
    if (index_palette)
        DeleteObject(index_palette);
    if (display_palette)
        DeleteObject(display_palette);
    // Null handles make a second release harmless and tell the other functions that there is no
    // palette.
    index_palette = display_palette = nullptr;
}

int palette_system_count(void)
{
    return system_count;
}

void palette_select_index(HDC dc)
{
    if (display_low_colour() && display_info()->palette_device && index_palette)
        SelectPalette(dc, index_palette, TRUE);
}

void palette_query_new(HWND window, LRESULT *result)
{
    *result = 0;
    if (!display_low_colour())
        return;
    HDC dc = GetDC(window);
    if (!dc)
        return;
    if (display_palette) {
        SelectPalette(dc, display_palette, FALSE);
        (void)xRealizePalette(dc, nullptr);  // painting goes on with the colours there are
    }
    // Read after realising, which may have changed the system palette that the nearest map must
    // match.
    read_system_colours(dc);
    ReleaseDC(window, dc);
    *result = 1;
}

void palette_changed(HWND window, HWND changing_window)
{
    // For its own change, palette_query_new has already read the colours.
    if (!display_low_colour() || window == changing_window)
        return;
    read_system_colours_now();
    desktop_now = default_desktop();
}

void palette_syscolour_changed(HWND window)
{
    if (display_low_colour())
        read_system_colours_now();
}

COLORREF palette_colour_word_to_rgb(uint32_t word)
{
    uint32_t type = word & 0xFF;
    if (type == COLOUR_RGB)
        return colorref_from_word(word);
    if (type >= COLOUR_DESKTOP && type < COLOUR_DESKTOP + 16)
        return colorref_from_word(desktop[type - COLOUR_DESKTOP]);
    // Type 43 gives 43 - 18 = 25, and entry 25 of the table is GetSysColor index 26, because 25 is
    // left out.
    if (type >= COLOUR_SYSTEM && type < COLOUR_SYSTEM + 28)
        return GetSysColor(system_colour_index[type - COLOUR_SYSTEM]);
    return COLOUR_UNCHANGED;
}

bool palette_colour_word_fill(HDC dc, const RECT *rectangle, uint32_t word)
{
    uint32_t type = word & 0xFF;
    if (type == COLOUR_TRANSPARENT)
        return true;
    if (type >= COLOUR_SYSTEM && type < COLOUR_SYSTEM + 28) {
        // The system owns this brush, so this branch returns without reaching DeleteObject.
        FillRect(dc, rectangle, GetSysColorBrush(system_colour_index[type - COLOUR_SYSTEM]));
        return true;
    }
    COLORREF colour;
    if (type == COLOUR_RGB) {
        colour = colorref_from_word(word);
    } else if (type >= COLOUR_DESKTOP && type < COLOUR_DESKTOP + 16) {
        int n = type - COLOUR_DESKTOP;
        if (!display_low_colour() || !system_count) {
            colour = colorref_from_word(desktop[n]);
        } else if (display_info()->palette_device && index_palette) {
            // A PALETTEINDEX colour is looked up in the palette selected into dc, so the selection
            // must come before the fill.
            palette_select_index(dc);
            colour = PALETTEINDEX(nearest[n]);
        } else {
            // A colour the display really has keeps the brush from being dithered.
            colour = colorref_from_word(system_colours[nearest[n]]);
        }
    } else {
        return false;
    }
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return false;
    FillRect(dc, rectangle, brush);
    DeleteObject(brush);
    return true;
}
