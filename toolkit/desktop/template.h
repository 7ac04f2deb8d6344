// Window templates: numbered dialog resources of the program's module, registered in tables
// that the registering module owns. The table registered last is searched first.
#ifndef TF_TOOLKIT_DESKTOP_TEMPLATE_H
#define TF_TOOLKIT_DESKTOP_TEMPLATE_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

// One template; a table ends with number 0. data is filled by template_load.
struct TemplateEntry {
    int32_t number;
    const DLGTEMPLATE *data;
    const char *name;  // the dialog resource
};

struct TemplateLink {
    TemplateLink *next;
    TemplateEntry *table;
};

// Empties the chain of tables (task start-up).
void template_reset(void);
// Links the table in front (when a link is given) and loads each entry's dialog resource;
// the first failure stops the walk. The directory and file name are accepted and ignored:
// templates always come from the program's own resources.
[[nodiscard]] ErrorBlock *template_load(const char *directory, const char *file_name,
                                         TemplateEntry *table, TemplateLink *link);
// Error 21 for a number no table has; error 7 ("Template %s not found.") for an entry whose
// resource was never loaded.
[[nodiscard]] ErrorBlock *template_find(int32_t number, const DLGTEMPLATE **data_out);
void template_close(void);

#endif
