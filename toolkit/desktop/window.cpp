// The window classes, window records and the window list, and creating, opening, reading
// and deleting windows. A record is freed when its window is destroyed, whatever destroys
// it (window_delete, a failed creation, the system destroying owned windows), so the list
// never holds a record whose handle the system may reuse.
#include "toolkit/desktop/window.h"

#include "toolkit/base/messages.h"
#include "toolkit/desktop/error_report.h"
#include "toolkit/desktop/icon_control.h"
#include "toolkit/base/memory.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/task.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/desktop/display.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/desktop/template.h"

namespace {

// The newest record comes first; its previous is null.
WindowRecord *list_head;
// Addresses of the walkers' own cursor variables, so that window_record_destroy can move them; a
// null slot is free.
WindowRecord **cursor_slots[16];
// The parent of the window being created, for its WM_CREATE.
HWND creation_parent;

// All behaviour comes from the "Task" window procedure.
INT_PTR CALLBACK answer_nothing(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Calls action for every window whose record names parent as its parent; the action may
// delete windows, the walk's cursor follows.
template <typename Action> void for_each_child(HWND parent, Action action)
{
    // The cursor steps to the successor before the action runs, so the action may delete the
    // window at hand. If it deletes the successor instead, window_record_destroy moves the
    // registered cursor on.
    WindowRecord *cursor = list_head;
    bool registered = window_list_cursor_register(&cursor);
    while (cursor) {
        WindowRecord *record = cursor;
        cursor = record->next;
        if (record->parent == parent)
            action(record->window);
    }
    if (registered)
        window_list_cursor_unregister(&cursor);
}

void set_opening(HWND window, bool opening)
{
    // The record is looked up afresh on each call, and a window without one is passed over.
    if (WindowRecord *record = window_record(window))
        record->flags = opening ? record->flags | WINDOW_OPENING : record->flags & ~WINDOW_OPENING;
}

}  // namespace

ErrorBlock *window_classes_register(void)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA task = {};
    task.style = CS_DBLCLKS;
    task.lpfnWndProc = task_window_procedure;
    // The dialog manager keeps its own data in these extra bytes; a class named in a dialog
    // template has to reserve them.
    task.cbWndExtra = DLGWINDOWEXTRA;
    task.hInstance = instance;
    task.hIcon = task_icon_name() ? LoadIconA(instance, task_icon_name()) : nullptr;
    task.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour is given as its index plus one, so that index 0 is not taken for a null
    // brush.
    task.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    task.lpszClassName = "Task";
    // The icon class starts as a copy and so shares style, instance, cursor and background with
    // "Task".
    WNDCLASSA icon = task;
    icon.lpfnWndProc = icon_control_procedure;
    icon.cbWndExtra = 4;  // the icon's state word
    icon.hIcon = nullptr;
    icon.lpszClassName = "abx";
    ErrorBlock *e = xRegisterClass(&task, nullptr);
    if (!e)
        e = xRegisterClass(&icon, nullptr);
    return e;
}

ErrorBlock *window_create(int32_t number, HWND *window_out)
{
    return window_create_child_titled(number, nullptr, window_out, nullptr);
}

ErrorBlock *window_create_child(int32_t number, HWND *window_out, HWND parent)
{
    return window_create_child_titled(number, nullptr, window_out, parent);
}

ErrorBlock *window_create_titled(int32_t number, const char *title, HWND *window_out)
{
    return window_create_child_titled(number, title, window_out, nullptr);
}

ErrorBlock *window_create_child_titled(int32_t number, const char *title, HWND *window_out,
                                       HWND parent)
{
    const DLGTEMPLATE *data;
    ErrorBlock *e = task_start_windows();
    if (!e)
        e = template_find(number, &data);
    if (e)
        return e;
    HWND window;
    // WM_CREATE is sent while the creation call is still running, and window_record_create reads
    // the parent from here. It is cleared after failure as well as success, so no later window
    // inherits it.
    creation_parent = parent;
    e = xCreateDialogIndirect(GetModuleHandleA(nullptr), data, parent, answer_nothing, &window);
    creation_parent = nullptr;
    if (e)
        return e;
    // Without a title the caption of the template stays.
    if (title)
        window_set_title(window, title);
    *window_out = window;
    return nullptr;
}

void window_set_title(HWND window, const char *text)
{
    char buffer[1024];
    // The tokens are expanded in place, so the work is done on a copy and the caller's text stays
    // as it is.
    strings_copy(buffer, text, sizeof buffer);
    messages_expand(buffer, sizeof buffer);
    SetWindowTextA(window, buffer);
}

