// The progress window: made, served and painted only from inside the run, through the
// engine's progress and note hooks. The idle handler makes each poll look for a message
// without waiting for one.
#include "app/progress_window.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "engine/progress.h"
#include "toolkit/base/messages.h"
#include "toolkit/base/strings.h"
#include "toolkit/desktop/error_report.h"
#include "toolkit/desktop/event.h"
#include "toolkit/desktop/focus.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/poll.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/desktop/window.h"

HWND progress_window;

namespace {

HWND owner_window;

int cancel_flag;
bool running;
const char *window_title;  // the run's title token, null for the template's
DWORD opened_at;
DWORD shown_at;
DWORD polled_at;
bool shown_any;
bool window_failed;  // the window could not be made: the run goes on without it
// The object last noted: a note without a path (the next buffer of a file) keeps it.
char current[1024];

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
    ErrorBlock *e = window_create_child(TEMPLATE_PROGRESS, &progress_window, owner_window);
    if (!e && window_title)
        window_set_title(progress_window, window_title);
    if (!e)
        e = event_register_key(on_key, progress_window, nullptr);
    if (!e)
        e = event_register_click(on_click, progress_window, nullptr);
    if (!e)
        e = event_register_close(on_close, progress_window, nullptr);
    if (!e)
        e = window_open_centred(progress_window, 0);
    // The focus goes to the progress window, so that Escape reaches its key handler.
    if (!e)
        e = icon_focus_window(progress_window);
    return e;
}

void forget_window(void)
{
    event_deregister_key(on_key, progress_window, nullptr);
    event_deregister_click(on_click, progress_window, nullptr);
    event_deregister_close(on_close, progress_window, nullptr);
}

