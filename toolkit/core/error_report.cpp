// Shows an error to the user in a modal message box captioned with the task's title.
#include <windows.h>

#include "toolkit/core/error.h"
#include "toolkit/core/task.h"

void error_report(const ErrorBlock *error)
{
    // Error 23 marks an error that was already shown.
    if (!error || error->number == ERR_REP)
        return;
    MessageBoxA(nullptr, error->text, task_title(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}
