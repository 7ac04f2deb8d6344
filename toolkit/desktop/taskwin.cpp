// The "Task" window procedure: raw-message filters first, then the translation table, then
// default processing. Default processing is the system's default window procedure, except
// for the dialog manager's own messages, which its default dialog procedure keeps: moving
// the focus (Tab), the default button (Return), keeping the focused control across
// activation, and releasing what the dialog manager made for the window.
#include "toolkit/desktop/taskwin.h"

#include <dde.h>
#include <shellapi.h>

#include "toolkit/base/messages.h"
#include "toolkit/base/text_units.h"
#include "toolkit/desktop/error_report.h"
#include "toolkit/desktop/event.h"
#include "toolkit/desktop/help.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/display.h"
#include "toolkit/desktop/palette.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/desktop/timer.h"
#include "toolkit/desktop/window.h"

namespace {

LRESULT default_processing(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A translation returns true when it handled the message, with the procedure's result.
typedef bool (*Translation)(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                            LRESULT *result);

bool handled_only(HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    return true;
}

bool not_handled(HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    return false;
}

bool create(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    window_record_create(window);
    return true;
}

bool destroy(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    menu_on_destroy(window);
    return true;
}

// The last message a window gets, whatever destroys it: its record and timers go.
bool final_destroy(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    pointer_release_window(window);
    timer_stop_all(window);
    window_record_destroy(window);
    return false;  // the dialog manager releases its own data
}

bool moved(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    *result = default_processing(window, message, wparam, lparam);
    WindowRecord *record = window_record(window);
    if (record && (record->flags & WINDOW_OPENING))
        return true;
    // The state block followed by the message, its long and its word parameter.
    struct {
        WindowState state;
        uint32_t message;
        intptr_t lparam;
        uintptr_t wparam;
    } moved;
    if (window_get_state(window, &moved.state))
        return true;
    moved.message = message;
    moved.lparam = lparam;
    moved.wparam = wparam;
    event_dispatch_moved(window, &moved.state);
    return true;
}

bool activate(HWND window, UINT, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    event_dispatch_activate(window, reinterpret_cast<void *>(lparam), LOWORD(wparam));
    return false;  // the dialog manager keeps the focused control
}

bool caret(HWND window, UINT message, WPARAM, LPARAM, LRESULT *)
{
    event_dispatch_caret(window, message == WM_SETFOCUS);
    return true;
}

bool redraw(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    return event_dispatch_window(EVENT_REDRAW, window) > 0;
}

bool close(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    if (!event_dispatch_window(EVENT_CLOSE, window)) {
        pointer_release_window(window);
        ShowWindow(window, SW_HIDE);
    }
    return true;
}

bool syscolour(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    palette_syscolour_changed(window);
    return true;
}

bool fonts_changed(HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    taskwin_raise_message(MESSAGE_FONTS_CHANGED);
    return true;
}

bool set_cursor(HWND window, UINT, WPARAM, LPARAM lparam, LRESULT *result)
{
    if (!pointer_on_set_cursor(window, lparam))
        return false;
    *result = TRUE;
    return true;
}

bool set_font(HWND window, UINT, WPARAM wparam, LPARAM, LRESULT *)
{
    SetWindowLongPtrA(window, TASK_WINDOW_FONT_OFFSET, static_cast<LONG_PTR>(wparam));
    return true;
}

bool help(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    return help_on_message(window, message, wparam, lparam);
}

bool display_changed(HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    (void)display_read_info();  // the last mode read stays
    taskwin_raise_message(MESSAGE_DISPLAY_CHANGED);
    return true;
}

bool key(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    return pointer_key_on_message(window, message, wparam, lparam);
}

bool command(HWND window, UINT, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    int id = LOWORD(wparam), notification = HIWORD(wparam);
    if (lparam) {
        switch (notification) {
        case BN_CLICKED: {
            PointerBlock pointer;
            if (pointer_get_info(&pointer))
                return true;
            pointer.buttons = POINTER_SELECT;
            pointer.window = window;
            pointer.icon = id;
            event_dispatch_pointer(EVENT_CLICK, window, &pointer);
            return true;
        }
        case EN_UPDATE: event_dispatch_icon_text(window, id); return true;
        case EN_SETFOCUS: event_dispatch_icon_focus(window, id, 1); return true;
        case EN_KILLFOCUS: event_dispatch_icon_focus(window, id, 0); return true;
        default: return false;
        }
    }
    // Dialog navigation sends these for Return and Escape when no control has the id.
    if (id == IDOK || id == IDCANCEL) {
        pointer_key_offer(window, id == IDOK ? 13 : 27);
        return true;
    }
    if (notification == 0) {
        menu_on_command(window, wparam);
        return true;
    }
    return false;
}

bool menu(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    if (message == WM_INITMENUPOPUP)
        menu_on_popup(window, reinterpret_cast<HMENU>(wparam), static_cast<uint32_t>(lparam));
    else if (message == WM_MENUSELECT)
        menu_on_select(window, static_cast<uint32_t>(wparam), reinterpret_cast<HMENU>(lparam));
    return true;
}

bool mouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    return pointer_on_mouse(window, message, wparam, lparam);
}

bool wheel(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    if (!pointer_on_wheel(window, message, wparam, lparam))
        return false;
    *result = message == WM_MOUSEHWHEEL;  // the horizontal wheel answers non-zero
    return true;
}

bool capture_changed(HWND window, UINT, WPARAM, LPARAM, LRESULT *)
{
    return pointer_on_capture_changed(window);
}

enum {
    DROP_NAME_UNITS = 1024,  // the longest dropped name passed on: 1023 characters
};

// WC_ERR_INVALID_CHARS, which the headers give only to programs for Vista and later.
const DWORD WIDE_ERR_INVALID_CHARS = 0x80;

// A dropped name in the program's text, exactly as the shell gave it: false when the
// program's code page cannot hold it (or the name is no valid UTF-16), with "?" standing in
// for what it lacks, so that the name can still be shown.
bool drop_name_text(const wchar_t *wide, char *text, int size)
{
    bool utf8 = GetACP() == CP_UTF8;
    BOOL defaulted = FALSE;
    // The UTF-8 conversion says what it could not convert by failing; the others by the flag.
    int length = WideCharToMultiByte(CP_ACP, utf8 ? WIDE_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                                     wide, -1, text, size, nullptr, utf8 ? nullptr : &defaulted);
    if (length && !defaulted)
        return true;
    // UTF-8 takes no default character: it shows the replacement character.
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, size, utf8 ? nullptr : "?", nullptr);
    text[size - 1] = 0;
    return false;
}

