// Checked calls that only Uninstall makes: dialogs made from named templates and the
// deletion of registry keys and values. Registry functions return their error code instead
// of setting the last-error code, so those failures are reported with that code.
#include "uninstall/sys_uninstall.h"

#include "toolkit/system/syserr.h"

ErrorBlock *xCreateDialogParam(HINSTANCE instance, const char *template_name, HWND parent,
                               DLGPROC procedure, LPARAM parameter, HWND *window_out)
{
    HWND window = CreateDialogParamA(instance, template_name, parent, procedure, parameter);
    syserr_store(window_out, window);
    return window ? nullptr : syserr_from_last("CreateDialog", nullptr);
}

ErrorBlock *xRegDeleteKey(HKEY key, const char *sub_key)
{
    LONG code = RegDeleteKeyA(key, sub_key);
    return code ? syserr_from_code(code, "RegDeleteKey", "%s", sub_key) : nullptr;
}

ErrorBlock *xRegDeleteValue(HKEY key, const char *value_name)
{
    LONG code = RegDeleteValueA(key, value_name);
    return code ? syserr_from_code(code, "RegDeleteValue", "%s", value_name) : nullptr;
}
