// Where the input focus goes when a window opens, and when a window or a message box of the
// task has gone.
#ifndef TF_TOOLKIT_DESKTOP_FOCUS_H
#define TF_TOOLKIT_DESKTOP_FOCUS_H

#include <windows.h>

#include "toolkit/base/error.h"

// Gives the focus to the window's first control in the Tab order (an edit field's text all
// selected, as Tab leaves it), or to the window itself when it has none.
[[nodiscard]] ErrorBlock *focus_first(HWND window);

// Gives the focus back to parent when no window of the task holds it any more, so that the
// keys (Return, the menu letters) reach the window the user returns to: to the control that
// had it there, else to the first.
void focus_returns(HWND parent);

// Where the keys go now: the window with the focus, else the active window, else null.
HWND focus_current(void);
// Makes the window that held focus (from focus_current) the active one again and gives
// it the focus back, when it still exists and is still enabled.
void focus_restore(HWND focus);

#endif
