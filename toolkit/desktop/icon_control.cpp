// The "abx" icon control's window procedure: its state word (focus, pressed, selected,
// disabled), the button state machine that turns presses into click events of the owning
// task window by the "K" click flags, the auto-repeat timer, the text as the argument of
// the "s" command, and the pointer shape of its "P" command. With the focus it is a push
// button for the dialog manager, pressed by Space and Return. Painting is icon_paint.cpp's.
#include "toolkit/desktop/icon_control.h"

#include <cstring>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/desktop/cursors.h"
#include "toolkit/desktop/display.h"
#include "toolkit/base/sprite.h"
#include "toolkit/desktop/icon_paint.h"
#include "toolkit/desktop/timer.h"
#include "toolkit/base/validation.h"
#include "toolkit/services/sprite_task.h"

namespace {

// The icon button state, one for the task: only one icon can hold the pointer.
enum {
    HOLD_SELECT = 0x1,
    HOLD_ADJUST = 0x2,
    HOLD_DOUBLE = 0x4,
    HOLD_SINGLE = 0x8,
    HOLD_SHOWN = 0x10,
    HOLD_BUTTONS = 0x1F,
    HOLD_PRESSING = HOLD_SINGLE | HOLD_DOUBLE,
};

// The text commands and click flags are read from up to 1023 characters, the pointer shape
// from 255.
const int STRING_SIZE = 1024;
const int SHAPE_SIZE = 256;
const UINT REPEAT_MS = 100;
const int REPEAT_SKIPPED_TICKS = 5;
const LPARAM KEY_WAS_DOWN = 1 << 30;  // a key-down's repeat, in its long parameter

struct Hold {
    uint32_t state;
    HWND task;       // the task window that contains the icon
    HWND control;
    int icon;
    POINT press;     // where the button went down, screen pixels
    bool repeating;  // the auto-repeat timer runs
    int countdown;
};
Hold hold;

uint32_t state_word(HWND control)
{
    return static_cast<uint32_t>(GetWindowLongA(control, 0));
}

void repaint(HWND control)
{
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
}

void set_state_bit(HWND control, uint32_t bit, bool on)
{
    uint32_t state = state_word(control);
    SetWindowLongA(control, 0, static_cast<LONG>(on ? state | bit : state & ~bit));
    repaint(control);
}

// The icon shows pressed exactly while the button state says so.
void show_pressed(HWND control)
{
    bool pressed = hold.state & HOLD_SHOWN;
    if (((state_word(control) & ICON_PRESSED) != 0) != pressed)
        set_state_bit(control, ICON_PRESSED, pressed);
}

void read_string(HWND control, char *string, int size)
{
    string[0] = 0;
    DefWindowProcA(control, WM_GETTEXT, size, reinterpret_cast<LPARAM>(string));
}

POINT screen_point(HWND control, LPARAM lparam)
{
    POINT p = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(control, &p);
    return p;
}

bool inside(HWND control, POINT screen)
{
    RECT client;
    GetClientRect(control, &client);
    ScreenToClient(control, &screen);
    return PtInRect(&client, screen) != 0;
}

void raise(int32_t code, HWND task, HWND control, int32_t buttons, POINT screen)
{
    PointerBlock block = {display_x_from_pixels(screen.x), display_y_from_screen(screen.y), buttons,
                          task, GetDlgCtrlID(control)};
    event_dispatch_pointer(code, task, &block);
}

// Raises a click of the held icon; false when the handler ended the press (it deleted the
// window, opened a modal box, or released the pointer), so the caller must stop.
bool raise_click(HWND control, int32_t buttons, POINT screen)
{
    raise(EVENT_CLICK, hold.task, control, buttons, screen);
    return hold.control == control && IsWindow(control);
}

int32_t button_for(int32_t select, int32_t adjust)
{
    return hold.state & HOLD_SELECT ? select : adjust;
}

void stop_repeating(void)
{
    if (hold.repeating)
        timer_stop(hold.task, hold.icon);
    hold.repeating = false;
}

// Ends the press: the icon unpressed, no timer.
void release_hold(void)
{
    stop_repeating();
    hold.state &= ~HOLD_BUTTONS;
    if (hold.control && IsWindow(hold.control))
        show_pressed(hold.control);
}

void repeat_tick(HWND window, UINT_PTR id, void *)
{
    // A tick of a press that ended, or of another icon, stops its timer.
    if (!(hold.state & HOLD_PRESSING) || window != hold.task || static_cast<int>(id) != hold.icon) {
        timer_stop(window, id);
        if (window == hold.task && static_cast<int>(id) == hold.icon)
            hold.repeating = false;
        return;
    }
    if (hold.countdown > 0) {
        hold.countdown--;
        return;
    }
    PointerBlock pointer;
    if (pointer_get_info(&pointer))
        return;
    if (pointer.window == hold.task && pointer.icon == hold.icon) {
        POINT at;
        GetCursorPos(&at);
        raise_click(hold.control, button_for(POINTER_SELECT, POINTER_ADJUST), at);
    }
}

void auto_repeat_step(HWND control, POINT screen)
{
    stop_repeating();
    if (!(hold.state & CLICK_REPEAT) || !(hold.state & HOLD_PRESSING))
        return;
    hold.repeating = timer_start(hold.task, hold.icon, REPEAT_MS, repeat_tick, nullptr) == nullptr;
    hold.countdown = REPEAT_SKIPPED_TICKS;
    raise_click(control, button_for(POINTER_SELECT, POINTER_ADJUST), screen);
}

void take_hold(HWND control, POINT screen)
{
    hold.task = taskwin_owning_task(control);
    hold.control = control;
    hold.icon = GetDlgCtrlID(control);
    hold.press = screen;
}

uint32_t click_flags(HWND control)
{
    char string[STRING_SIZE], argument[STRING_SIZE];
    read_string(control, string, sizeof string);
    if (!validation_find_argument(string, 'K', argument, sizeof argument))
        return 0;
    return validation_click_flags(argument);
}

void button_down(HWND control, POINT screen, bool adjust)
{
    stop_repeating();
    take_hold(control, screen);
    hold.state = (adjust ? HOLD_ADJUST : HOLD_SELECT) | HOLD_SINGLE | HOLD_SHOWN | click_flags(control);
    SetCapture(control);
    show_pressed(control);
    if (hold.state & CLICK_PRESS) {
        hold.state &= ~CLICK_PRESS;
        if (!raise_click(control, adjust ? POINTER_ADJUST : POINTER_SELECT, screen))
            return;
    }
    auto_repeat_step(control, screen);
}

void double_click(HWND control, POINT screen, bool adjust)
{
    stop_repeating();
    // A double click on an icon that did not have the first press starts from its own flags.
    if (hold.control != control)
        hold.state = click_flags(control);
    take_hold(control, screen);
    hold.state |= (adjust ? HOLD_ADJUST : HOLD_SELECT) | HOLD_DOUBLE | HOLD_SHOWN;
    SetCapture(control);
    show_pressed(control);
    if (hold.state & CLICK_DOUBLE) {
        hold.state &= ~CLICK_DOUBLE;
        if (!raise_click(control, adjust ? POINTER_ADJUST_DOUBLE : POINTER_SELECT_DOUBLE, screen))
            return;
    }
    auto_repeat_step(control, screen);
}

void button_up(HWND control, POINT screen, bool adjust)
{
    if (hold.control != control)
        return;
    bool over = inside(control, screen);
    // Releasing the capture ends the press (WM_CAPTURECHANGED): what the release reports is
    // decided from the state the press had.
    uint32_t state = hold.state;
    if (GetCapture() == control)
        ReleaseCapture();
    hold.state = state;
    if ((hold.state & CLICK_RELEASE) && over) {
        hold.state &= ~CLICK_RELEASE;
        if (!raise_click(control, adjust ? POINTER_ADJUST : POINTER_SELECT, screen))
            return;
    }
    if ((hold.state & CLICK_DOUBLE_RELEASE) && (hold.state & HOLD_DOUBLE) && over) {
        hold.state &= ~CLICK_DOUBLE_RELEASE;
        if (!raise_click(control, adjust ? POINTER_ADJUST_DOUBLE : POINTER_SELECT_DOUBLE, screen))
            return;
    }
    hold.state &= HOLD_ADJUST | CLICK_PRESS | CLICK_DOUBLE | ~0xFFu;
    if (adjust)
        hold.state &= ~0x3Eu;
    show_pressed(control);
    auto_repeat_step(control, screen);
}

void pointer_moved(HWND control, POINT screen)
{
    HWND task = taskwin_owning_task(control);
    if (hold.control == control) {
        // The system sends a move when the capture is taken: only a real change of position
        // is a drag.
        bool moved = screen.x != hold.press.x || screen.y != hold.press.y;
        if ((hold.state & CLICK_DRAG) && moved) {
            hold.state &= ~CLICK_DRAG;
            if (!raise_click(control, button_for(POINTER_SELECT_DRAG, POINTER_ADJUST_DRAG), screen))
                return;
        }
        if (hold.state & HOLD_PRESSING) {
            if (inside(control, screen))
                hold.state |= HOLD_SHOWN;
            else
                hold.state &= ~HOLD_SHOWN;
            show_pressed(control);
        }
    }
    raise(EVENT_POINTER_MOVED, task, control, 0, screen);
}

bool set_cursor(HWND control, LPARAM lparam)
{
    int handled;
    cursors_hourglass_apply(&handled);
    if (handled)
        return true;
    if (LOWORD(lparam) != HTCLIENT)
        return false;
    char string[SHAPE_SIZE], argument[SHAPE_SIZE];
    read_string(control, string, sizeof string);
    if (!validation_find_argument(string, 'P', argument, sizeof argument) || argument[0] != 'i')
        return false;
    pointer_set_shape(POINTER_SHAPE_RESOURCE, nullptr, argument + 1);
    return true;
}

void set_text(HWND control, const char *text)
{
    // Only the last 1023 characters could ever fit; escaped they may double. Cutting is left
    // to the replacement, which keeps the end (the leaf of a path).
    char escaped[2 * STRING_SIZE], string[STRING_SIZE];
    if (!text)
        text = "";
    size_t length = strlen(text);
    if (length > STRING_SIZE - 1)
        text += length - (STRING_SIZE - 1);
    validation_escape(escaped, text, sizeof escaped);
    read_string(control, string, sizeof string);
    validation_replace_argument('s', escaped, string, sizeof string);
    DefWindowProcA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(string));
    repaint(control);
}

