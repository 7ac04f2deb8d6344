// The message loop: one turn at a time (poll_turn), the routing of keys to the key handlers
// and to dialog navigation, and the quit path.
#ifndef TF_TOOLKIT_DESKTOP_POLL_H
#define TF_TOOLKIT_DESKTOP_POLL_H

#include <windows.h>

// Takes one message and delivers it, or, when idle handlers exist and nothing waits, gives
// them one turn. Waits for a message only while no idle handler is registered.
void poll_turn(void);
// Posts the quit message: the loop raises user message 0 and ends the process with code.
void poll_quit(int code);
// True while the loop is handing this very key-down message to a window, having offered it
// to the key handlers already.
bool poll_delivering(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// True while the loop is dispatching a WM_CHAR to this window with this long parameter; the
// unit is the character as the loop read it (UTF-16: a character beyond the first plane
// comes as two messages, its high surrogate first).
bool poll_character(HWND window, LPARAM lparam, WPARAM *unit);

#endif
