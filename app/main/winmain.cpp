// Program entry: makes the program's running known, records the instance, the show mode and
// the program's leaf name, and hands the process's arguments to app_main, whose result is the
// process's exit code.
#include <windows.h>

#include <cstdlib>

#include "app/app.h"
#include "product.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/syscalls.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    // Held until the process ends, when the system closes it, however the program ends:
    // Uninstall will not remove the program while it exists. A program that cannot make it
    // still runs.
    HANDLE running;
    // A program that cannot make it still runs.
    (void)xCreateMutex(nullptr, FALSE, PRODUCT_RUNNING_MUTEX, &running);
    app_set_instance(instance, show, __argc > 0 ? fs_leaf(__argv[0]) : nullptr);
    return app_main(__argc, __argv);
}