// Files dropped from the shell: each goes through the dropped-file dispatch with one drop
// block naming the control under the drop point.
bool dropped_files(HWND window, UINT, WPARAM wparam, LPARAM, LRESULT *)
{
    HDROP drop = reinterpret_cast<HDROP>(wparam);
    POINT point;
    xDragQueryPoint(drop, &point, nullptr);
    HWND under = window;
    for (;;) {
        HWND child;
        xChildWindowFromPoint(under, point, &child);
        if (!child || child == under)
            break;
        under = child;
    }
    int icon = -1;
    if (under != window)
        xGetDlgCtrlID(under, &icon);
    POINT screen = point;
    PointerBlock block = {0, 0, 0, window, icon};
    if (!xClientToScreen(window, &screen)) {
        block.x = display_x_from_pixels(screen.x);
        block.y = display_y_from_screen(screen.y);
    }
    UINT count;
    xDragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0, &count);
    for (UINT i = 0; i < count; i++) {
        wchar_t wide[DROP_NAME_UNITS];
        UINT length;
        xDragQueryFileW(drop, i, nullptr, 0, &length);
        // A name that does not fit is skipped: cut, it would name another path.
        if (length >= DROP_NAME_UNITS)
            continue;
        xDragQueryFileW(drop, i, wide, DROP_NAME_UNITS, &length);
        char path[text_units_bytes(DROP_NAME_UNITS - 1)];
        // Nor is a name passed on that the program could only hold changed: it is told.
        if (!drop_name_text(wide, path, sizeof path)) {
            ErrorBlock *e = error_from_format(0, "{EDROPNAME}", path);
            error_report(e);
            continue;
        }
        event_dispatch_dropped_file(window, path, &block);
    }
    xDragFinish(drop);
    return true;
}

bool query_palette(HWND window, UINT, WPARAM, LPARAM, LRESULT *result)
{
    palette_query_new(window, result);
    return *result != 0;
}

bool palette_change(HWND window, UINT, WPARAM wparam, LPARAM, LRESULT *)
{
    palette_changed(window, reinterpret_cast<HWND>(wparam));
    taskwin_raise_message(MESSAGE_DISPLAY_CHANGED);
    return true;
}

bool hot_key(HWND window, UINT, WPARAM wparam, LPARAM, LRESULT *)
{
    event_dispatch_hot_key(window, static_cast<int32_t>(wparam));
    return true;
}

bool app_command(HWND window, UINT, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    int32_t high = HIWORD(lparam);
    if (!event_dispatch_app_command(window, reinterpret_cast<void *>(wparam), high & 0xFFF,
                                    high & 0xF000, LOWORD(lparam)))
        return false;
    *result = TRUE;
    return true;
}

// DDE data offered to the window: acknowledged and discarded, never used.
bool dde_data(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *)
{
    UINT_PTR data_handle = 0, item = 0;
    UnpackDDElParam(message, lparam, &data_handle, &item);
    FreeDDElParam(message, lparam);
    HGLOBAL data = reinterpret_cast<HGLOBAL>(data_handle);
    const WORD *flags = data ? static_cast<const WORD *>(GlobalLock(data)) : nullptr;
    bool release = false, acknowledge = true;
    if (flags) {
        release = (*flags >> 13) & 1;
        if (message == WM_DDE_DATA)
            acknowledge = (*flags >> 15) & 1;
        GlobalUnlock(data);
    }
    if (acknowledge) {
        LPARAM ack = PackDDElParam(WM_DDE_ACK, flags ? 0x8000 : 0, item);
        if (!PostMessageA(reinterpret_cast<HWND>(wparam), WM_DDE_ACK,
                          reinterpret_cast<WPARAM>(window), ack))
            FreeDDElParam(WM_DDE_ACK, ack);
    }
    if (flags && release)
        GlobalFree(data);
    return true;
}

