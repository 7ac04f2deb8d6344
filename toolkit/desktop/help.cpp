// Help requests and the help file. The context help mode lasts from Shift+F1 to the next
// button press anywhere in the task, which the mouse hook swallows so the clicked control
// does not act on it.
#include "toolkit/desktop/help.h"

#include <htmlhelp.h>

#include "toolkit/desktop/event.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/cursors.h"
#include "toolkit/services/fs.h"
#include "toolkit/desktop/window.h"

namespace {

bool context_mode;

// HTML Help lives in hhctrl.ocx, loaded the first time help is shown. False when the viewer
// cannot be loaded.
bool html_help(HWND window, const char *file, UINT command, DWORD_PTR data)
{
    typedef HWND(WINAPI * HtmlHelpFunction)(HWND, LPCSTR, UINT, DWORD_PTR);
    static HtmlHelpFunction function;
    if (!function) {
        if (HMODULE module = LoadLibraryA("hhctrl.ocx"))
            function = reinterpret_cast<HtmlHelpFunction>(
                reinterpret_cast<void *>(GetProcAddress(module, "HtmlHelpA")));
    }
    if (!function)
        return false;
    function(window, file, command, data);
    return true;
}

bool is_press(uint32_t message)
{
    return message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK ||
           message == WM_NCRBUTTONDOWN || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
}

ErrorBlock *on_mouse(void *object, void *, void *window, const void *, uint32_t message,
                     int *swallow)
{
    if (!is_press(message))
        return nullptr;
    event_deregister_mouse_hook(on_mouse, object, nullptr);
    PointerBlock pointer;
    if (!pointer_get_info(&pointer))
        help_request(static_cast<HWND>(pointer.window), pointer.icon, static_cast<HWND>(window));
    cursors_hourglass_off();
    cursors_hourglass_set_style(0);
    context_mode = false;
    *swallow = 1;
    return nullptr;
}

void on_help(HWND window, const HELPINFO *info)
{
    if (GetKeyState(VK_F1) < 0) {
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
            return;
        if (GetKeyState(VK_SHIFT) < 0) {
            help_context_mode_start(window);
            return;
        }
    }
    if (info->iContextType == HELPINFO_MENUITEM)
        return;  // the menu services build the selection path and call nothing
    HWND item = static_cast<HWND>(info->hItemHandle);
    if (item == window)
        help_request(window, -1, nullptr);
    else
        help_request(window, info->iCtrlId, item);
}

bool on_context_menu(HWND window, HWND clicked, LPARAM position)
{
    if (clicked != window) {
        help_request(window, GetDlgCtrlID(clicked), clicked);
        return true;
    }
    LRESULT hit = 0;
    window_hit_test(window, static_cast<short>(LOWORD(position)),
                    static_cast<short>(HIWORD(position)), &hit);
    if (hit != HTCLIENT)
        return false;
    help_request(window, -1, nullptr);
    return true;
}

}  // namespace

void help_request(HWND window, int icon, HWND position)
{
    const char *text = nullptr;
    if (event_dispatch_help(window, icon, &text) != HELP_ANSWERED || !text || !position)
        return;
    POINT corner = {0, 0};
    ClientToScreen(position, &corner);
    HH_POPUP popup = {};
    popup.cbStruct = sizeof popup;
    popup.pt = corner;
    popup.pszText = text;
    popup.clrForeground = popup.clrBackground = static_cast<COLORREF>(-1);
    popup.rcMargins = {-1, -1, -1, -1};
    html_help(position, nullptr, HH_DISPLAY_TEXT_POPUP, reinterpret_cast<DWORD_PTR>(&popup));
}

void help_context_mode_start(HWND window)
{
    if (context_mode)
        return;
    if (event_register_mouse_hook(on_mouse, window, nullptr))
        return;
    cursors_hourglass_set_style(1);
    cursors_hourglass_on();
    context_mode = true;
}

bool help_context_mode_active(void)
{
    return context_mode;
}

ErrorBlock *help_open(HWND window, const char *path)
{
    char file[1024];
    ErrorBlock *e = fs_canonicalise(path, file, sizeof file);
    if (e)
        return e;
    // HTML Help shows nothing at all for a file that is not there: say so instead.
    ObjectInfo info;
    if (fs_read_info(file, &info) || info.type != OBJECT_FILE ||
        !html_help(window, file, HH_DISPLAY_TOPIC, 0))
        return error_from_format(0, "{ENOHELP}", file);
    return nullptr;
}

bool help_on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_HELP) {
        on_help(window, reinterpret_cast<const HELPINFO *>(lparam));
        return true;
    }
    return on_context_menu(window, reinterpret_cast<HWND>(wparam), lparam);
}
