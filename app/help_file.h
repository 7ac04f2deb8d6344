// The program's help file, which the "App Paths" entry of the installed program locates.
// Opened from the main window and from every dialog (Help / Help... and F1).
#ifndef TF_APP_HELP_FILE_H
#define TF_APP_HELP_FILE_H

#include <windows.h>

#include "toolkit/base/error.h"

// Opens the help file for the window.
[[nodiscard]] ErrorBlock *help_file_open(HWND window);

#endif
