// Program entry: records the instance, the show mode and the program's leaf name, and hands
// the process's arguments to app_main, whose result is the process's exit code.
#include <windows.h>

#include <cstdlib>

#include "app/app.h"
#include "toolkit/system/fs.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    app_set_instance(instance, show, __argc > 0 ? fs_leaf(__argv[0]) : nullptr);
    return app_main(__argc, __argv);
}