bool timer(HWND window, UINT, WPARAM wparam, LPARAM, LRESULT *)
{
    return timer_dispatch(window, wparam);
}

struct Entry {
    UINT message;
    Translation translate;
};

const Entry translations[] = {
    {WM_CREATE, create},
    {WM_DESTROY, destroy},
    {WM_NCDESTROY, final_destroy},
    {WM_MOVE, moved},
    {WM_SIZE, moved},
    {WM_SHOWWINDOW, moved},
    {WM_ACTIVATE, activate},
    {WM_SETFOCUS, caret},
    {WM_KILLFOCUS, caret},
    {WM_PAINT, redraw},
    {WM_CLOSE, close},
    {WM_ERASEBKGND, not_handled},
    {WM_SYSCOLORCHANGE, syscolour},
    {WM_FONTCHANGE, fonts_changed},
    {WM_SETCURSOR, set_cursor},
    {WM_DRAWITEM, handled_only},
    {WM_MEASUREITEM, handled_only},
    {WM_SETFONT, set_font},
    {WM_HELP, help},
    {WM_CONTEXTMENU, help},
    {WM_DISPLAYCHANGE, display_changed},
    {WM_KEYDOWN, key},
    {WM_SYSKEYDOWN, key},
    {WM_CHAR, key},
    {WM_UNICHAR, key},
    {WM_IME_CHAR, key},
    {WM_COMMAND, command},
    // No toolkit window has scroll bars; the Options dialog's up-down control sends these.
    {WM_HSCROLL, handled_only},
    {WM_VSCROLL, handled_only},
    {WM_INITMENU, menu},
    {WM_INITMENUPOPUP, menu},
    {WM_MENUSELECT, menu},
    {WM_MOUSEMOVE, mouse},
    {WM_LBUTTONDOWN, mouse},
    {WM_LBUTTONUP, mouse},
    {WM_LBUTTONDBLCLK, mouse},
    {WM_RBUTTONDOWN, mouse},
    {WM_RBUTTONUP, mouse},
    {WM_RBUTTONDBLCLK, mouse},
    {WM_MOUSEWHEEL, wheel},
    {WM_MOUSEHWHEEL, wheel},
    {WM_CAPTURECHANGED, capture_changed},
    {WM_DROPFILES, dropped_files},
    // The program never offers clipboard data.
    {WM_RENDERFORMAT, handled_only},
    {WM_RENDERALLFORMATS, handled_only},
    {WM_DESTROYCLIPBOARD, handled_only},
    {WM_QUERYNEWPALETTE, query_palette},
    {WM_PALETTECHANGED, palette_change},
    {WM_HOTKEY, hot_key},
    {WM_APPCOMMAND, app_command},
    {WM_DDE_POKE, dde_data},
    {WM_DDE_DATA, dde_data},
    {WM_DDE_ACK, handled_only},
    {WM_DDE_REQUEST, handled_only},
    {WM_TIMER, timer},
};

// Messages whose default processing is the dialog manager's.
const UINT dialog_defaults[] = {
    WM_NEXTDLGCTL, DM_GETDEFID, DM_SETDEFID, DM_REPOSITION, WM_ACTIVATE, WM_SHOWWINDOW,
    WM_NCDESTROY, WM_GETFONT,
};

LRESULT default_processing(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    for (UINT m : dialog_defaults)
        if (m == message)
            return DefDlgProcA(window, message, wparam, lparam);
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    MessageBlock block = {window, message, wparam, lparam};
    intptr_t raw_result = 0;
    int raw_result_handled = 0;
    if (event_dispatch_raw(EVENT_RAW_PROC_MESSAGE, &block, &raw_result, &raw_result_handled)) {
        if (raw_result_handled)
            return raw_result;
        return default_processing(window, message, wparam, lparam);
    }
    for (const Entry &entry : translations)
        if (entry.message == message) {
            LRESULT result = 0;
            if (entry.translate(window, message, wparam, lparam, &result))
                return result;
            break;
        }
    return default_processing(window, message, wparam, lparam);
}

bool taskwin_raise_message(int32_t number)
{
    MessageBlock block = {nullptr, static_cast<uint32_t>(number), 0, 0};
    return !event_dispatch_message(&block);
}

bool taskwin_is_task(HWND window)
{
    return window && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC))
                         == task_window_procedure;
}

HWND taskwin_owning_task(HWND window)
{
    for (; window; window = GetAncestor(window, GA_PARENT))
        if (taskwin_is_task(window))
            return window;
    return nullptr;
}

void taskwin_set_enabled(HWND window, bool enable)
{
    EnableWindow(window, enable);
}
