// Stand-ins for operations that other parts of the toolkit own and that are not in the
// program yet. Each is the smallest behaviour that keeps its callers correct; each goes
// when its module lands.
#include <windows.h>

#include "toolkit/core/help.h"
#include "toolkit/core/icon_control.h"
#include "toolkit/core/info.h"
#include "toolkit/core/taskwin.h"
#include "toolkit/graphics/sprite.h"
#include "toolkit/windows/icon.h"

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

// Placeholder: the Info window (its template is not among the resources yet).
ErrorBlock *info_templates_load(void)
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

// Placeholder: help requests are not answered; the system's own handling applies.
bool help_on_message(HWND, UINT, WPARAM, LPARAM)
{
    return false;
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
