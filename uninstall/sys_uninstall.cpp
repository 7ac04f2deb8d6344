// Checked calls that only Uninstall makes: dialogs made from named templates.
#include "uninstall/sys_uninstall.h"

#include "toolkit/services/syserr.h"

ErrorBlock *xCreateDialogParam(HINSTANCE instance, const char *template_name, HWND parent,
                               DLGPROC procedure, LPARAM parameter, HWND *window_out)
{
    HWND window = CreateDialogParamA(instance, template_name, parent, procedure, parameter);
    syserr_store(window_out, window);
    return window ? nullptr : syserr_from_last("CreateDialog", nullptr);
}
