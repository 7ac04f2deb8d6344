// The help file's place: beside the program, as its installed "App Paths" entry names it.
#include "app/help_file.h"

#include "toolkit/desktop/help.h"

namespace {

const char help_file[] =
    "<HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
    "Twinfolds.exe\\Path>\\Twinfolds.chm";

}  // namespace

ErrorBlock *help_file_open(HWND window)
{
    return help_open(window, help_file);
}
