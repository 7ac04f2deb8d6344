// Pointer and key input of task windows. One pointer state serves the task: idle, or a
// button held since a press that the pointer captured.
#include "toolkit/desktop/pointer.h"

#include <windowsx.h>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/icon_control.h"
#include "toolkit/desktop/poll.h"
#include "toolkit/desktop/task.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/desktop/cursors.h"
#include "toolkit/desktop/display.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/desktop/window.h"

namespace {

bool button_held;
PointerBlock press;  // the last press
LONG press_x, press_y;  // where it was on the screen, in pixels

// Standard cursors by shape index; null marks the indexes served otherwise.
const char *const standard_cursors[] = {
    IDC_ARROW, nullptr, IDC_APPSTARTING, IDC_CROSS, IDC_HELP, IDC_IBEAM, IDC_ICON, IDC_NO,
    IDC_SIZE, IDC_SIZEALL, IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE, IDC_UPARROW,
    IDC_WAIT,
};

void block_at(PointerBlock *block, POINT screen, int32_t buttons, HWND window, int32_t icon)
{
    block->x = display_x_from_pixels(screen.x);
    block->y = display_y_from_screen(screen.y);
    block->buttons = buttons;
    block->window = window;
    block->icon = icon;
}

// The deepest child of window under a point given in screen pixels.
HWND child_under(HWND window, POINT screen)
{
    for (;;) {
        POINT p = screen;
        if (xScreenToClient(window, &p))
            return window;
        HWND child;
        xChildWindowFromPoint(window, p, &child);
        if (!child || child == window)
            return window;
        window = child;
    }
}

void press_event(HWND window, POINT p, int32_t buttons, bool hold)
{
    block_at(&press, p, buttons, window, -1);
    press_x = p.x;
    press_y = p.y;
    button_held = hold;
    if (hold)
        xSetCapture(window, nullptr);
    event_dispatch_pointer(EVENT_CLICK, window, &press);
}

void moved(HWND window, POINT p)
{
    if (!button_held) {
        PointerBlock moved;
        block_at(&moved, p, 0, window, -1);
        event_dispatch_pointer(EVENT_POINTER_MOVED, window, &moved);
        return;
    }
    // The system sends a move after a press (capturing sends one) without the pointer
    // going anywhere: only a real change of position starts a drag.
    if (p.x == press_x && p.y == press_y)
        return;
    button_held = false;
    (void)xReleaseCapture();  // the drag goes on whether the capture ends here or not
    PointerBlock drag = press;
    drag.buttons = press.buttons == POINTER_SELECT ? POINTER_SELECT_DRAG : POINTER_ADJUST_DRAG;
    event_dispatch_pointer(EVENT_CLICK, drag.window, &drag);
}

bool is_high_surrogate(WPARAM unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool is_low_surrogate(WPARAM unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// The high surrogate of a character whose low one has not come yet, or 0.
WPARAM pending_high;

// The character of a WM_CHAR as the loop read it, one UTF-16 unit a message; -1 while the
// second half of a pair is awaited, and for a half without its partner.
int32_t key_character_from_unit(WPARAM unit)
{
    WPARAM high = pending_high;
    pending_high = 0;
    if (is_high_surrogate(unit)) {
        pending_high = unit;
        return -1;
    }
    if (is_low_surrogate(unit))
        return high ? static_cast<int32_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00))
                    : -1;
    return static_cast<int32_t>(unit);
}

// A character given in the program's code page (a WM_CHAR sent to the window, or WM_IME_CHAR
// with a lead byte in the high byte), or -1 when the bytes are no whole character there.
int32_t key_character_from_code_page(WPARAM wparam)
{
    char bytes[2] = {static_cast<char>(wparam >> 8), static_cast<char>(wparam)};
    bool lead = (wparam >> 8) & 0xFF;
    wchar_t wide[2];
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, lead ? bytes : bytes + 1,
                                     lead ? 2 : 1, wide, 2);
    return length == 1 && !is_high_surrogate(wide[0]) && !is_low_surrogate(wide[0])
               ? static_cast<int32_t>(wide[0])
               : -1;
}

// A character of WM_UNICHAR (UTF-32), or -1 for a value that is no character.
int32_t key_character_from_utf32(WPARAM wparam)
{
    return wparam > 0x10FFFF || is_high_surrogate(wparam) || is_low_surrogate(wparam)
               ? -1
               : static_cast<int32_t>(wparam);
}

}  // namespace

ErrorBlock *pointer_get_info(PointerBlock *pointer)
{
    POINT p;
    if (ErrorBlock *e = xGetCursorPos(&p))
        return e;
    HWND under = WindowFromPoint(p);
    int32_t buttons = GetAsyncKeyState(VK_LBUTTON) < 0   ? POINTER_SELECT
                      : GetAsyncKeyState(VK_RBUTTON) < 0 ? POINTER_ADJUST
                                                         : 0;
    block_at(pointer, p, buttons, under ? under : static_cast<HWND>(POINTER_NO_WINDOW), -1);
    DWORD process;
    if (!under || window_get_task(under, -1, &process) || process != task_process_id())
        return nullptr;
    HWND owner = taskwin_owning_task(under);
    if (owner)
        pointer->window = owner;
    HWND reached = child_under(under, p);
    if (owner && reached != owner) {
        int id;
        xGetDlgCtrlID(reached, &id);
        pointer->icon = id;
    }
    return nullptr;
}