// The text of the object's icon: the whole path when it fits the icon, else its start and
// its end with an ellipsis between, as much of each as fits, so that the drive and the
// file's name both stay in view.
void show_object(HWND icon)
{
    RECT box;
    GetClientRect(icon, &box);
    int width = box.right - box.left - 8;  // the border and the text's inset
    HDC dc = GetDC(icon);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrA(icon, GWLP_USERDATA)));
    auto fits = [&](const char *text, int length) {
        SIZE size = {0, 0};
        GetTextExtentPoint32A(dc, text, length, &size);
        return size.cx <= width;
    };
    int length = static_cast<int>(strlen(current));
    char shown[sizeof current + 3];
    strcpy(shown, current);
    if (!fits(current, length)) {
        // The longest shortening that fits: one character fewer at a time, taken from the
        // start and the end by turns, the end keeping the larger half.
        int keep = length;
        for (;;) {
            keep--;
            int head = keep / 2;
            int tail = keep - head;
            memcpy(shown, current, head);
            strcpy(shown + head, "...");
            strcpy(shown + head + 3, current + length - tail);
            if (keep <= 0 || fits(shown, static_cast<int>(strlen(shown))))
                break;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(icon, dc);
    icon_set_text(progress_window, PROGRESS_PATH_ICON, shown);
}

// The bar's part done, as wide as the share of the current file written; empty between files.
void show_bar(void)
{
    HWND frame = GetDlgItem(progress_window, PROGRESS_BAR_FRAME);
    HWND fill = GetDlgItem(progress_window, PROGRESS_BAR_FILL);
    RECT box;
    GetWindowRect(frame, &box);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    ScreenToClient(progress_window, &corners[0]);
    ScreenToClient(progress_window, &corners[1]);
    box = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    uint64_t done = progress_counts.file_done;
    uint64_t length = progress_counts.file_length;
    int inner = box.right - box.left - 2;
    int width = length ? static_cast<int>(static_cast<double>(done > length ? length : done) /
                                          static_cast<double>(length) * inner)
                       : 0;
    SetWindowPos(fill, nullptr, box.left + 1, box.top + 1, width, box.bottom - box.top - 2,
                 SWP_NOACTIVATE | SWP_NOZORDER | (width ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void show_counts(DWORD now)
{
    const ProgressCounts &c = progress_counts;
    char bytes[32];
    progress_window_bytes_text(c.bytes, bytes, sizeof bytes);
    char text[128];
    // A count too long is cut, as the window shows it.
    (void)messages_format(text, sizeof text, "{PCOPIED}", c.copied, bytes);
    icon_set_text(progress_window, PROGRESS_COPIED_ICON, text);
    icon_set_text_format(progress_window, PROGRESS_SCRAPPED_ICON, "%" PRIu32, c.scrapped);
    icon_set_text_format(progress_window, PROGRESS_REMOVED_ICON, "%" PRIu32, c.removed);
    icon_set_text_format(progress_window, PROGRESS_LEFT_ICON, "%" PRIu32, c.left_alone);
    DWORD seconds = (now - opened_at) / 1000;
    if (seconds >= 3600)
        icon_set_text_format(progress_window, PROGRESS_ELAPSED_ICON, "%lu:%02lu:%02lu",
                             seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        icon_set_text_format(progress_window, PROGRESS_ELAPSED_ICON, "%lu:%02lu", seconds / 60,
                             seconds % 60);
}

// The note hook, and the part of each step that is not the cancel: makes the window when
// the run has lasted long enough, shows what the run is doing and lets the loop deliver a
// message. A null path goes on with the object shown.
void show_path(const char *path)
{
    DWORD now = GetTickCount();
    if (path)
        strings_copy(current, path, sizeof current);
    if (!progress_window && !window_failed && now - opened_at >= PROGRESS_DELAY_MS) {
        if (ErrorBlock *e = make_window()) {
            window_failed = true;
            error_report(e);
        }
        now = GetTickCount();
    }
    if (progress_window && (!shown_any || now - shown_at >= PROGRESS_SHOW_MS)) {
        show_object(GetDlgItem(progress_window, PROGRESS_PATH_ICON));
#ifndef TF_BENCH_PLAIN  // the benchmark's plain build shows the path alone
        show_bar();
        show_counts(now);
#endif
        // Painted at once: the next message may be a long way off.
        RedrawWindow(progress_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        shown_at = now;
        shown_any = true;
    }
    if (now - polled_at >= PROGRESS_POLL_MS) {
        poll_turn();
        polled_at = GetTickCount();
    }
}

ErrorBlock *note(const char *path)
{
    show_path(path);
    return cancel_flag ? error_from_number(ERR_CANCELLED) : nullptr;
}

// Input the program has been given while the run went on and not yet taken: the main window
// was disabled meanwhile, and a click or key that waited for the end of the run would start
// what its user no longer sees.
void discard_input(void)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
           PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
}

}  // namespace

void progress_set_owner(HWND owner)
{
    owner_window = owner;
}

ErrorBlock *progress_window_open(const char *title)
{
    taskwin_set_enabled(owner_window, false);
    cancel_flag = 0;
    running = true;
    window_title = title;
    shown_any = false;
    window_failed = false;
    current[0] = 0;
    opened_at = polled_at = GetTickCount();
    // Without the idle handler a poll would wait for the next message: the run then goes on
    // with no progress shown.
    ErrorBlock *e = event_register_null(on_idle, nullptr);
    if (!e) {
        progress_set_handler(progress_window_show);
        progress_set_noter(note);
    }
    return e;
}

ErrorBlock *progress_window_close(void)
{
    progress_set_handler(nullptr);
    progress_set_noter(nullptr);
    event_deregister_null(on_idle, nullptr);
    ErrorBlock *e = nullptr;
    if (progress_window) {
        forget_window();
        e = window_delete(&progress_window);
    }
    discard_input();
    running = false;
    taskwin_set_enabled(owner_window, true);
    focus_returns(owner_window);
    return e;
}

bool progress_window_running(void)
{
    return running;
}

void progress_window_cancel(void)
{
    cancel_flag = 1;
}

ErrorBlock *progress_window_show(const char *path)
{
    return note(path);
}

void progress_window_bytes_text(uint64_t bytes, char *text, size_t size)
{
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) {
        snprintf(text, size, "%u bytes", static_cast<unsigned>(bytes));
        return;
    }
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        unit++;
    }
    snprintf(text, size, "%.1f %s", value, units[unit]);
}
