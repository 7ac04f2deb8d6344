// Display information and unit conversion. Conversions use MulDiv, which rounds to nearest.
#include "toolkit/desktop/display.h"

#include <windows.h>

#include "toolkit/desktop/palette.h"
#include "toolkit/services/syscalls.h"

namespace {

// The values agree with one another at 96 dpi: 1024 pixels * 180 / 96 = 1920 units, and 768 give
// 1440. A colour count of -1 is what NUMCOLORS reports above 8 bits.
DisplayInfo info = {96, 96, 1024, 768, 1920, 1440, 32, false, 0, -1, 40, 40};

}  // namespace

// The pointer stays valid, and a later display_read_info changes the values behind it.
const DisplayInfo *display_info(void)
{
    return &info;
}

bool display_low_colour(void)
{
    return info.depth <= 8;
}

int display_x_from_pixels(int pixels)
{
    return MulDiv(pixels, 180, info.dpi_x);
}

int display_x_to_pixels(int units)
{
    return MulDiv(units, info.dpi_x, 180);
}

int display_y_from_pixels(int pixels)
{
    return MulDiv(pixels, 180, info.dpi_y);
}

int display_y_to_pixels(int units)
{
    return MulDiv(units, info.dpi_y, 180);
}

// Row 0, the top edge, gives the full height (1440 with the defaults), and row 768 gives 0.
int display_y_from_screen(int row)
{
    return MulDiv(info.screen_height - row, 180, info.dpi_y);
}

int display_y_to_screen(int y)
{
    return info.screen_height - MulDiv(y, info.dpi_y, 180);
}

ErrorBlock *display_read_info(void)
{
    HDC dc;
    // On failure the previous values all stay in force.
    if (ErrorBlock *e = xCreateIC("DISPLAY", &dc))
        return e;
    info.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    info.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    // A driver that reports no resolution would make every conversion divide by zero.
    if (info.dpi_x <= 0)
        info.dpi_x = 96;
    if (info.dpi_y <= 0)
        info.dpi_y = 96;
    // The bits of a pixel may be spread over planes: 4 planes of 1 bit give depth 4.
    int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    info.depth = depth == 15 ? 16 : depth == 24 ? 32 : depth;
    info.palette_device = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
    info.palette_size = GetDeviceCaps(dc, SIZEPALETTE);
    info.colour_count = GetDeviceCaps(dc, NUMCOLORS);
    info.screen_width = GetSystemMetrics(SM_CXSCREEN);
    info.screen_height = GetSystemMetrics(SM_CYSCREEN);
    // The conversions divide by the dpi stored above, so they must come after it has been read and
    // checked.
    info.screen_width_os = display_x_from_pixels(info.screen_width);
    info.screen_height_os = display_y_from_pixels(info.screen_height);
    info.cascade_x = display_y_from_pixels(GetSystemMetrics(SM_CYHSCROLL));
    info.cascade_y = display_x_from_pixels(GetSystemMetrics(SM_CXVSCROLL));
    palette_refresh_all(dc);
    DeleteDC(dc);
    return nullptr;
}
