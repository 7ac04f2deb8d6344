// Shows an error to the user in a modal message box captioned with the task's title, with the
// icon of the error's severity, owned by the program's window and in the foreground, and gives
// the focus back afterwards; where no box can be shown, the standard error stream gets the
// text instead.
#include "toolkit/desktop/error_report.h"

#include <windows.h>

#include <cstdio>

#include "toolkit/base/text_units.h"
#include "toolkit/desktop/focus.h"
#include "toolkit/desktop/task.h"

namespace {

BOOL CALLBACK find_unowned(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

// The program's window a box belongs to: the thread's active window or, when another program
// has come to the front since (a viewer that a run opened), the thread's first visible window
// without an owner, its main window. Null when it has no window.
HWND box_owner(void)
{
    HWND owner = GetActiveWindow();
    if (!owner)
        EnumThreadWindows(GetCurrentThreadId(), find_unowned, reinterpret_cast<LPARAM>(&owner));
    return owner;
}

}  // namespace

void error_report(const ErrorBlock *error)
{
    // Error 23 marks an error that was already shown.
    if (!error || error->number == ERR_REP)
        return;
    // Without a display (a scheduler, a service) the box fails at once, and nothing would
    // record the error: the standard error stream gets it. Failing, the call returns 0 as
    // documented, or under Wine the -1 of the dialog it could not make. A program started
    // without a standard error stream has no handle.
    static const UINT icons[] = {MB_ICONSTOP, MB_ICONWARNING, MB_ICONINFORMATION};
    UINT icon = icons[error_severity(error->number)];
    // The box takes the focus; once it has gone the keys go back where they went before. It
    // comes in front: the user is to read it before going on, not find it behind another
    // window.
    HWND focus = focus_current();
    if (MessageBoxA(box_owner(), error->text, task_title(),
                    MB_OK | icon | MB_TASKMODAL | MB_SETFOREGROUND) > 0) {
        focus_restore(focus);
        return;
    }
    HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    if (!stream || stream == INVALID_HANDLE_VALUE)
        return;
    char line[300];
    int length = snprintf(line, sizeof line, "%s: %s\r\n", task_title(), error->text);
    // Cut where a character begins, so that the stream gets no part of one.
    if (length > static_cast<int>(sizeof line) - 1)
        length = text_units_whole(line, static_cast<int>(sizeof line) - 1);
    // One line: a system's message may end its sentence with a line end.
    for (int i = 0; i < length - 2; i++) {
        if (line[i] == '\r' || line[i] == '\n')
            line[i] = ' ';
    }
    DWORD written;
    if (length > 0)
        WriteFile(stream, line, static_cast<DWORD>(length), &written, nullptr);
}
