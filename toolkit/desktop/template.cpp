// The chain of template tables and the loading of their dialog resources.
#include "toolkit/desktop/template.h"

#include "toolkit/services/syscalls.h"

namespace {

// The number of the error that template_find gives for an entry whose data is still null.
const int32_t ERR_TEMPLATE_NOT_FOUND = 7;  // "{ETEMP}"

TemplateLink *chain;

}  // namespace

void template_reset(void)
{
    chain = nullptr;
}

ErrorBlock *template_load(const char *, const char *, TemplateEntry *table, TemplateLink *link)
{
    // The table is linked before anything is loaded, so it stays in the chain when a resource
    // fails; template_find then meets entries with null data there. Without a link the entries are
    // loaded but template_find cannot reach them.
    if (link) {
        link->table = table;
        link->next = chain;
        chain = link;
    }
    HMODULE module = GetModuleHandleA(nullptr);
    for (TemplateEntry *entry = table; entry->number; entry++) {
        HRSRC resource;
        HGLOBAL loaded;
        void *data;
        ErrorBlock *e = xFindResource(module, entry->name, RT_DIALOG, &resource);
        if (!e)
            e = xLoadResource(module, resource, &loaded);
        if (e)
            return e;
        xLockResource(loaded, &data);
        entry->data = static_cast<const DLGTEMPLATE *>(data);
    }
    return nullptr;
}

ErrorBlock *template_find(int32_t number, const DLGTEMPLATE **data_out)
{
    // Tables are searched from the newest to the oldest, so a number in a later table hides the
    // same number in an earlier one.
    for (TemplateLink *link = chain; link; link = link->next)
        for (TemplateEntry *entry = link->table; entry->number; entry++) {
            if (entry->number != number)
                continue;
            // Never hand the system a null template: the resource failed to load.
            if (!entry->data)
                return error_from_number_args(ERR_TEMPLATE_NOT_FOUND, entry->name);
            *data_out = entry->data;
            return nullptr;
        }
    return error_from_number_args(ERR_TEMPX, static_cast<int>(number));
}

void template_close(void)
{
}
