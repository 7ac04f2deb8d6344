// The window procedure of the class "Task": Win32 messages become the numbered events of
// the event registry, the messages of other toolkit services go to them, and default
// processing runs only where nothing handled a message.
#ifndef TF_TOOLKIT_DESKTOP_TASKWIN_H
#define TF_TOOLKIT_DESKTOP_TASKWIN_H

#include <windows.h>

#include <cstdint>

LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Raises user message number (event 17); true when no handler claimed it.
bool taskwin_raise_message(int32_t number);
bool taskwin_is_task(HWND window);
// The window itself or its nearest ancestor that is a task window; null when none is.
HWND taskwin_owning_task(HWND window);
void taskwin_set_enabled(HWND window, bool enable);

// Where the window procedure keeps the font the dialog manager gave the window.
const int TASK_WINDOW_FONT_OFFSET = 8;

#endif
