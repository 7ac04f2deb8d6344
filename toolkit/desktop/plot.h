// Sprite plotting: one sprite drawn pixel for pixel at a position of a device context, its
// mask as transparency, optionally greyed for a disabled icon.
#ifndef TF_TOOLKIT_DESKTOP_PLOT_H
#define TF_TOOLKIT_DESKTOP_PLOT_H

#include <windows.h>

#include "toolkit/base/error.h"
#include "toolkit/base/sprite.h"

// Plots the sprite with its top left corner at (x, y) in device pixels. Both bitmaps of a
// masked plot are made before anything is drawn, so a failure leaves the target untouched.
[[nodiscard]] ErrorBlock *plot_sprite(const SpriteHeader *sprite, HDC dc, int x, int y,
                                      bool greyed);

#endif
