// Stand-ins for operations that other parts of the toolkit own and that are not in the
// program yet. Each is the smallest behaviour that keeps its callers correct; each goes
// when its module lands.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/core/icon_control.h"
#include "toolkit/core/taskwin.h"
#include "toolkit/graphics/sprite.h"
#include "toolkit/windows/icon.h"
#include "toolkit/system/syscalls.h"

// Placeholder: sprites (no sprite file yet).
ErrorBlock *sprite_area_create(void)
{
    return nullptr;
}

// Placeholder: sprites.
ErrorBlock *sprites_load(const char *, const char *)
{
    return nullptr;
}

// Placeholder: the icon control; an "abx" icon is a plain window until it lands.
LRESULT CALLBACK icon_control_procedure(HWND control, UINT message, WPARAM wparam,
                                        LPARAM lparam)
{
    return DefWindowProcA(control, message, wparam, lparam);
}

// Placeholder: the icon control holds no press.
void icon_control_release_window(HWND)
{
}

// Placeholder: the focus window, its toolkit window and the control's identifier, without
// the selection.
void caret_get(CaretBlock *caret)
{
    *caret = {reinterpret_cast<HWND>(-1), -1, 0, 0, 0, -1, -1};
    HWND focus = GetFocus();
    HWND owner = window_owning_task(focus);
    if (!owner)
        return;
    caret->window = owner;
    if (focus != owner)
        caret->icon = GetDlgCtrlID(focus);
}

// Placeholder: icon operations, on the standard controls only.
ErrorBlock *icon_get_text(HWND window, int icon, char *buffer, int size)
{
    if (size > 0 && !GetDlgItemTextA(window, icon, buffer, size))
        buffer[0] = 0;
    return nullptr;
}

// Placeholder: icon operations.
ErrorBlock *icon_set_text(HWND window, int icon, const char *text)
{
    SetDlgItemTextA(window, icon, text);
    return nullptr;
}

// Placeholder: icon operations.
ErrorBlock *icon_set_text_format(HWND window, int icon, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = 0;
    va_end(args);
    messages_expand(text, sizeof text);
    return icon_set_text(window, icon, text);
}

// Placeholder: icon operations.
ErrorBlock *icon_set_selected(HWND window, int icon, int selected)
{
    SendDlgItemMessageA(window, icon, BM_SETCHECK, selected ? BST_CHECKED : BST_UNCHECKED, 0);
    return nullptr;
}

// Placeholder: icon operations.
ErrorBlock *window_set_focus(HWND window)
{
    return xSetFocus(window, nullptr);
}

// Placeholder: icon operations; the caret is placed in edit fields only.
ErrorBlock *caret_place_at_end(HWND window, int icon)
{
    HWND control = nullptr;
    ErrorBlock *e = xGetDlgItem(window, icon, &control);
    if (e)
        return e;
    if (GetFocus() != control)
        SetFocus(control);
    int length = GetWindowTextLengthA(control);
    char class_name[32] = "";
    GetClassNameA(control, class_name, sizeof class_name);
    if (strcmp(class_name, "Edit") == 0)
        SendMessageA(control, EM_SETSEL, length, length);
    return nullptr;
}
