// Timers of toolkit windows: the code that starts a timer names the function that its ticks
// go to, and the window procedures hand each WM_TIMER to it. A window's timers stop when
// the window is destroyed.
#ifndef TF_TOOLKIT_DESKTOP_TIMER_H
#define TF_TOOLKIT_DESKTOP_TIMER_H

#include <windows.h>

#include "toolkit/base/error.h"

typedef void (*TimerHandler)(HWND window, UINT_PTR id, void *user);

// Starts (or restarts with the new period and handler) the timer id of the window.
[[nodiscard]] ErrorBlock *timer_start(HWND window, UINT_PTR id, UINT period_ms,
                                      TimerHandler handler, void *user);
void timer_stop(HWND window, UINT_PTR id);
void timer_stop_all(HWND window);
// WM_TIMER: calls the timer's handler; false when the window has no such timer.
bool timer_dispatch(HWND window, UINT_PTR id);

#endif
