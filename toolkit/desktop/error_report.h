// Shows an error to the user: a message box with the icon of its severity.
#ifndef TF_TOOLKIT_DESKTOP_ERROR_REPORT_H
#define TF_TOOLKIT_DESKTOP_ERROR_REPORT_H

#include "toolkit/base/error.h"

// Show an error to the user in a message box with its severity's icon (not error 23);
// nothing for null.
void error_report(const ErrorBlock *error);

#endif
