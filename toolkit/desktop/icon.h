// Icons: the controls of toolkit windows, named by window and icon number (the control's
// identifier; -1 the window itself). Their texts, the input focus and the caret.
#ifndef TF_TOOLKIT_DESKTOP_ICON_H
#define TF_TOOLKIT_DESKTOP_ICON_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

// Where the input focus is.
struct CaretBlock {
    HWND window;  // the toolkit window, or (HWND)-1
    int32_t icon; // -1 for the window itself
    int32_t x_offset, y_offset, height;
    int32_t index, selection_end;  // -1 without a selection
};

// The icon's text, at most size - 1 characters and a terminator; never fails.
void icon_get_text(HWND window, int icon, char *buffer, int size);
// The same into one shared 1024-byte buffer that every call overwrites.
void icon_get_text_shared(HWND window, int icon, const char **text_out);
void icon_set_text(HWND window, int icon, const char *text);
// Formats printf-style into 1024 bytes, expands its {TOKEN} references and sets the text.
void icon_set_text_format(HWND window, int icon, const char *format, ...);
[[nodiscard]] ErrorBlock *icon_focus_window(HWND window);
// Focuses the icon and, in an edit field or combo box, puts the caret at index.
[[nodiscard]] ErrorBlock *icon_set_caret(HWND window, int icon, int x, int y, int height, int index);
[[nodiscard]] ErrorBlock *icon_place_caret_at_end(HWND window, int icon);
void icon_get_caret(CaretBlock *caret);

#endif