// A press from the keyboard (Space, Return through the dialog manager, an access key) is
// a click of the icon for its window, as a button reports it, when the icon reports clicks.
void keyboard_click(HWND control)
{
    if (click_flags(control))
        SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
}

void set_default_style(HWND control, bool is_default)
{
    LONG style = GetWindowLongA(control, GWL_STYLE) & ~BS_TYPEMASK;
    SetWindowLongA(control, GWL_STYLE, is_default ? style | BS_DEFPUSHBUTTON : style);
}

void paint(HWND control)
{
    bool update = GetUpdateRect(control, nullptr, FALSE) != 0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(control, &ps);
    if (update && dc) {
        RECT client;
        GetClientRect(control, &client);
        HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(control, GWLP_USERDATA));
        icon_paint_text(control, dc, font, &client, state_word(control), sprite_area_task());
    }
    EndPaint(control, &ps);
}

}  // namespace

LRESULT CALLBACK icon_control_procedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
        // Made disabled, it gets no WM_ENABLE: it paints greyed from the start.
        if (GetWindowLongA(control, GWL_STYLE) & WS_DISABLED)
            SetWindowLongA(control, 0, static_cast<LONG>(state_word(control) | ICON_DISABLED));
        break;
    case WM_SETCURSOR:
        if (set_cursor(control, lparam))
            return TRUE;
        break;
    case WM_DESTROY:
        if (hold.control == control) {
            stop_repeating();
            hold = Hold();
        }
        return 0;
    case WM_SETFOCUS:
        set_state_bit(control, ICON_FOCUSED, true);
        return 0;
    case WM_ENABLE:
        set_state_bit(control, ICON_DISABLED, !wparam);
        return 0;
    case WM_SETTEXT:
        set_text(control, reinterpret_cast<const char *>(lparam));
        return TRUE;
    case WM_GETTEXT: {
        int size = static_cast<int>(wparam);
        icon_control_text_from_validation(control, reinterpret_cast<char *>(lparam), &size, 's');
        return size;
    }
    case WM_PAINT:
        paint(control);
        return 0;
    case WM_ERASEBKGND:
        if (icon_paint_background(control, reinterpret_cast<HDC>(wparam)))
            return 1;
        break;
    case WM_SETFONT:
        SetWindowLongPtrA(control, GWLP_USERDATA, static_cast<LONG_PTR>(wparam));
        if (lparam)
            repaint(control);
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrA(control, GWLP_USERDATA);
    // A push button for the dialog manager: it is the default button while the focus is on
    // it (Return presses it), and Space presses it as it presses a button.
    case WM_GETDLGCODE:
        return DLGC_BUTTON | (GetWindowLongA(control, GWL_STYLE) & BS_DEFPUSHBUTTON
                                  ? DLGC_DEFPUSHBUTTON
                                  : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        set_default_style(control, (wparam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_SPACE) {
            if (!(lparam & KEY_WAS_DOWN))
                set_state_bit(control, ICON_PRESSED, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wparam == VK_SPACE && (state_word(control) & ICON_PRESSED)) {
            set_state_bit(control, ICON_PRESSED, false);
            keyboard_click(control);
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        if (hold.control != control && (state_word(control) & ICON_PRESSED))
            set_state_bit(control, ICON_PRESSED, false);  // Space let go elsewhere
        set_state_bit(control, ICON_FOCUSED, false);
        return 0;
    case BM_SETCHECK:
        set_state_bit(control, ICON_SELECTED, wparam == 1);
        return 0;
    case BM_GETCHECK:
        return (state_word(control) & ICON_SELECTED) ? BST_CHECKED : BST_UNCHECKED;
    case BM_CLICK:
        keyboard_click(control);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        button_down(control, screen_point(control, lparam), message == WM_RBUTTONDOWN);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        double_click(control, screen_point(control, lparam), message == WM_RBUTTONDBLCLK);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        button_up(control, screen_point(control, lparam), message == WM_RBUTTONUP);
        return 0;
    case WM_MOUSEMOVE:
        pointer_moved(control, screen_point(control, lparam));
        return 0;
    case WM_CAPTURECHANGED:
        if (hold.control == control && (hold.state & HOLD_BUTTONS))
            release_hold();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(control, message, wparam, lparam);
}

void icon_control_release_window(HWND window)
{
    if (!hold.control || hold.task != window)
        return;
    HWND control = hold.control;
    release_hold();
    hold = Hold();
    if (GetCapture() == control)
        ReleaseCapture();
}

void icon_control_set_selected(HWND window, int icon, bool selected)
{
    SendDlgItemMessageA(window, icon, BM_SETCHECK, selected ? 1 : 0, 0);
}

void icon_control_text_from_validation(HWND control, char *buffer, int *size, char letter)
{
    if (*size <= 0) {
        *size = 0;
        return;
    }
    char string[STRING_SIZE];
    read_string(control, string, sizeof string);
    if (!validation_find_argument(string, letter, buffer, *size))
        buffer[0] = 0;
    *size = static_cast<int>(strlen(buffer));
}
