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

#endif
