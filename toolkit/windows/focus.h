// Where the input focus goes when a window of the task has gone.
#ifndef TF_TOOLKIT_WINDOWS_FOCUS_H
#define TF_TOOLKIT_WINDOWS_FOCUS_H

#include <windows.h>

// Gives the focus back to parent when no window of the task holds it any more, so that the
// keys (Return, the menu letters) reach the window the user returns to.
void window_focus_returns(HWND parent);

#endif
