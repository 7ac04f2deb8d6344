// The progress window: made, served and painted only from inside the run, through the
// engine's progress and note hooks. The idle handler makes each poll look for a message
// without waiting for one.
#include "app/progress_window.h"

#include "app/errors.h"
#include "app/main_window.h"
#include "engine/progress.h"
#include "toolkit/core/event.h"
#include "toolkit/core/pointer.h"
#include "toolkit/core/poll.h"
#include "toolkit/core/taskwin.h"
#include "toolkit/windows/focus.h"
#include "toolkit/windows/icon.h"
#include "toolkit/windows/window.h"

HWND progress_window;

namespace {

int cancel_flag;
DWORD opened_at;
DWORD shown_at;
DWORD polled_at;
bool shown_any;
bool window_failed;  // the window could not be made: the run goes on without it

ErrorBlock *on_idle(void *)
{
    return nullptr;
}

ErrorBlock *on_click(void *, void *, const PointerBlock *pointer)
{
    if (pointer->icon == PROGRESS_CANCEL_BUTTON)
        cancel_flag = 1;
    return nullptr;
}

// Escape arrives as a key event: typed into the window, or as the dialog manager's cancel
// command, since the window has no control numbered 2.
ErrorBlock *on_key(void *, void *, int, int32_t *key)
{
    if (*key == 27) {
        cancel_flag = 1;
        *key = -1;
    }
    return nullptr;
}

// Closing the window asks for a cancel; the window itself goes when the run has ended.
ErrorBlock *on_close(void *, void *)
{
    cancel_flag = 1;
    return nullptr;
}

ErrorBlock *make_window(void)
{
    ErrorBlock *e = window_create_child(TEMPLATE_PROGRESS, &progress_window, main_window);
    if (!e)
        e = event_register_key(on_key, progress_window, nullptr);
    if (!e)
        e = event_register_click(on_click, progress_window, nullptr);
    if (!e)
        e = event_register_close(on_close, progress_window, nullptr);
    if (!e)
        e = window_open_centred(progress_window, 0);
    // Painted at once: the next message may be a long way off.
    if (!e)
        RedrawWindow(progress_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The focus goes to the progress window, so that Escape reaches its key handler.
    if (!e)
        e = window_set_focus(progress_window);
    return e;
}

void forget_window(void)
{
    event_deregister_key(on_key, progress_window, nullptr);
    event_deregister_click(on_click, progress_window, nullptr);
    event_deregister_close(on_close, progress_window, nullptr);
}

// The note hook, and the part of each step that is not the cancel: makes the window when
// the run has lasted long enough, shows the path and lets the loop deliver a message.
void show_path(const char *path)
{
    DWORD now = GetTickCount();
    if (!progress_window && !window_failed && now - opened_at >= PROGRESS_DELAY_MS) {
        if (ErrorBlock *e = make_window()) {
            window_failed = true;
            error_report(e);
        }
        now = GetTickCount();
    }
    if (progress_window && (!shown_any || now - shown_at >= PROGRESS_SHOW_MS)) {
        icon_set_text(progress_window, PROGRESS_PATH_ICON, path);
        shown_at = now;
        shown_any = true;
    }
    if (now - polled_at >= PROGRESS_POLL_MS) {
        task_poll();
        polled_at = GetTickCount();
    }
}

}  // namespace

ErrorBlock *progress_open(void)
{
    window_set_enabled(main_window, false);
    cancel_flag = 0;
    shown_any = false;
    window_failed = false;
    opened_at = polled_at = GetTickCount();
    // Without the idle handler a poll would wait for the next message: the run then goes on
    // with no progress shown.
    ErrorBlock *e = event_register_null(on_idle, nullptr);
    if (!e) {
        progress_set_handler(progress_show);
        progress_set_noter(show_path);
    }
    return e;
}

ErrorBlock *progress_close(void)
{
    progress_set_handler(nullptr);
    progress_set_noter(nullptr);
    window_set_enabled(main_window, true);
    event_deregister_null(on_idle, nullptr);
    ErrorBlock *e = nullptr;
    if (progress_window) {
        forget_window();
        e = window_delete(&progress_window);
    }
    window_focus_returns(main_window);
    return e;
}

ErrorBlock *progress_show(const char *path)
{
    show_path(path);
    return cancel_flag ? error_from_number(ERR_CANCELLED) : nullptr;
}
