// A Synchronise through the progress window, as the main window makes one: the program is
// started as it starts itself and its main window opened, untimed, as they are long before a
// user asks for a run (and given time to settle: the messages of its first showing are
// served); then the progress is opened, the run made and the progress closed, and that is
// timed.
// With "-bare" the same process times the run without the window, so that the two times
// differ by what showing progress costs and by nothing else. With "-log" the run appends its
// log to the file, as with Logging set in the window.
// Built a second time as window_sync_plain (TF_BENCH_PLAIN), whose run goes through a filing
// that collects the log and writes it when its buffer fills and at the end, with a copy hook
// that notes and counts nothing, and whose window shows no counts: beside it, the first shows
// what writing each line at once and counting cost.
//   window_sync [-bare] [-log FILE] PRIMARY SECONDARY   prints "ok SECONDS", or the run's error
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "engine/progress.h"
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

#ifdef TF_BENCH_PLAIN
ErrorBlock *note_only(uint64_t, uint64_t, bool complete)
{
    return complete ? nullptr : progress_note(nullptr);
}

FsCopyHook set_note_hook(FsCopyHook hook)
{
    return filing_system()->set_copy_hook(hook ? note_only : nullptr);
}

void collect(FilingStream *)
{
}

const Filing *run_filing(void)
{
    static Filing plain = *filing_system();
    plain.stream_write_through = collect;
    plain.set_copy_hook = set_note_hook;
    return &plain;
}
#else
const Filing *run_filing(void)
{
    return filing_system();
}
#endif

// The run as run_sync makes it, through the build's filing.
ErrorBlock *run_through_filing(const char *primary, const char *secondary, const char *log)
{
    static Run run;
    run_init(&run, run_filing(), 0, 0);
    ErrorBlock *e = run_lists(&run, primary, secondary, "", log);
    run_free(&run);
    return e;
}

ErrorBlock *timed_run(const char *primary, const char *secondary, const char *log, bool window,
                      double *seconds)
{
    double start = now();
    ErrorBlock *opened = window ? progress_window_open(nullptr) : nullptr;
    ErrorBlock *e = run_through_filing(primary, secondary, log);
    ErrorBlock *closed = window ? progress_window_close() : nullptr;
    *seconds = now() - start;
    return e ? e : opened ? opened : closed;
}

}  // namespace

int main(int argc, char **argv)
{
    int at = 1;
    bool bare = at < argc && strcmp(argv[at], "-bare") == 0;
    at += bare;
    const char *log = nullptr;
    if (at + 1 < argc && strcmp(argv[at], "-log") == 0) {
        log = argv[at + 1];
        at += 2;
    }
    if (argc != at + 2) {
        fprintf(stderr, "usage: window_sync [-bare] [-log FILE] PRIMARY SECONDARY\n");
        return 2;
    }
    const char *primary = argv[at], *secondary = argv[at + 1];
    bool started;
    double seconds = 0;
    ErrorBlock *e = app_start(&started);
    if (!e)
        e = main_window_open();
    if (!e)
        settle(300);
    if (!e)
        e = timed_run(primary, secondary, log, !bare, &seconds);
    if (e)
        printf("error %d %s\n", static_cast<int>(e->number), e->text);
    else
        printf("ok %.6f\n", seconds);
    if (started)
        app_shutdown();
    return e ? 1 : 0;
}
