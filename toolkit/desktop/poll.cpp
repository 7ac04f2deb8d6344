// One turn of the message loop. A key-down typed into a toolkit window, or into one of its
// controls, goes first to the window's key handlers with the icon that has the caret; only
// when none claims it does dialog navigation (Tab, Shift+Tab, Return, Escape) see it, in
// every toolkit window, menu bar or not. Messages are read and dispatched as UTF-16, so that
// the edit fields get every character typed whatever the program's code page.
#include "toolkit/desktop/poll.h"

#include <cstdlib>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/services/syscalls.h"

namespace {

const MSG *delivering;  // the key-down being handed on after the key handlers saw it
const MSG *character;   // the character message being dispatched, as the loop read it

[[noreturn]] void quit_path(int code)
{
    MessageBlock block = {nullptr, MESSAGE_QUIT, 0, 0};
    event_dispatch_message(&block);
    exit(code);
}

void translate_and_dispatch(const MSG *message)
{
    TranslateMessage(message);
    DispatchMessageW(message);
}

void deliver(MSG *message)
{
    HWND owner = taskwin_owning_task(message->hwnd);
    MessageBlock block = {message->hwnd, message->message, message->wParam, message->lParam};
    intptr_t result = 0;
    int result_handled = 0;
    if (event_dispatch_raw(EVENT_RAW_LOOP_MESSAGE, &block, &result, &result_handled))
        return;
    if (!owner) {
        translate_and_dispatch(message);
        return;
    }
    bool key_down = message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
    const MSG *outer = delivering;
    if (key_down) {
        // A handler may also have deleted the window.
        if (pointer_key_offer(owner, pointer_key_code_from_key_down(message->wParam)) || !IsWindow(owner))
            return;
        // Navigation dispatches what it does not use itself: the window procedure must
        // not offer the key a second time.
        delivering = message;
    }
    // A window procedure of the program's code page gets the character converted, which
    // cannot always be done: the key event takes it from here instead.
    const MSG *outer_character = character;
    if (message->message == WM_CHAR)
        character = message;
    if (!IsDialogMessageW(owner, message))
        translate_and_dispatch(message);
    delivering = outer;
    character = outer_character;
}

}  // namespace

void poll_turn(void)
{
    MSG message;
    event_dispatch_poll(EVENT_POLL_STARTING);
    if (event_idle_count()) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            event_dispatch_poll(EVENT_POLL_RETURNED);
            event_dispatch_poll(EVENT_NULL);
            return;
        }
        event_dispatch_poll(EVENT_POLL_RETURNED);
        if (message.message == WM_QUIT)
            quit_path(static_cast<int>(message.wParam));
    } else {
        BOOL got;
        ErrorBlock *e = xGetMessage(&message, nullptr, 0, 0, &got);
        event_dispatch_poll(EVENT_POLL_RETURNED);
        if (e)
            return;
        if (!got)
            quit_path(static_cast<int>(message.wParam));
    }
    deliver(&message);
}

void poll_quit(int code)
{
    xPostQuitMessage(code);
}

bool poll_delivering(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return delivering && delivering->hwnd == window && delivering->message == message
           && delivering->wParam == wparam && delivering->lParam == lparam;
}

bool poll_character(HWND window, LPARAM lparam, WPARAM *unit)
{
    if (!character || character->hwnd != window || character->lParam != lparam)
        return false;
    *unit = character->wParam;
    return true;
}
