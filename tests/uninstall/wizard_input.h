// Uninstall's pages as seen from outside its process, found below its main window (found with
// the fixture's window searches). Shared by the Uninstall tests and the driver that takes the
// installed product's Uninstall through its pages. Win32 only, so it serves programs without
// the test framework too.
#ifndef TF_TESTS_UNINSTALL_WIZARD_INPUT_H
#define TF_TESTS_UNINSTALL_WIZARD_INPUT_H

#include <windows.h>

#include <cstring>

#include "fixture/window_search.h"

// The page showing in Uninstall's main window, or null.
inline HWND wizard_page(HWND main_window)
{
    return main_window ? FindWindowExA(main_window, nullptr, "Uninstall", nullptr) : nullptr;
}

// The page holds the control and it shows the text.
inline bool wizard_page_shows(HWND page, int control, const char *text)
{
    char shown[256] = "";
    if (!page || !GetDlgItem(page, control))
        return false;
    GetDlgItemTextA(page, control, shown, sizeof shown);
    return strcmp(shown, text) == 0;
}

#endif
