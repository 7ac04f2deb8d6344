// Menu trees: numbered menus in static tables, top-level menus from MENU resources and
// sub-menus named by their parent and position. Opening a sub-menu or choosing an item
// hands a selection path (positions from the top down, then the item, then -1) to the
// functions of the top-level menu.
#ifndef TF_TOOLKIT_DESKTOP_MENU_H
#define TF_TOOLKIT_DESKTOP_MENU_H

#include <windows.h>

#include <cstdint>

#include "toolkit/base/error.h"

typedef ErrorBlock *(*MenuSelectionFunction)(const int32_t *path, HWND window);
typedef ErrorBlock *(*MenuPopupFunction)(const int32_t *path, HMENU menu, HWND window);

// One menu; a table ends with number -1.
struct MenuEntry {
    int32_t number;             // unique; 0 means no menu
    const char *resource_name;  // top-level menus; null for a sub-menu
    HMENU handle;
    uint32_t skip_mask;         // items not counted in the positions of its sub-menus
    int32_t parent;             // 0 for a top-level menu
    int32_t position;           // among the parent's items; refreshed when it opens
    MenuSelectionFunction selection;  // top-level menus only
    MenuPopupFunction popup;
};

struct MenuRegistration {
    MenuRegistration *next;
    MenuEntry *table;
};

// A path holds at most 14 positions, the item and -1.
const int MENU_PATH_LENGTH = 16;

// Links the table in front and checks that its menu resources exist; the menus themselves
// are made when the window system starts (menu_create_all), so a run that shows nothing loads
// no window library. The directory and name are not used.
[[nodiscard]] ErrorBlock *menu_register(const char *directory, const char *name, MenuEntry *table,
                                        MenuRegistration *registration);
// Makes the menus of every registered table (once) and of every table registered later.
[[nodiscard]] ErrorBlock *menu_create_all(void);
void menu_load_file(const char *directory, const char *name);
MenuEntry *menu_find(int32_t number);
MenuEntry *menu_find_handle(HMENU menu);
[[nodiscard]] ErrorBlock *menu_attach(HWND window, int32_t number);
void menu_destroy_all(void);
int32_t menu_current(void);

// Window messages.
void menu_on_popup(HWND window, HMENU menu, uint32_t word);
void menu_on_select(HWND window, uint32_t item_and_flags, HMENU menu);
void menu_on_command(HWND window, uintptr_t command);
// WM_DESTROY: takes the window's menu bar back before the system destroys it with the window,
// so it stays valid for the next window and is destroyed once, at close-down.
void menu_on_destroy(HWND window);

#endif
