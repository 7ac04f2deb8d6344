// The Info window: the program's name, version and date, author and rights notice, and three
// links (e-mail, the maker's web site, the product's home page) opened with the shell. At
// most one exists; asking again brings it to the front.
#ifndef TF_TOOLKIT_DESKTOP_INFO_H
#define TF_TOOLKIT_DESKTOP_INFO_H

#include <windows.h>

#include "toolkit/base/error.h"

enum {
    TEMPLATE_INFO = 3,
    INFO_OK = 1,
    INFO_NAME = 1012,
    INFO_VERSION = 1013,
    INFO_AUTHOR = 1014,
    INFO_COPYRIGHT = 1015,
    INFO_EMAIL = 1016,
    INFO_WEB = 1000,
    INFO_HOME = 1018,
};

extern HWND info_window;

// Task start-up's last step: registers and loads the toolkit's template set, which holds the
// Info window's template.
[[nodiscard]] ErrorBlock *info_templates_load(void);

// version in hundredths (109 shows as 1.09), followed by the date text.
[[nodiscard]] ErrorBlock *info_window_open(HWND parent, int version, const char *date);
// The same with the program name from name_format (null: "{NAME}").
[[nodiscard]] ErrorBlock *info_window_open_named(HWND parent, int version, const char *date,
                                                 const char *name_format);
// The address a link icon opens: its scheme joined to its token's text; false for an icon
// that is no link or an address too long for the buffer.
bool info_link_target(int icon, char *target, int size);

#endif
