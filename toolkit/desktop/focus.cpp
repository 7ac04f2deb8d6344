// Focus when windows open and after a dialog, the Info window or a message box has gone.
#include "toolkit/desktop/focus.h"

#include "toolkit/desktop/icon.h"

ErrorBlock *focus_first(HWND window)
{
    // Windows open without being activated; the keys go to the window in front.
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
    if (!first)
        return icon_focus_window(window);
    // The dialog manager's own move also gives the default button its frame.
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    return nullptr;
}

void focus_returns(HWND parent)
{
    // Wine without a window manager activates no other window when the active one is
    // destroyed, and the keys then reach no window at all.
    if (!parent || !IsWindow(parent) || GetFocus())
        return;
    // Activated again, a window built from a template gives the focus back to the control
    // that had it when it lost it.
    SetForegroundWindow(parent);
    if (!GetFocus())
        (void)focus_first(parent);  // the focus is only helped, not owed
}

HWND focus_current(void)
{
    HWND focus = GetFocus();
    return focus ? focus : GetActiveWindow();
}

void focus_restore(HWND focus)
{
    if (!focus || !IsWindow(focus) || GetFocus() == focus)
        return;
    HWND top = GetAncestor(focus, GA_ROOT);
    if (!IsWindowVisible(top) || !IsWindowEnabled(top))
        return;
    SetForegroundWindow(top);
    if (GetFocus() != focus)
        SetFocus(focus);
}
