// A Synchronise through the progress window, as the main window makes one: the program is
// started as it starts itself, the progress window opened, the run made and the window
// closed. The benchmark sets it beside the same run made with "-quit", which has no window.
//   window_sync PRIMARY SECONDARY   prints "ok", or the run's error
#include <cstdio>

#include "app/app.h"
#include "app/progress_window.h"
#include "engine/run.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: window_sync PRIMARY SECONDARY\n");
        return 2;
    }
    bool started;
    ErrorBlock *e = app_start(&started);
    if (!e) {
        ErrorBlock *window = progress_open();
        e = sync_run(argv[1], argv[2], "", nullptr, 0, 0);
        ErrorBlock *closed = progress_close();
        if (!e)
            e = window ? window : closed;
    }
    if (e)
        printf("error %d %s\n", static_cast<int>(e->number), e->text);
    else
        printf("ok\n");
    if (started)
        app_shutdown();
    return e ? 1 : 0;
}
