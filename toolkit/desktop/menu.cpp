// The registered menu tables, the current menu number and the selection paths.
#include "toolkit/desktop/menu.h"

#include "toolkit/desktop/error_report.h"
#include "toolkit/services/syscalls.h"

namespace {

MenuRegistration *registrations;
bool created;  // menu_create_all has run: tables registered later are made at once
int32_t current_menu;

// The menu resource of a top-level entry.
ErrorBlock *find_template(const MenuEntry *entry, const MENUTEMPLATEA **data_out)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource;
    HGLOBAL loaded;
    void *data;
    ErrorBlock *e = xFindResource(module, entry->resource_name, RT_MENU, &resource);
    if (!e)
        e = xLoadResource(module, resource, &loaded);
    if (!e)
        xLockResource(loaded, &data);
    if (!e)
        *data_out = static_cast<const MENUTEMPLATEA *>(data);
    return e;
}

// Parents come before their sub-menus; a sub-menu whose parent is not registered keeps no
// handle. With make false the resources are only checked.
ErrorBlock *fill_table(MenuEntry *table, bool make)
{
    for (MenuEntry *entry = table; entry->number != -1; entry++) {
        if (entry->resource_name) {
            const MENUTEMPLATEA *data;
            ErrorBlock *e = find_template(entry, &data);
            if (!e && make && !entry->handle)
                e = xLoadMenuIndirect(data, &entry->handle);
            if (e)
                return e;
        } else if (make) {
            MenuEntry *parent = menu_find(entry->parent);
            if (parent && parent->handle)
                xGetSubMenu(parent->handle, entry->position, &entry->handle);
        }
    }
    return nullptr;
}

int bits_below(uint32_t mask, int index)
{
    int n = 0;
    for (int i = 0; i < index && i < 32; i++)
        n += (mask >> i) & 1;
    return n;
}

// The path to an entry ending in final, and the top-level entry reached. The walk up is
// bounded, so a table whose parents form a loop cannot overrun the path.
MenuEntry *build_path(MenuEntry *entry, int32_t final, int32_t path[MENU_PATH_LENGTH])
{
    int32_t positions[MENU_PATH_LENGTH - 2];
    int depth = 0;
    while (entry->parent && depth < MENU_PATH_LENGTH - 2) {
        positions[depth++] = entry->position;
        MenuEntry *parent = menu_find(entry->parent);
        if (!parent)
            return nullptr;
        entry = parent;
    }
    if (entry->parent)
        return nullptr;
    int n = 0;
    while (depth)
        path[n++] = positions[--depth];
    path[n++] = final;
    path[n] = -1;
    return entry;
}

}  // namespace

ErrorBlock *menu_register(const char *, const char *, MenuEntry *table,
                          MenuRegistration *registration)
{
    registration->table = table;
    registration->next = registrations;
    registrations = registration;
    return fill_table(table, created);
}

ErrorBlock *menu_create_all(void)
{
    // Oldest table first, as they were registered.
    MenuRegistration *order[64];
    int count = 0;
    for (MenuRegistration *r = registrations; r && count < 64; r = r->next)
        order[count++] = r;
    while (count)
        if (ErrorBlock *e = fill_table(order[--count]->table, true))
            return e;
    created = true;
    return nullptr;
}

void menu_load_file(const char *, const char *)
{
}

MenuEntry *menu_find(int32_t number)
{
    if (!number)
        return nullptr;
    for (MenuRegistration *r = registrations; r; r = r->next)
        for (MenuEntry *entry = r->table; entry->number != -1; entry++)
            if (entry->number == number)
                return entry;
    return nullptr;
}

MenuEntry *menu_find_handle(HMENU menu)
{
    if (!menu)
        return nullptr;
    for (MenuRegistration *r = registrations; r; r = r->next)
        for (MenuEntry *entry = r->table; entry->number != -1; entry++)
            if (entry->handle == menu)
                return entry;
    return nullptr;
}

ErrorBlock *menu_attach(HWND window, int32_t number)
{
    MenuEntry *entry = menu_find(number);
    if (!entry)
        return nullptr;
    return xSetMenu(window, entry->handle);
}

void menu_destroy_all(void)
{
    for (MenuRegistration *r = registrations; r; r = r->next)
        for (MenuEntry *entry = r->table; entry->number != -1; entry++)
            if (!entry->parent && entry->handle) {
                // A menu that cannot be destroyed goes with the process.
                (void)xDestroyMenu(entry->handle);
                entry->handle = nullptr;
            }
    // Sub-menus went with their menus.
    for (MenuRegistration *r = registrations; r; r = r->next)
        for (MenuEntry *entry = r->table; entry->number != -1; entry++)
            entry->handle = nullptr;
    created = false;
}

int32_t menu_current(void)
{
    return current_menu;
}

void menu_on_popup(HWND window, HMENU menu, uint32_t word)
{
    MenuEntry *entry = menu_find_handle(menu);
    if (!entry)
        return;
    int index = static_cast<int>(word & 0xFFFF);
    MenuEntry *parent = menu_find(entry->parent);
    entry->position = index - (parent ? bits_below(parent->skip_mask, index) : 0);
    current_menu = entry->number;
    int32_t path[MENU_PATH_LENGTH];
    MenuEntry *top = build_path(entry, -1, path);
    if (top && top->popup)
        error_report(top->popup(path, menu, window));
}

void menu_on_select(HWND, uint32_t item_and_flags, HMENU menu)
{
    if ((item_and_flags >> 16) == 0xFFFF && !menu)
        return;  // the menu is closing
    if (MenuEntry *entry = menu_find_handle(menu))
        current_menu = entry->number;
}

void menu_on_command(HWND window, uintptr_t command)
{
    MenuEntry *entry = menu_find(current_menu);
    if (!entry)
        return;
    int32_t path[MENU_PATH_LENGTH];
    MenuEntry *top = build_path(entry, static_cast<int32_t>(command & 0xFFFF), path);
    if (top && top->selection)
        error_report(top->selection(path, window));
}

void menu_on_destroy(HWND window)
{
    HMENU bar;
    xGetMenu(window, &bar);
    if (bar && menu_find_handle(bar))
        SetMenu(window, nullptr);
}
