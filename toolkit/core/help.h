// Help requests: F1, the context-menu key or a right click on a control, and the context
// help mode, each turned into one help request event for a window and icon.
#ifndef TF_TOOLKIT_CORE_HELP_H
#define TF_TOOLKIT_CORE_HELP_H

#include <windows.h>

// WM_HELP and WM_CONTEXTMENU of a task window; true when handled.
bool help_on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif
