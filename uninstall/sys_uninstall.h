// The checked system calls that only Uninstall makes, of the same family and with the same
// error texts as the program's own (toolkit/system/syscalls.h), which Uninstall shares.
#ifndef TF_UNINSTALL_SYS_UNINSTALL_H
#define TF_UNINSTALL_SYS_UNINSTALL_H

#include <windows.h>

#include "toolkit/core/error.h"

ErrorBlock *xCreateDialogParam(HINSTANCE instance, const char *template_name, HWND parent,
                               DLGPROC procedure, LPARAM parameter, HWND *window_out);
// One key at a time: a key that still has sub-keys stays, as the system decides.
ErrorBlock *xRegDeleteKey(HKEY key, const char *sub_key);
ErrorBlock *xRegDeleteValue(HKEY key, const char *value_name);

#endif
