// Opening what a View button names in the shell: the first directory of a "|" list, or a
// file. Only an object that exists is handed to the shell; anything else is refused with a
// message, so that no typed text is ever run as a command.
#ifndef TF_APP_VIEW_H
#define TF_APP_VIEW_H

#include <windows.h>

#include "toolkit/base/error.h"

[[nodiscard]] ErrorBlock *view_open(HWND owner, const char *text);

#endif
