// Uninstall's window: the class "Uninstall" whose procedure serves the main window and the
// three pages made from dialog templates, the pages one after the other with Back and the
// stop question, and the removal carried out between the second page and the last.
#ifndef TF_UNINSTALL_WIZARD_H
#define TF_UNINSTALL_WIZARD_H

#include <windows.h>

#include "toolkit/base/error.h"

// Registers the class and opens the main window with the show command. When the class cannot
// be registered the user is told, and nothing else is done.
[[nodiscard]] ErrorBlock *wizard_open(HINSTANCE instance, int show);

// Shows the pages, and runs the script (when there is one) and deletes the program's settings
// once the user has gone on from the second page and the program is not running. When some of
// the product's objects cannot be removed, the user is told which and may try again; left
// there, they keep the registry entries, the script and Uninstall itself, and the last page
// says that the removal is incomplete. Does not return when the user stops, or when a page
// cannot be shown: then nothing more is removed.
void wizard_run(const char *script_name);

#endif
