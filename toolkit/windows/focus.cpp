// Focus after a dialog or the Info window has been deleted.
#include "toolkit/windows/focus.h"

#include "toolkit/windows/icon.h"

void window_focus_returns(HWND parent)
{
    // Wine without a window manager activates no other window when the active one is
    // destroyed, and the keys then reach no window at all.
    if (!parent || !IsWindow(parent) || GetFocus())
        return;
    SetForegroundWindow(parent);
    window_set_focus(parent);
}
