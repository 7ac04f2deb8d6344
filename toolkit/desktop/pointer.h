// Mouse and keyboard input in the toolkit's terms: pointer blocks with positions in OS units
// and button codes (select, adjust, double clicks, drags), key codes that carry the modifier
// keys in their high bits, pointer shapes, and the release of the pointer when windows go.
#ifndef TF_TOOLKIT_DESKTOP_POINTER_H
#define TF_TOOLKIT_DESKTOP_POINTER_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

// The horizontal wheel of newer systems; older ones never send it.
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif

struct PointerBlock {
    int32_t x, y;     // screen position in OS units, y upwards from the bottom edge
    int32_t buttons;  // POINTER_* below
    void *window;     // POINTER_NO_WINDOW when over no window
    int32_t icon;     // the control's identifier, or -1
};

enum {
    POINTER_SELECT = 4,
    POINTER_ADJUST = 1,
    POINTER_SELECT_DOUBLE = 1024,
    POINTER_ADJUST_DOUBLE = 256,
    POINTER_SELECT_DRAG = 64,
    POINTER_ADJUST_DRAG = 16,
};
inline void *const POINTER_NO_WINDOW = reinterpret_cast<void *>(intptr_t(-1));

// Key codes: a character (its Unicode code point, up to 0x10FFFF) or, with KEY_VIRTUAL, a
// virtual-key code and modifiers.
const int32_t KEY_VIRTUAL = 0x4000000;
const int32_t KEY_SHIFT = 0x1000000;
const int32_t KEY_CTRL = 0x2000000;
const int32_t KEY_ALT = 0x8000000;
const int32_t KEY_WINDOWS = 0x10000000;
const int32_t KEY_CLAIMED = -1;

// Pointer shapes for pointer_set_shape.
enum {
    POINTER_SHAPE_UNCHANGED = -2,
    POINTER_SHAPE_HIDDEN = -1,
    POINTER_SHAPE_ARROW = 0,
    POINTER_SHAPE_MODULE_RESOURCE = 1,  // names[0] from the module named by name
    POINTER_SHAPE_WAIT = 15,
    POINTER_SHAPE_RESOURCE = 16,        // the program's cursor resource names[0] or name
};

[[nodiscard]] ErrorBlock *pointer_get_info(PointerBlock *pointer);
// A shape whose cursor cannot be loaded falls back to the arrow; other indexes do nothing.
void pointer_set_shape(int index, const char *const *names, const char *name);
void pointer_release_window(HWND window);
void pointer_release_and_notify_closed(HWND window);
void pointer_release_and_notify_deleted(HWND window);

// The key code of a key-down message, modifiers read from the current key state.
int32_t pointer_key_code_from_key_down(WPARAM virtual_key);
// Offers a key code to the key handlers of a task window with the icon that has the caret;
// true when a handler claimed it.
bool pointer_key_offer(HWND task_window, int32_t key);

// Translations for the task window procedure; each returns true when the message was
// handled and then sets *result.
bool pointer_on_mouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
bool pointer_on_set_cursor(HWND window, LPARAM lparam);
bool pointer_on_capture_changed(HWND window);
bool pointer_on_wheel(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
bool pointer_key_on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif
