// Checked calls on windows, dialogs, menus, the pointer, scrolling and dropped files, and
// the members that never fail, kept here so that all window access has the same shape.
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

#include <commctrl.h>

// Gives the window, dialog, menu, scrolling and drag functions of Win32 one calling shape: a
// result goes out through a pointer and a failure comes back as an error block. The functions
// returning void report no failure, so their callers can judge only by the stored value, if there
// is one. Where 0 or null can be a proper answer, the last-error code decides between answer and
// failure. The message loop rests on xGetMessage, which xPostQuitMessage brings to its end.
ErrorBlock *xRegisterClass(const WNDCLASSA *window_class, ATOM *atom_out)
{
    ATOM atom = RegisterClassA(window_class);
    syserr_store(atom_out, atom);
    return atom ? nullptr : syserr_from_last("RegisterClass", nullptr);
}

ErrorBlock *xCreateDialogIndirect(HINSTANCE instance, const DLGTEMPLATE *dialog_template,
                                  HWND parent, DLGPROC procedure, HWND *window_out)
{
    // The dialog is modeless: the call returns at once, and the window lasts until xDestroyWindow.
    // The final 0 is the value the dialog procedure receives with WM_INITDIALOG.
    HWND window = CreateDialogIndirectParamA(instance, dialog_template, parent, procedure, 0);
    syserr_store(window_out, window);
    if (window)
        return nullptr;
    // A creation can fail without a last-error code (no display, a control that would not be
    // made): still an error, without the system's text for "success".
    DWORD code = GetLastError();
    return code ? syserr_from_code(code, "CreateDialogIndirect", nullptr)
                : syserr_plain(0, "CreateDialogIndirect", nullptr);
}

ErrorBlock *xDestroyWindow(HWND window)
{
    // Windows lets only the thread that created a window destroy it.
    return DestroyWindow(window) ? nullptr : syserr_from_last("DestroyWindow", nullptr);
}

ErrorBlock *xGetClientRect(HWND window, RECT *rect)
{
    // Client coordinates start at the window's own corner, so left and top are 0 and right and
    // bottom are the width and height. xGetWindowRect gives screen coordinates instead.
    return GetClientRect(window, rect) ? nullptr : syserr_from_last("GetClientRect", nullptr);
}

ErrorBlock *xGetWindowRect(HWND window, RECT *rect)
{
    return GetWindowRect(window, rect) ? nullptr : syserr_from_last("GetWindowRect", nullptr);
}

ErrorBlock *xSetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags)
{
    if (SetWindowPos(window, insert_after, x, y, cx, cy, flags))
        return nullptr;
    return syserr_from_last("SetWindowPos", nullptr);
}

// GetParent, SetFocus and GetWindowLong return null or 0 for a valid answer too (a top-level
// window, no previous focus, a word holding 0) and leave the last-error code alone then: it is
// cleared first, so that a code left by an earlier call is not taken for their failure.

ErrorBlock *xGetParent(HWND window, HWND *parent_out)
{
    SetLastError(0);
    HWND parent = GetParent(window);
    syserr_store(parent_out, parent);
    return parent ? nullptr : syserr_from_last_set("GetParent", nullptr);
}

ErrorBlock *xSetFocus(HWND window, HWND *previous_out)
{
    SetLastError(0);
    HWND previous = SetFocus(window);
    syserr_store(previous_out, previous);
    return previous ? nullptr : syserr_from_last_set("SetFocus", nullptr);
}

ErrorBlock *xGetWindowLong(HWND window, int index, LONG *value_out)
{
    SetLastError(0);
    LONG value = GetWindowLongA(window, index);
    syserr_store(value_out, value);
    return value ? nullptr : syserr_from_last_set("GetWindowLong", nullptr);
}

ErrorBlock *xGetWindowLongPtr(HWND window, int index, LONG_PTR *value_out)
{
    SetLastError(0);
    // Pointers kept in a window need this form in a 64-bit program, where the LONG of
    // xGetWindowLong holds only 32 bits.
    LONG_PTR value = GetWindowLongPtrA(window, index);
    syserr_store(value_out, value);
    return value ? nullptr : syserr_from_last_set("GetWindowLongPtr", nullptr);
}

ErrorBlock *xSetWindowLong(HWND window, int index, LONG value, LONG *previous_out)
{
    SetLastError(0);
    LONG previous = SetWindowLongA(window, index, value);
    // Read straight after the call, before anything else can change it.
    DWORD code = GetLastError();
    syserr_store(previous_out, previous);
    // Both tests are needed. Replacing a word that held 0 returns 0 with code 0, which is a
    // success; a previous value other than 0 is a success whatever the code.
    if (!previous && code)
        return syserr_from_code(code, "SetWindowLong", nullptr);
    return nullptr;
}

ErrorBlock *xGetDlgItem(HWND dialog, int id, HWND *control_out)
{
    HWND control = GetDlgItem(dialog, id);
    syserr_store(control_out, control);
    if (control)
        return nullptr;
    // A missing control is always an error; Wine sets no last-error code for it.
    DWORD code = GetLastError();
    return syserr_from_code(code ? code : ERROR_CONTROL_ID_NOT_FOUND, "GetDlgItem", nullptr);
}

void xGetDlgCtrlID(HWND control, int *id_out)
{
    syserr_store(id_out, GetDlgCtrlID(control));
}

void xGetDlgItemText(HWND dialog, int id, char *buffer, int size, UINT *length_out)
{
    // A length of 0 stands for an empty field as well as for a failure, and the caller is not told
    // which.
    syserr_store(length_out, GetDlgItemTextA(dialog, id, buffer, size));
}

void xSendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT *result_out)
{
    syserr_store(result_out, SendDlgItemMessageA(dialog, id, message, wparam, lparam));
}

void sys_updown_set_range(HWND dialog, int id, int low, int high)
{
    // The 32-bit message takes the whole low limit in wParam and the whole high limit in lParam.
    xSendDlgItemMessage(dialog, id, UDM_SETRANGE32, low, high, nullptr);
}

void sys_updown_step(HWND dialog, int id, int delta)
{
    // The position is read from the buddy field first; the new one is written back to it and
    // kept within the range by the control.
    LRESULT position;
    // The address is not null, so syserr_store fills the position before it is used below.
    xSendDlgItemMessage(dialog, id, UDM_GETPOS32, 0, 0, &position);
    // With a range of 0 to 10, a position of 9 and a delta of 3, 12 is sent and the control
    // settles on 10.
    xSendDlgItemMessage(dialog, id, UDM_SETPOS32, 0, static_cast<LPARAM>(position + delta),
                        nullptr);
}

void xDefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result_out)
{
    syserr_store(result_out, DefWindowProcA(window, message, wparam, lparam));
}

void xGetWindowThreadProcessId(HWND window, DWORD *process_id, DWORD *thread_out)
{
    syserr_store(thread_out, GetWindowThreadProcessId(window, process_id));
}

void xChildWindowFromPoint(HWND window, POINT point, HWND *child_out)
{
    // The point is in client coordinates. A point inside the window but on no child gives the
    // window itself, and one outside gives null.
    syserr_store(child_out, ChildWindowFromPoint(window, point));
}

ErrorBlock *xClientToScreen(HWND window, POINT *point)
{
    // Converts in place: the caller's point is overwritten with the screen position.
    return ClientToScreen(window, point) ? nullptr : syserr_from_last("ClientToScreen", nullptr);
}

ErrorBlock *xScreenToClient(HWND window, POINT *point)
{
    return ScreenToClient(window, point) ? nullptr : syserr_from_last("ScreenToClient", nullptr);
}

ErrorBlock *xGetMessage(MSG *message, HWND window, UINT first, UINT last, BOOL *result_out)
{
    // The BOOL has three outcomes: non-zero for a message, 0 for WM_QUIT and -1 for an error. A
    // loop must look at the error block first, because -1 would also pass as true.
    BOOL result = GetMessageW(message, window, first, last);
    syserr_store(result_out, result);
    return result == -1 ? syserr_from_last("GetMessage", nullptr) : nullptr;
}

void xPostQuitMessage(int exit_code)
{
    PostQuitMessage(exit_code);
}

ErrorBlock *xSetTimer(HWND window, UINT_PTR id, UINT period_ms)
{
    // With no timer procedure, the ticks arrive as WM_TIMER messages. Setting an id already in use
    // for the same window replaces that timer.
    return SetTimer(window, id, period_ms, nullptr) ? nullptr
                                                   : syserr_from_last("SetTimer", nullptr);
}

ErrorBlock *xGetCursorPos(POINT *point)
{
    return GetCursorPos(point) ? nullptr : syserr_from_last("GetCursorPos", nullptr);
}

void xSetCapture(HWND window, HWND *previous_out)
{
    syserr_store(previous_out, SetCapture(window));
}

ErrorBlock *xReleaseCapture(void)
{
    return ReleaseCapture() ? nullptr : syserr_from_last("ReleaseCapture", nullptr);
}

ErrorBlock *xGetScrollInfo(HWND window, int bar, SCROLLINFO *info)
{
    // The caller must fill in cbSize and fMask beforehand; they tell the system which fields to
    // return.
    return GetScrollInfo(window, bar, info) ? nullptr : syserr_from_last("GetScrollInfo", nullptr);
}

void xSetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw, int *position_out)
{
    // The stored position is the one the system settled on, which may differ from the one asked
    // for. With a range of 0 to 100 and a page of 10 the highest position is 91, so asking for 95
    // gives 91.
    syserr_store(position_out, SetScrollInfo(window, bar, info, redraw));
}

ErrorBlock *xScrollWindowEx(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip,
                            HRGN update, RECT *update_rect, UINT flags, int *result_out)
{
    int result = ScrollWindowEx(window, dx, dy, scroll, clip, update, update_rect, flags);
    syserr_store(result_out, result);
    // An empty update region is NULLREGION (1), so 0 is left to mean failure.
    return result ? nullptr : syserr_from_last("ScrollWindowEx", nullptr);
}

ErrorBlock *xLoadMenuIndirect(const MENUTEMPLATEA *menu_template, HMENU *menu_out)
{
    HMENU menu = LoadMenuIndirectA(menu_template);
    syserr_store(menu_out, menu);
    return menu ? nullptr : syserr_from_last("LoadMenuIndirect", nullptr);
}

void xGetMenu(HWND window, HMENU *menu_out)
{
    syserr_store(menu_out, GetMenu(window));
}

ErrorBlock *xSetMenu(HWND window, HMENU menu)
{
    // The window's former menu is not destroyed by this; whoever replaces it must fetch it with
    // xGetMenu beforehand and destroy it. A null menu removes the present one.
    return SetMenu(window, menu) ? nullptr : syserr_from_last("SetMenu", nullptr);
}

void xGetSubMenu(HMENU menu, int position, HMENU *sub_menu_out)
{
    // Null means that the item at this position opens no sub-menu.
    syserr_store(sub_menu_out, GetSubMenu(menu, position));
}

ErrorBlock *xDestroyMenu(HMENU menu)
{
    // Sub-menus are destroyed along with the menu, so their handles must not be used afterwards.
    return DestroyMenu(menu) ? nullptr : syserr_from_last("DestroyMenu", nullptr);
}

void xDragQueryFileW(HDROP drop, UINT index, wchar_t *buffer, UINT size, UINT *result_out)
{
    // An index of 0xFFFFFFFF gives the number of files dropped. A null buffer gives the length of
    // the name without its terminating null, so the buffer needs one unit more.
    syserr_store(result_out, DragQueryFileW(drop, index, buffer, size));
}

void xDragQueryPoint(HDROP drop, POINT *point, BOOL *inside_out)
{
    syserr_store(inside_out, DragQueryPoint(drop, point));
}

void xDragFinish(HDROP drop)
{
    // Frees the memory behind the drop handle, so names and point must be read before this.
    DragFinish(drop);
}
