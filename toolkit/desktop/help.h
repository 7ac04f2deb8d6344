// Help requests: F1, a right click or the context-menu key on a control, and the context
// help mode of Shift+F1, all become one help request event (-16) for a window and icon; and
// the program's help file, opened with HTML Help.
#ifndef TF_TOOLKIT_DESKTOP_HELP_H
#define TF_TOOLKIT_DESKTOP_HELP_H

#include <windows.h>

#include "toolkit/base/error.h"

// Raises the help request for the window; a text that a handler gives is shown as a popup
// at the top left of the position window's client area. Errors are not reported.
void help_request(HWND window, int icon, HWND position);
// The next click anywhere in the task names the control to ask about.
void help_context_mode_start(HWND window);
bool help_context_mode_active(void);
// Opens the help file named by path (path variables allowed). A path that cannot be
// resolved, or names no file, is an error.
[[nodiscard]] ErrorBlock *help_open(HWND window, const char *path);

// WM_HELP and WM_CONTEXTMENU of a task window; true when handled. A context-menu request
// from outside the client area is left to the system.
bool help_on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif
