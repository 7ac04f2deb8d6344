// The table of running timers: few run at once (the auto-repeat of a held icon).
#include "toolkit/desktop/timer.h"

#include "toolkit/services/syscalls.h"

namespace {

struct Timer {
    HWND window;
    UINT_PTR id;
    TimerHandler handler;
    void *user;
};

// A slot is free while its handler is null, so a timer must be started with a handler.
Timer timers[16];

Timer *find(HWND window, UINT_PTR id)
{
    for (Timer &t : timers)
        if (t.handler && t.window == window && t.id == id)
            return &t;
    return nullptr;
}

}  // namespace

ErrorBlock *timer_start(HWND window, UINT_PTR id, UINT period_ms, TimerHandler handler,
                        void *user)
{
    Timer *t = find(window, id);
    // A running timer keeps its slot; otherwise the first free one is taken, and the rest are
    // passed over once t is set.
    for (Timer &free_slot : timers)
        if (!t && !free_slot.handler)
            t = &free_slot;
    if (!t)
        return error_from_number(ERR_NOMEM);
    // The slot is written after the system has accepted the timer, so a failed restart leaves the
    // former handler in place.
    if (ErrorBlock *e = xSetTimer(window, id, period_ms))
        return e;
    *t = {window, id, handler, user};
    return nullptr;
}

void timer_stop(HWND window, UINT_PTR id)
{
    if (Timer *t = find(window, id)) {
        KillTimer(window, id);
        *t = {};
    }
}

void timer_stop_all(HWND window)
{
    for (Timer &t : timers)
        if (t.handler && t.window == window) {
            KillTimer(window, t.id);
            t = {};
        }
}

bool timer_dispatch(HWND window, UINT_PTR id)
{
    Timer *t = find(window, id);
    // A WM_TIMER already in the queue when its timer was stopped ends here.
    if (!t)
        return false;
    // Copied first: the handler may stop or restart timers.
    Timer tick = *t;
    tick.handler(tick.window, tick.id, tick.user);
    return true;
}
