// A desk for the window tests: a fresh event registry, the test templates loaded, the window
// system started, and real input sent through the system's input queue (SendInput) while
// the toolkit's own loop (poll_turn) delivers it.
#ifndef TF_TESTS_TOOLKIT_WINDOWS_DESK_H
#define TF_TESTS_TOOLKIT_WINDOWS_DESK_H

#include <windows.h>

#include <functional>
#include <initializer_list>

namespace desk {

// Template numbers of tests/toolkit/desktop/test_windows.rc.
enum { FIELDS = 1, DEFAULT = 2, PLAIN = 3, BROKEN = 4, MISSING = 5 };

// The key that tests send last: everything sent before it has been delivered when the key
// handler sees it.
const WORD MARKER_KEY = VK_F24;

void start(void);
// Creates the window, opens it centred, brings it to the front and gives it the focus.
HWND open(int number);
// Turns the loop until done() holds or the time is up; returns done().
bool pump_until(const std::function<bool()> &done, int timeout_ms = 5000);

// A key with modifiers held around it.
void key(WORD virtual_key, std::initializer_list<WORD> modifiers = {});
// Moves the pointer to a screen point in pixels.
void move_to(POINT screen);
void button(DWORD flags);  // MOUSEEVENTF_LEFTDOWN and friends
POINT centre_of(HWND window);
// A screen point in pixels as the pointer block gives it, in OS units.
POINT os_units(POINT screen);

}  // namespace desk

#endif
