// A Synchronise through the progress window, as the main window makes one: the program is
// started as it starts itself and its main window opened, untimed, as they are long before a
// user asks for a run (and given time to settle: the messages of its first showing are
// served); then the progress is opened, the run made and the progress closed, and that is
// timed.
// With "-bare" the same process times the run without the window, so that the two times
// differ by what showing progress costs and by nothing else.
//   window_sync [-bare] PRIMARY SECONDARY   prints "ok SECONDS", or the run's error
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "engine/run.h"

namespace {

double now(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Serves the messages that come within the given time, as the program's loop would while
// the user looks at the window.
void settle(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (DWORD passed = 0; passed < milliseconds; passed = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

ErrorBlock *timed_run(const char *primary, const char *secondary, bool window, double *seconds)
{
    double start = now();
    ErrorBlock *opened = window ? progress_open(false) : nullptr;
    ErrorBlock *e = sync_run(primary, secondary, "", nullptr, 0, 0);
    ErrorBlock *closed = window ? progress_close() : nullptr;
    *seconds = now() - start;
    return e ? e : opened ? opened : closed;
}

}  // namespace

int main(int argc, char **argv)
{
    bool bare = argc == 4 && strcmp(argv[1], "-bare") == 0;
    if (argc != 3 + bare) {
        fprintf(stderr, "usage: window_sync [-bare] PRIMARY SECONDARY\n");
        return 2;
    }
    const char *primary = argv[1 + bare], *secondary = argv[2 + bare];
    bool started;
    double seconds = 0;
    ErrorBlock *e = app_start(&started);
    if (!e)
        e = main_window_open();
    if (!e)
        settle(300);
    if (!e)
        e = timed_run(primary, secondary, !bare, &seconds);
    if (e)
        printf("error %d %s\n", static_cast<int>(e->number), e->text);
    else
        printf("ok %.6f\n", seconds);
    if (started)
        app_shutdown();
    return e ? 1 : 0;
}