WindowRecord *window_record(HWND window)
{
    // The user data slot of a window of another class belongs to that class and must not be read
    // as a record.
    if (!taskwin_is_task(window))
        return nullptr;
    return reinterpret_cast<WindowRecord *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void window_record_create(HWND window)
{
    WindowRecord *record;
    if (mem_alloc(&record, sizeof *record))
        return;  // the window simply has no record
    // The slot is filled before the record joins the list, so on failure freeing the record is
    // enough to undo everything.
    if (ErrorBlock *e = xSetWindowLong(window, GWLP_USERDATA, reinterpret_cast<LONG>(record),
                                       nullptr)) {
        error_report(e);
        mem_free(&record);
        return;
    }
    record->window = window;
    record->parent = creation_parent;
    record->next = list_head;
    if (list_head)
        list_head->previous = record;
    list_head = record;
}

void window_record_destroy(HWND window)
{
    WindowRecord *record = reinterpret_cast<WindowRecord *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // A window whose record could not be made or stored reaches this with an empty slot.
    if (!record)
        return;
    // Cursors move on while record->next still holds the successor; after the record is freed they
    // would point into released memory.
    for (WindowRecord **slot : cursor_slots)
        if (slot && *slot == record)
            *slot = record->next;
    if (record->previous)
        record->previous->next = record->next;
    else
        list_head = record->next;
    if (record->next)
        record->next->previous = record->previous;
    // The slot is emptied before the memory goes, so a later window_record for this window gives
    // null.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    mem_free(&record);
}

WindowRecord *window_list_first(void)
{
    return list_head;
}

bool window_list_cursor_register(WindowRecord **cursor)
{
    // The loop variable is a reference to the array element, so the assignment below changes the
    // table itself.
    for (WindowRecord **&slot : cursor_slots)
        if (!slot) {
            slot = cursor;
            return true;
        }
    return false;
}

// Has to run before the cursor variable goes out of scope, since the table holds its address.
void window_list_cursor_unregister(WindowRecord **cursor)
{
    for (WindowRecord **&slot : cursor_slots)
        if (slot == cursor)
            slot = nullptr;
}

ErrorBlock *window_get_state(HWND window, WindowState *state)
{
    RECT client;
    // The client area's own (0, 0), turned into screen pixels below; added to the client rectangle
    // it gives the rectangle on the screen.
    POINT origin = {0, 0};
    ErrorBlock *e = xGetClientRect(window, &client);
    if (!e)
        e = xClientToScreen(window, &origin);
    if (e)
        return e;
    state->window = window;
    state->x0 = display_x_from_pixels(origin.x + client.left);
    state->x1 = display_x_from_pixels(origin.x + client.right);
    // OS units grow upwards and pixels downwards, so the bottom edge gives y0 and the top edge y1.
    state->y0 = display_y_from_screen(origin.y + client.bottom);
    state->y1 = display_y_from_screen(origin.y + client.top);
    state->scroll_x = state->scroll_y = 0;
    // The window directly above is what window_open_state takes as its insertion point, so a state
    // handed back unchanged keeps the window's place in the stack. With nothing above, it reads as
    // WINDOW_TOP.
    HWND above = GetWindow(window, GW_HWNDPREV);
    state->behind = above ? reinterpret_cast<intptr_t>(above) : WINDOW_TOP;
    // Visibility is read from the window itself: a placement never says "hidden".
    uint32_t flags = WINDOW_STATE_VALID;
    if (IsWindowVisible(window))
        flags |= WINDOW_STATE_SHOWN;
    if (IsZoomed(window))
        flags |= WINDOW_STATE_MAXIMISED;
    if (IsIconic(window))
        flags |= WINDOW_STATE_MINIMISED;
    WindowRecord *record = window_record(window);
    if (record && (record->flags & WINDOW_OPENING))
        flags |= WINDOW_STATE_OPENING;
    state->flags = flags;
    return nullptr;
}

// The state describes the client area, but SetWindowPos wants the outer rectangle. The present
// frame is measured from the outer and client rectangles and added around the wanted area, then
// the position is turned into the parent's coordinates for a child window.
ErrorBlock *window_open_state(const WindowState *state)
{
    HWND window = state->window;
    RECT outer, client;
    POINT origin = {0, 0};
    ErrorBlock *e = xGetWindowRect(window, &outer);
    if (!e)
        e = xGetClientRect(window, &client);
    if (!e)
        e = xClientToScreen(window, &origin);
    if (e)
        return e;
    int left = display_x_to_pixels(state->x0);
    int top = display_y_to_screen(state->y1);
    int width = display_x_to_pixels(state->x1) - left;
    int height = display_y_to_screen(state->y0) - top;
    // Moves the corner out by the width of the frame. With the outer left edge at 100, the client
    // origin at 104 and a wanted client left of 300, the window goes to 100 + 300 - 104 = 296.
    POINT position = {outer.left + left - origin.x, outer.top + top - origin.y};
    // The frame's share of the size: an outer width of 408 around a client width of 400 adds 8.
    width += (outer.right - outer.left) - (client.right - client.left);
    height += (outer.bottom - outer.top) - (client.bottom - client.top);

    HWND parent = nullptr;
    bool child = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0;
    // SetWindowPos places a child window relative to its parent's client area, not to the screen.
    if (child) {
        if ((e = xGetParent(window, &parent)))
            return e;
        if ((e = xScreenToClient(parent, &position)))
            return e;
    }
    UINT flags = SWP_NOACTIVATE;
    HWND after = nullptr;
    HWND behind = reinterpret_cast<HWND>(state->behind);
    switch (state->behind) {
    case WINDOW_HIDE: flags |= SWP_HIDEWINDOW | SWP_NOZORDER; break;
    case WINDOW_KEEP_PLACE: flags |= SWP_SHOWWINDOW | SWP_NOZORDER; break;
    case WINDOW_TOP: flags |= SWP_SHOWWINDOW; after = HWND_TOP; break;
    case WINDOW_BOTTOM: flags |= SWP_SHOWWINDOW; after = HWND_BOTTOM; break;
    case WINDOW_TOPMOST: flags |= SWP_SHOWWINDOW; after = HWND_TOPMOST; break;
    case WINDOW_NOT_TOPMOST: flags |= SWP_SHOWWINDOW; after = HWND_NOTOPMOST; break;
    default:
        flags |= SWP_SHOWWINDOW;
        // A window cannot be inserted behind itself, so its own handle means that its place is
        // kept.
        if (behind == window)
            flags |= SWP_NOZORDER;
        else
            after = child && behind == parent ? HWND_BOTTOM : behind;
    }
    // SetWindowPos sends its messages before it returns, so handlers that read the state during
    // the move see WINDOW_STATE_OPENING. The flag is cleared whether or not the move worked.
    set_opening(window, true);
    e = xSetWindowPos(window, after, position.x, position.y, width, height, flags);
    set_opening(window, false);
    return e;
}

ErrorBlock *window_open_centred(HWND window, int cascade)
{
    WindowState state;
    if (ErrorBlock *e = window_get_state(window, &state))
        return e;
    const DisplayInfo *display = display_info();
    int32_t w = state.x1 - state.x0, h = state.y1 - state.y0;
    // Half the spare room goes on each side: 1560 spare units give 780. The steps repeat after 4
    // across and 5 down, so cascade 5 is one step right and none down, and the same place returns
    // after 20.
    state.x0 = ((display->screen_width_os - w) >> 1) + (cascade % 4) * display->cascade_x;
    // Subtracted because y grows upwards: each step moves the window down the screen.
    state.y0 = ((display->screen_height_os - h) >> 1) - (cascade % 5) * display->cascade_y;
    state.x1 = state.x0 + w;
    state.y1 = state.y0 + h;
    state.behind = WINDOW_TOP;
    return window_open_state(&state);
}

ErrorBlock *window_to_front(HWND window, intptr_t value,
                            ErrorBlock *(*function)(HWND window, intptr_t value,
                                                    WindowState *state))
{
    WindowState state;
    ErrorBlock *e = window_get_state(window, &state);
    if (e)
        return e;
    state.behind = WINDOW_TOP;
    if ((e = window_open_state(&state)))
        return e;
    // The function gets the state as read before the window was raised, with behind set to
    // WINDOW_TOP.
    return function ? function(window, value, &state) : nullptr;
}

ErrorBlock *window_delete(HWND *window_in_out)
{
    HWND window = *window_in_out;
    if (!window)
        return nullptr;
    *window_in_out = nullptr;
    // Closing: hidden, its children told, then deleting: the children told again. Owned
    // windows are destroyed with it by the system; their records go with them.
    pointer_release_window(window);
    // The window is out of sight before its children's handlers run, and for_each_child lets those
    // handlers delete windows.
    ShowWindow(window, SW_HIDE);
    for_each_child(window, pointer_release_and_notify_closed);
    pointer_release_window(window);
    for_each_child(window, pointer_release_and_notify_deleted);
    return xDestroyWindow(window);
}

ErrorBlock *window_get_task(HWND window, int icon, DWORD *process_id)
{
    // The icon's handle replaces the local copy of window, so the call below asks about the icon.
    // A negative icon leaves the window itself.
    if (icon >= 0) {
        if (ErrorBlock *e = xGetDlgItem(window, icon, &window))
            return e;
    }
    *process_id = 0;
    xGetWindowThreadProcessId(window, process_id, nullptr);
    return nullptr;
}

// Asks DefWindowProcA directly, so the window's own procedure is not entered again. The point
// travels as two 16-bit halves, as in a real WM_NCHITTEST.
void window_hit_test(HWND window, int x, int y, LRESULT *result)
{
    *result = DefWindowProcA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
}
