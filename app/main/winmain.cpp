// Program entry: records the instance and show mode and hands the arguments to app_main.
#include <windows.h>

#include <cstdlib>

#include "app/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    app_set_instance(instance, show);
    return app_main(__argc, __argv);
}
