// Stand-ins for operations that other parts of the toolkit own and that are not in the
// program yet. Each is the smallest behaviour that keeps its callers correct; each goes
// when its module lands.
#include <windows.h>

#include "toolkit/core/help.h"
#include "toolkit/core/info.h"

// Placeholder: the Info window (its template is not among the resources yet).
ErrorBlock *info_templates_load(void)
{
    return nullptr;
}

// Placeholder: help requests are not answered; the system's own handling applies.
bool help_on_message(HWND, UINT, WPARAM, LPARAM)
{
    return false;
}
