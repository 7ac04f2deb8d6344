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

// The New workspace dialog's OK stores the present set-up under the typed name, asking before
// it replaces a stored workspace; the function set here is called first, so that what the
// main window shows is part of the set-up.
void dialogs_set_taker(ErrorBlock *(*take_fields)(void));
// A Yes/No question with a name in it, over the window, No by default: whether Yes was chosen.
bool dialogs_ask_yes(HWND window, const char *format, const char *name);
// Fills the open dialogs again from the settings (another workspace was opened).
[[nodiscard]] ErrorBlock *dialogs_refill(void);

[[nodiscard]] ErrorBlock *dialogs_options_open(HWND parent);
[[nodiscard]] ErrorBlock *dialogs_logging_open(HWND parent);
[[nodiscard]] ErrorBlock *dialogs_newwork_open(HWND parent);
// The dialog's window, or null while it does not exist.
HWND dialogs_options_window(void);
HWND dialogs_logging_window(void);
HWND dialogs_newwork_window(void);

#endif
