// Program entry: makes the program's running known, records the instance, the show mode and
// the program's leaf name, and hands the process's arguments to app_main, whose result is the
// process's exit code.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "product.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/lister.h"
#include "toolkit/services/prefetch.h"
#include "toolkit/services/syscalls.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    // A listing worker of a run of this program: no window, no settings, no mutex.
    if (__argc == 4 && strcmp(__argv[1], lister_switch) == 0)
        return app_lister_main(static_cast<uint32_t>(strtoul(__argv[2], nullptr, 10)), atoi(__argv[3]));
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length > 0 && length < sizeof program)
        prefetch_set_program(program);
    // Held until the process ends, when the system closes it, however the program ends:
    // Uninstall will not remove the program while it exists. A program that cannot make it
    // still runs.
    HANDLE running;
    // A program that cannot make it still runs.
    (void)xCreateMutex(nullptr, FALSE, PRODUCT_RUNNING_MUTEX, &running);
    app_set_instance(instance, show, __argc > 0 ? fs_leaf(__argv[0]) : nullptr);
    return app_main(__argc, __argv);
}
