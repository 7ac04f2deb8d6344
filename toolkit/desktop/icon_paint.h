// Painting of "abx" icons: the validation string read from left to right against the icon's
// state word draws texts, sprites, icon resources, borders and the focus rectangle; a
// shorter pass paints the background.
#ifndef TF_TOOLKIT_DESKTOP_ICON_PAINT_H
#define TF_TOOLKIT_DESKTOP_ICON_PAINT_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/sprite.h"

// The painting pass over the control's own validation string (its first 255 characters).
int icon_paint_text(HWND control, HDC dc, HFONT font, const RECT *rectangle, uint32_t state,
                    SpriteArea *area);
int icon_paint_draw(const char *string, HDC dc, HFONT font, const RECT *rectangle, uint32_t state,
              SpriteArea *area);
// The background pass: 1 when an "F" painted (or was told to leave) the background.
int icon_paint_background(HWND control, HDC dc);
int icon_paint_draw_background(const char *string, HDC dc, const RECT *rectangle, uint32_t state);

#endif
