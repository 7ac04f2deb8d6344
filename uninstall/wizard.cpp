// The wizard: a main window and three pages, all of the class "Uninstall" and made from dialog
// templates without a dialog procedure, so that the class procedure below serves them. Each
// page runs its own message loop until a button closes it. The removal happens only after the
// user has gone on from the second page, and a stop before that leaves everything in place.
#include "uninstall/wizard.h"

#include <string>

#include "product.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"
#include "uninstall/removal.h"
#include "uninstall/sys_uninstall.h"
#include "uninstall/wizard_ids.h"

namespace {

enum PageResult { PAGE_ON, PAGE_BACK };

struct Page {
    const char *template_name;
    int texts[3];    // static controls
    int strings[3];  // what each shows
    bool has_back;
    // On the last page the removal is done: Escape and closing the window finish like OK,
    // since stopping there would only leave the deferred objects behind.
    bool last;
};

const Page prompt1 = {"Prompt1", {1011, 1012, 1013}, {1011, 1012, 1013}, false, false};
const Page prompt2 = {"Prompt2", {1014, 1015, 1016}, {1014, 1015, 1016}, true, false};
const Page prompt3 = {"Prompt3", {1018, 1019, 1020}, {1018, 1019, 1020}, false, true};
// The last page when something of the product could not be removed.
const Page prompt3_incomplete = {"Prompt3", {1018, 1019, 1020},
                                 {1018, WIZARD_STRING_INCOMPLETE, WIZARD_STRING_AGAIN}, false,
                                 true};

HINSTANCE instance;
ATOM class_atom;
HWND main_window;
HWND page_window;  // the showing page, null once it is closed
const Page *page_showing;
PageResult page_result;

// The string of the number, or the empty text when the table has none.
void load_string(int id, char *buffer, int size)
{
    if (LoadStringA(instance, static_cast<UINT>(id), buffer, size) <= 0)
        buffer[0] = 0;
}

void close_page(PageResult result)
{
    page_result = result;
    HWND page = page_window;
    page_window = nullptr;
    (void)xDestroyWindow(page);  // the page is gone from the wizard either way
}

// Asks the string's question, with "%s" in it replaced by the detail, and gives the answer.
int ask(int id, UINT buttons, const char *detail = "")
{
    char caption[64], question[512];
    load_string(WIZARD_STRING_CAPTION, caption, sizeof caption);
    load_string(id, question, sizeof question);
    std::string text = question;
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, detail);
    return MessageBoxA(main_window, text.c_str(), caption, buttons);
}

void ask_to_stop(void)
{
    if (page_showing && page_showing->last) {
        close_page(PAGE_ON);
        return;
    }
    if (ask(WIZARD_STRING_STOP, MB_YESNO | MB_ICONQUESTION) == IDYES)
        xPostQuitMessage(0);
}

// The program holds its mutex from its start to its end, whatever ends it; one that exists
// but is not open to this user is there all the same.
bool program_running(void)
{
    HANDLE mutex;
    ErrorBlock *e = xOpenMutex(SYNCHRONIZE, FALSE, PRODUCT_RUNNING_MUTEX, &mutex);
    if (!e)
        (void)xCloseHandle(mutex);  // the mutex was found: that is the answer
    return !e || e->number == ERROR_ACCESS_DENIED;
}

void page_command(int id)
{
    if (id == IDOK)
        close_page(PAGE_ON);
    else if (id == WIZARD_BACK && page_showing->has_back)
        close_page(PAGE_BACK);
    else if (id == IDCANCEL)
        ask_to_stop();
}

LRESULT CALLBACK class_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window == main_window && message == WM_CLOSE) {
        ask_to_stop();
        return 0;
    }
    if (window == page_window && page_showing && message == WM_COMMAND &&
        HIWORD(wparam) == BN_CLICKED) {
        page_command(LOWORD(wparam));
        return 0;
    }
    return DefDlgProcA(window, message, wparam, lparam);
}