void pointer_set_shape(int index, const char *const *names, const char *name)
{
    if (index < POINTER_SHAPE_UNCHANGED || index > POINTER_SHAPE_RESOURCE
        || index == POINTER_SHAPE_UNCHANGED)
        return;
    if (index == POINTER_SHAPE_HIDDEN) {
        SetCursor(nullptr);
        return;
    }
    HCURSOR cursor = nullptr;
    if (index == POINTER_SHAPE_RESOURCE) {
        const char *resource = names ? names[0] : name;
        if (resource)
            cursor = LoadCursorA(GetModuleHandleA(nullptr), resource);
    } else if (index == POINTER_SHAPE_MODULE_RESOURCE) {
        HMODULE module = name ? GetModuleHandleA(name) : GetModuleHandleA(nullptr);
        if (module && names && names[0])
            cursor = LoadCursorA(module, names[0]);
    } else {
        cursor = LoadCursorA(nullptr, standard_cursors[index]);
    }
    // A missing cursor shows the arrow rather than hiding the pointer.
    SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

void pointer_release_window(HWND window)
{
    if (button_held && press.window == window) {
        button_held = false;
        (void)xReleaseCapture();  // a capture that cannot be released ends with the button
    }
    icon_control_release_window(window);
}

void pointer_release_and_notify_closed(HWND window)
{
    pointer_release_window(window);
    event_dispatch_window(EVENT_PARENT_CLOSED, window);
}

void pointer_release_and_notify_deleted(HWND window)
{
    pointer_release_window(window);
    event_dispatch_window(EVENT_PARENT_DELETED, window);
}

int32_t pointer_key_code_from_key_down(WPARAM virtual_key)
{
    int32_t key = KEY_VIRTUAL | static_cast<int32_t>(virtual_key & 0xFFFF);
    if (GetKeyState(VK_SHIFT) < 0)
        key |= KEY_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        key |= KEY_CTRL;
    if (GetKeyState(VK_MENU) < 0)
        key |= KEY_ALT;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0)
        key |= KEY_WINDOWS;
    return key;
}

bool pointer_key_offer(HWND task_window, int32_t key)
{
    CaretBlock caret;
    icon_get_caret(&caret);
    int icon = caret.window == task_window ? caret.icon : -1;
    return event_dispatch_key(task_window, icon, &key);
}

bool pointer_on_mouse(HWND window, UINT message, WPARAM, LPARAM lparam)
{
    POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    if (xClientToScreen(window, &p))
        return true;
    switch (message) {
    case WM_LBUTTONDOWN: press_event(window, p, POINTER_SELECT, true); break;
    case WM_RBUTTONDOWN: press_event(window, p, POINTER_ADJUST, true); break;
    case WM_LBUTTONDBLCLK: press_event(window, p, POINTER_SELECT_DOUBLE, false); break;
    case WM_RBUTTONDBLCLK: press_event(window, p, POINTER_ADJUST_DOUBLE, false); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (button_held) {
            button_held = false;
            (void)xReleaseCapture();  // a capture that cannot be released ends with the button
        }
        break;
    case WM_MOUSEMOVE: moved(window, p); break;
    default:
        return false;
    }
    return true;
}

bool pointer_on_set_cursor(HWND window, LPARAM lparam)
{
    int handled;
    cursors_hourglass_apply(&handled);
    if (handled)
        return true;
    if (LOWORD(lparam) != HTCLIENT)
        return false;
    PointerBlock pointer;
    if (pointer_get_info(&pointer))
        return false;
    return event_dispatch_pointer_shape(window, &pointer);
}

bool pointer_on_capture_changed(HWND)
{
    if (!button_held)
        return false;
    button_held = false;
    return true;
}

bool pointer_on_wheel(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    int32_t delta = GET_WHEEL_DELTA_WPARAM(wparam);
    int32_t key_state = GET_KEYSTATE_WPARAM(wparam);
    int horizontal = message == WM_MOUSEHWHEEL;
    if (event_dispatch_wheel(window, delta, key_state, horizontal))
        return true;
    // Then to the task windows nested under the pointer, innermost last.
    POINT screen = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    HWND current = window;
    for (;;) {
        POINT p = screen;
        if (xScreenToClient(current, &p))
            return false;
        HWND child;
        xChildWindowFromPoint(current, p, &child);
        if (!child || child == current)
            return false;
        current = child;
        if (taskwin_is_task(current)
            && event_dispatch_wheel(current, delta, key_state, horizontal))
            return true;
    }
}

bool pointer_key_on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The loop has offered this very key-down already.
    if (poll_delivering(window, message, wparam, lparam))
        return false;
    int32_t key;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        key = pointer_key_code_from_key_down(wparam);
        break;
    case WM_CHAR: {
        WPARAM unit;
        key = poll_character(window, lparam, &unit) ? key_character_from_unit(unit)
                                                    : key_character_from_code_page(wparam & 0xFF);
        // Half of a pair, or bytes of no character: nothing to offer or to process.
        if (key < 0)
            return true;
        break;
    }
    case WM_UNICHAR:
    case WM_IME_CHAR: {
        if (message == WM_UNICHAR && wparam == UNICODE_NOCHAR)
            return false;
        key = message == WM_UNICHAR ? key_character_from_utf32(wparam)
                                    : key_character_from_code_page(wparam);
        // Consumed whether or not a handler claims it: default processing would turn it
        // into a WM_CHAR and the handlers would see the character twice.
        if (key >= 0)
            pointer_key_offer(window, key);
        return true;
    }
    default:
        return false;
    }
    return pointer_key_offer(window, key);
}
