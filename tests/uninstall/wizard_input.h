// Finding Uninstall's windows from outside its process and driving them as a user would:
// keys and clicks go through the system's input queue to the foreground window. Shared by the
// Uninstall tests and the driver that takes the installed product's Uninstall through its
// pages. Win32 only, so it serves programs without the test framework too.
#ifndef TF_TESTS_UNINSTALL_WIZARD_INPUT_H
#define TF_TESTS_UNINSTALL_WIZARD_INPUT_H

#include <windows.h>

#include <cstring>

struct WizardSearch {
    DWORD process;  // 0: any process
    const char *class_name;
    HWND found;
};

inline BOOL CALLBACK wizard_find_window(HWND window, LPARAM data)
{
    WizardSearch *search = reinterpret_cast<WizardSearch *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[32];
    if ((!search->process || process == search->process) && IsWindowVisible(window) &&
        GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, search->class_name) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the class (any case) that the process owns.
inline HWND wizard_top_window(DWORD process, const char *class_name)
{
    WizardSearch search = {process, class_name, nullptr};
    EnumWindows(wizard_find_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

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

// The window brought to the front, waiting (up to two seconds) until it is: keys sent before
// the change has been made go to the window that was in front.
inline void wizard_bring_to_front(HWND top)
{
    SetForegroundWindow(top);
    for (int i = 0; i < 200 && GetForegroundWindow() != top; i++)
        Sleep(10);
}

inline void wizard_press_key(HWND top, WORD key)
{
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    wizard_bring_to_front(top);
    SendInput(2, inputs, sizeof(INPUT));
}

// The click goes to whatever is under the pointer when it is taken from the queue: it is
// sent once the pointer is at the control's centre and the control is what a click there hits.
inline void wizard_click(HWND top, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    wizard_bring_to_front(top);
    SetCursorPos(at.x, at.y);
    for (int i = 0; i < 200; i++) {
        POINT now;
        if (GetCursorPos(&now) && now.x == at.x && now.y == at.y && WindowFromPoint(at) == control)
            break;
        Sleep(10);
    }
    Sleep(30);  // Wine moves the pointer a moment later: a click sent at once lands where it was
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

#endif