// The message's own window or its nearest ancestor of the class, for dialog navigation.
HWND dialog_of(HWND window)
{
    for (; window; window = GetParent(window)) {
        if (GetClassWord(window, GCW_ATOM) == class_atom)
            return window;
    }
    return nullptr;
}

PageResult show_page(const Page &page)
{
    // A page that cannot be shown cannot be confirmed: stop before anything is removed. The
    // last page only reports, so the program goes on to remove what it deferred.
    if (xCreateDialogParam(instance, page.template_name, main_window, nullptr, 0, &page_window)) {
        if (page.last)
            return PAGE_ON;
        ExitProcess(0);
    }
    page_showing = &page;
    for (int i = 0; i < 3; i++) {
        char text[256];
        load_string(page.strings[i], text, sizeof text);
        SetDlgItemTextA(page_window, page.texts[i], text);
    }
    HWND button;
    if (!xGetDlgItem(page_window, IDOK, &button))
        (void)xSetFocus(button, nullptr);  // the focus is only helped, not owed
    while (page_window) {
        MSG message;
        BOOL got;
        // The quit message while a page shows ends the program at once.
        if (xGetMessage(&message, nullptr, 0, 0, &got) || !got)
            ExitProcess(0);
        HWND dialog = dialog_of(message.hwnd);
        if (dialog && IsDialogMessageW(dialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    page_showing = nullptr;
    return page_result;
}

}  // namespace

ErrorBlock *wizard_open(HINSTANCE program, int show)
{
    instance = program;
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = class_procedure;
    window_class.cbWndExtra = DLGWINDOWEXTRA;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, "!Uninstall");
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<const char *>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = "Uninstall";
    ErrorBlock *e = xRegisterClass(&window_class, &class_atom);
    if (e) {
        char caption[64], text[256];
        load_string(WIZARD_STRING_CAPTION, caption, sizeof caption);
        load_string(WIZARD_STRING_NO_CLASS, text, sizeof text);
        MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
        return e;
    }
    e = xCreateDialogParam(instance, "Uninstall", nullptr, nullptr, 0, &main_window);
    if (!e)
        ShowWindow(main_window, show);
    return e;
}

// Removes the product's objects, asking to try again while some could not be removed. True
// when nothing is left; false when the user leaves them.
bool remove_objects(const char *script_name)
{
    for (;;) {
        removal_forget_left();
        removal_forget_deferred();
        // What could not be removed is noted as left; a script that cannot be read removes
        // nothing, and the removal is not complete.
        ErrorBlock *e = removal_run_script(script_name, REMOVAL_OBJECTS);
        if (!e && !*removal_left())
            return true;
        char reason[256];
        std::string unread =
            e ? std::string(script_name) + ": " + syserr_reason(e, reason, sizeof reason) : "";
        int answer = e ? ask(WIZARD_STRING_NO_SCRIPT, MB_RETRYCANCEL | MB_ICONWARNING,
                             unread.c_str())
                       : ask(WIZARD_STRING_LEFT, MB_RETRYCANCEL | MB_ICONWARNING, removal_left());
        if (answer != IDRETRY)
            return false;
    }
}

void wizard_run(const char *script_name)
{
    do
        show_page(prompt1);
    while (show_page(prompt2) == PAGE_BACK);
    bool complete = true;
    if (script_name) {
        // Nothing is removed while the program runs: its files are in use, and it would store
        // its settings again when it ends.
        while (program_running()) {
            if (ask(WIZARD_STRING_RUNNING, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
                ExitProcess(0);
        }
        complete = remove_objects(script_name);
        if (complete) {
            // Entries that stay only list a program that is gone.
            (void)removal_run_script(script_name, REMOVAL_ENTRIES);
            removal_delete_settings();
        } else {
            // Uninstall and its script stay, so that the entry can start them again.
            removal_forget_deferred();
        }
    }
    show_page(complete ? prompt3 : prompt3_incomplete);
}
