// Icons: the controls of toolkit windows, named by window and icon number.
#ifndef TF_TOOLKIT_WINDOWS_ICON_H
#define TF_TOOLKIT_WINDOWS_ICON_H

#include <windows.h>

#include <cstdint>

// Where the input focus is.
struct CaretBlock {
    HWND window;  // the toolkit window, or (HWND)-1
    int32_t icon; // -1 for the window itself
    int32_t x_offset, y_offset, height;
    int32_t index, selection_end;  // -1 without a selection
};

void caret_get(CaretBlock *caret);

#include "toolkit/core/error.h"

// Icon texts: at most size - 1 characters and a terminator; never fail.
ErrorBlock *icon_get_text(HWND window, int icon, char *buffer, int size);
ErrorBlock *icon_set_text(HWND window, int icon, const char *text);
// Formats printf-style into 1024 bytes, expands the tokens and sets the text.
ErrorBlock *icon_set_text_format(HWND window, int icon, const char *format, ...);
// Check boxes, radio buttons and icon controls.
ErrorBlock *icon_set_selected(HWND window, int icon, int selected);
ErrorBlock *window_set_focus(HWND window);
// Gives the icon the focus with the caret after its text.
ErrorBlock *caret_place_at_end(HWND window, int icon);

#endif
