// Windows made from numbered templates: the window classes "Task" and "abx", the record that
// every "Task" window carries and the list of those records, and the operations that create,
// open, read the state of, bring forward and delete windows. Geometry is in OS units.
#ifndef TF_TOOLKIT_DESKTOP_WINDOW_H
#define TF_TOOLKIT_DESKTOP_WINDOW_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

// The per-window record, kept in the window's GWL_USERDATA slot from WM_CREATE until the
// window is destroyed, by whatever path.
struct WindowRecord {
    uint32_t flags;
    HWND window;
    HWND parent;
    WindowRecord *next, *previous;
};
const uint32_t WINDOW_OPENING = 0x80;  // set while window_open_state moves the window

// Where a window lies in the stack, as window_get_state reports it (the window directly
// above, or WINDOW_TOP) and window_open_state obeys it (these values or a window handle).
enum : intptr_t {
    WINDOW_TOP = -1,
    WINDOW_BOTTOM = -2,
    WINDOW_KEEP_PLACE = -3,
    WINDOW_TOPMOST = -4,
    WINDOW_NOT_TOPMOST = -5,
    WINDOW_HIDE = -6,
};

// State flags.
const uint32_t WINDOW_STATE_VALID = 0x80000000;
const uint32_t WINDOW_STATE_SHOWN = 1u << 16;
const uint32_t WINDOW_STATE_MAXIMISED = 1u << 18;
const uint32_t WINDOW_STATE_OPENING = 1u << 21;
const uint32_t WINDOW_STATE_MINIMISED = 1u << 22;

// The client area on the screen in OS units: (x0, y0) bottom left, (x1, y1) top right.
struct WindowState {
    HWND window;
    int32_t x0, y0, x1, y1;
    int32_t scroll_x, scroll_y;  // always 0: no window of this system scrolls
    intptr_t behind;
    uint32_t flags;
};

// Registers "Task" (the window procedure of taskwin.h, dialog extra words, the task's icon)
// and "abx" (the icon control).
[[nodiscard]] ErrorBlock *window_classes_register(void);

// Creation from a template; the handle is stored only on success. The parent becomes the
// window's owner. A title is expanded from its tokens.
[[nodiscard]] ErrorBlock *window_create(int32_t number, HWND *window_out);
[[nodiscard]] ErrorBlock *window_create_child(int32_t number, HWND *window_out, HWND parent);
[[nodiscard]] ErrorBlock *window_create_titled(int32_t number, const char *title, HWND *window_out);
[[nodiscard]] ErrorBlock *window_create_child_titled(int32_t number, const char *title,
                                                     HWND *window_out, HWND parent);
void window_set_title(HWND window, const char *text);

// The record of a "Task" window, or null.
WindowRecord *window_record(HWND window);
// WM_CREATE and WM_NCDESTROY of the task window procedure.
void window_record_create(HWND window);
void window_record_destroy(HWND window);
// Walking the window list while handlers may delete windows: a registered cursor that
// points at a record being unlinked moves on to the record's successor. At most 16 cursors
// are registered at a time; registering returns false when all slots are taken.
WindowRecord *window_list_first(void);
bool window_list_cursor_register(WindowRecord **cursor);
void window_list_cursor_unregister(WindowRecord **cursor);

[[nodiscard]] ErrorBlock *window_get_state(HWND window, WindowState *state);
[[nodiscard]] ErrorBlock *window_open_state(const WindowState *state);
[[nodiscard]] ErrorBlock *window_open_centred(HWND window, int cascade);
// Reads the state, puts the window on top and, when a function is given and that worked,
// calls it with the window, the value and the state.
[[nodiscard]] ErrorBlock *window_to_front(HWND window, intptr_t value,
                                          ErrorBlock *(*function)(HWND window, intptr_t value,
                                                    WindowState *state));
// Closes and destroys the window; always clears *window. Null: nothing.
[[nodiscard]] ErrorBlock *window_delete(HWND *window);

// The process that owns the window, or with icon >= 0 that icon of the window.
[[nodiscard]] ErrorBlock *window_get_task(HWND window, int icon, DWORD *process_id);
// The default answer to WM_NCHITTEST at the screen point (x, y) in pixels.
void window_hit_test(HWND window, int x, int y, LRESULT *result);

#endif
