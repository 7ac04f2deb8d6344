// The Options, Logging and New workspace dialogs: modeless, at most one of each; opening one
// that exists brings it to the front. OK applies the text fields and closes, Cancel and the
// close box only close; check boxes change their settings at once.
#ifndef TF_APP_DIALOGS_H
#define TF_APP_DIALOGS_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

enum {
    TEMPLATE_LOGGING = 258,
    TEMPLATE_OPTIONS = 259,
    TEMPLATE_NEWWORK = 260,
    DIALOG_OK = 1,
    DIALOG_CANCEL = 2,
    OPTIONS_TIME_RES = 1030,
    OPTIONS_UPDOWN = 1033,
    OPTIONS_RULES = 1032,
    OPTIONS_AUTO_INCREMENT = 1004,
    LOGGING_FILE = 1003,
    LOGGING_CHOOSE = 1028,
    LOGGING_VIEW = 1006,
    LOGGING_LOG = 1007,
    LOGGING_APPEND = 1008,
    NEWWORK_NAME = 1037,
};

[[nodiscard]] ErrorBlock *options_open(HWND parent);
[[nodiscard]] ErrorBlock *logging_open(HWND parent);
[[nodiscard]] ErrorBlock *newwork_open(HWND parent);
// The dialog's window, or null while it does not exist.
HWND options_window(void);
HWND logging_window(void);
HWND newwork_window(void);

#endif
