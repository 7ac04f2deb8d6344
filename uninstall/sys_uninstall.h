// The checked system calls that only Uninstall makes, of the same family and with the same
// error texts as the program's own (toolkit/services/syscalls.h), which Uninstall shares.
#ifndef TF_UNINSTALL_SYS_UNINSTALL_H
#define TF_UNINSTALL_SYS_UNINSTALL_H

#include <windows.h>

#include "toolkit/base/error.h"

[[nodiscard]] ErrorBlock *xCreateDialogParam(HINSTANCE instance, const char *template_name,
                                             HWND parent, DLGPROC procedure, LPARAM parameter,
                                             HWND *window_out);

#endif
