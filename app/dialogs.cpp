// The three dialogs share one life cycle, described per dialog by a record of its template,
// its window and what it does on opening, on a click and on OK. An apply that fails keeps
// the dialog open with what the user typed, and the error is shown.
#include "app/dialogs.h"

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/help_file.h"
#include "app/input_text.h"
#include "app/settings.h"
#include "app/view.h"
#include "app/workspace.h"
#include "engine/rules.h"
#include "toolkit/base/error.h"
#include "toolkit/desktop/event.h"
#include "toolkit/base/messages.h"
#include "toolkit/desktop/task.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/services/settings_store.h"
#include "toolkit/services/shell.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/desktop/icon_control.h"
#include "toolkit/desktop/focus.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/desktop/window.h"

namespace {

enum {
    TEXT_READ_SIZE = 1024,  // the rule, time and log file fields are read up to 1023 characters
    FILETYPE_TEXT = 0xFFF,
};

struct Dialog {
    int template_number;
    HWND window;
    ErrorBlock *(*fill)(HWND window);
    ErrorBlock *(*click)(HWND window, int icon);  // controls other than OK and Cancel
    ErrorBlock *(*apply)(HWND window);
};

// A check box and the setting it flips.
struct CheckBox {
    int icon;
    int32_t *setting;
};

void flip(HWND window, int icon, const CheckBox *boxes, int count)
{
    for (int i = 0; i < count; i++) {
        if (boxes[i].icon == icon) {
            *boxes[i].setting = 1 - *boxes[i].setting;
            settings_store_mark_set(boxes[i].setting);
            icon_control_set_selected(window, icon, *boxes[i].setting);
        }
    }
}

// Options

const CheckBox options_boxes[] = {{OPTIONS_AUTO_INCREMENT, &settings.scrap_history}};

ErrorBlock *options_fill(HWND window)
{
    sys_updown_set_range(window, OPTIONS_UPDOWN, 0, TIME_RES_MAX);
    icon_set_text_format(window, OPTIONS_TIME_RES, "%d", settings.time_res);
    // The rules one to a line, in list order.
    std::string text;
    int position = 0;
    while (const char *rule = rules_next(&position)) {
        text += rule;
        text += "\r\n";
    }
    icon_set_text(window, OPTIONS_RULES, text.c_str());
    icon_control_set_selected(window, OPTIONS_AUTO_INCREMENT, settings.scrap_history);
    return nullptr;
}

ErrorBlock *options_click(HWND window, int icon)
{
    flip(window, icon, options_boxes, 1);
    return nullptr;
}

// The time resolution is checked before anything changes; the rules replace the old ones
// only when every one was added. The rule field is read whole, however long the list it was
// filled with: a cut text would drop the last rules.
ErrorBlock *options_apply(HWND window)
{
    char text[TEXT_READ_SIZE];
    icon_get_text(window, OPTIONS_TIME_RES, text, sizeof text);
    int32_t time_res = settings.time_res;
    ErrorBlock *e = input_text_time_res(text, &time_res);
    if (e)
        return error_from_format(e->number, "{EFIELDTIMERES}", text, TIME_RES_MAX);
    std::vector<char> rules(GetWindowTextLengthA(GetDlgItem(window, OPTIONS_RULES)) + 1);
    icon_get_text(window, OPTIONS_RULES, rules.data(), static_cast<int>(rules.size()));
    e = input_text_rules_replace(rules.data());
    if (!e)
        settings.time_res = time_res;
    return e;
}

// Logging

const CheckBox logging_boxes[] = {{LOGGING_LOG, &settings.log},
                                  {LOGGING_APPEND, &settings.log_append}};

ErrorBlock *logging_fill(HWND window)
{
    icon_control_set_selected(window, LOGGING_LOG, settings.log);
    icon_control_set_selected(window, LOGGING_APPEND, settings.log_append);
    icon_set_text(window, LOGGING_FILE, settings.log_file);
    return nullptr;
}

// The save-as dialog's choice goes into the field; nothing is written to the file.
ErrorBlock *logging_chosen(const char *name, int)
{
    if (HWND window = dialogs_logging_window())
        icon_set_text(window, LOGGING_FILE, name);
    return nullptr;
}

ErrorBlock *logging_click(HWND window, int icon)
{
    char name[SETTINGS_PATH_SIZE];
    icon_get_text(window, LOGGING_FILE, name, sizeof name);
    if (icon == LOGGING_VIEW)
        return view_open(window, name);
    if (icon == LOGGING_CHOOSE)
        return shell_save_as_dialog(name, sizeof name, FILETYPE_TEXT, logging_chosen, window);
    flip(window, icon, logging_boxes, 2);
    return nullptr;
}

// A name too long for its setting is refused, as the main window's fields refuse theirs: a cut
// name could name another file.
ErrorBlock *logging_apply(HWND window)
{
    char name[TEXT_READ_SIZE];
    icon_get_text(window, LOGGING_FILE, name, sizeof name);
    if (!settings_path_fits(name))
        return error_from_format(0, "{EFILELONG}", "Log file");
    strcpy(settings.log_file, name);
    return nullptr;
}

// New workspace

ErrorBlock *(*newwork_taker)(void);

// An apply's answer that keeps the dialog open without an error to show.
ErrorBlock stays_open;

// A name that cannot be used, or a replacement the user does not want, keeps the dialog open
// with the name, to be changed.
ErrorBlock *newwork_apply(HWND window)
{
    char name[TEXT_READ_SIZE];
    icon_get_text(window, NEWWORK_NAME, name, sizeof name);
    ErrorBlock *e = workspace_check_name(name);
    if (e)
        return e;
    if (workspace_exists(name) && !dialogs_ask_yes(window, "{ASKWSREPLACE}", name))
        return &stays_open;
    if (newwork_taker && (e = newwork_taker()))
        return e;
    return workspace_store(name);
}

Dialog dialogs[] = {
    {TEMPLATE_OPTIONS, nullptr, options_fill, options_click, options_apply},
    {TEMPLATE_LOGGING, nullptr, logging_fill, logging_click, logging_apply},
    {TEMPLATE_NEWWORK, nullptr, nullptr, nullptr, newwork_apply},
};
Dialog &options_dialog = dialogs[0];
Dialog &logging_dialog = dialogs[1];
Dialog &newwork_dialog = dialogs[2];

ErrorBlock *on_click(void *, void *user, const PointerBlock *pointer);
ErrorBlock *on_close(void *, void *user);
ErrorBlock *dialog_close(Dialog *dialog, bool apply);

// Up and Down in the time resolution field step it by one. The up-down control would do it
// itself, but Wine's control steps once more, down, when the pointer rests over its arrows (the
// timer that ends an arrow's pressed look repeats a step with no direction): Up did nothing
// and Down took two. Claimed here, the keys never reach it.
ErrorBlock *options_step(HWND window, int icon, int32_t *key)
{
    int delta = *key == (KEY_VIRTUAL | VK_UP) ? 1 : *key == (KEY_VIRTUAL | VK_DOWN) ? -1 : 0;
    if (icon != OPTIONS_TIME_RES || !delta)
        return nullptr;
    *key = KEY_CLAIMED;
    sys_updown_step(window, OPTIONS_UPDOWN, delta);
    return nullptr;
}

// Escape cancels the dialog wherever the focus is: the multi-line rule field takes every key
// it is given, so dialog navigation would never see it there. F1 opens the help file.
ErrorBlock *on_key(void *, void *user, int icon, int32_t *key)
{
    Dialog *dialog = static_cast<Dialog *>(user);
    if (*key == (KEY_VIRTUAL | VK_F1)) {
        *key = KEY_CLAIMED;
        return help_file_open(dialog->window);
    }
    ErrorBlock *e = dialog == &options_dialog ? options_step(dialog->window, icon, key) : nullptr;
    if (e || *key != (KEY_VIRTUAL | VK_ESCAPE))
        return e;
    *key = KEY_CLAIMED;
    return dialog_close(dialog, false);
}

ErrorBlock *dialog_close(Dialog *dialog, bool apply)
{
    if (apply && dialog->apply) {
        if (ErrorBlock *e = dialog->apply(dialog->window))
            return e == &stays_open ? nullptr : e;
    }
    event_deregister_key(on_key, dialog->window, dialog);
    event_deregister_click(on_click, dialog->window, dialog);
    event_deregister_close(on_close, dialog->window, dialog);
    HWND parent = GetWindow(dialog->window, GW_OWNER);
    ErrorBlock *e = window_delete(&dialog->window);
    focus_returns(parent);
    return e;
}

ErrorBlock *on_click(void *, void *user, const PointerBlock *pointer)
{
    Dialog *dialog = static_cast<Dialog *>(user);
    if (pointer->icon == DIALOG_OK || pointer->icon == DIALOG_CANCEL)
        return dialog_close(dialog, pointer->icon == DIALOG_OK);
    return dialog->click ? dialog->click(dialog->window, pointer->icon) : nullptr;
}

ErrorBlock *on_close(void *, void *user)
{
    return dialog_close(static_cast<Dialog *>(user), false);
}

ErrorBlock *dialog_open(Dialog *dialog, HWND parent)
{
    if (dialog->window)
        return window_to_front(dialog->window, 0, nullptr);
    ErrorBlock *e = window_create_child(dialog->template_number, &dialog->window, parent);
    if (e)
        return e;
    e = event_register_key(on_key, dialog->window, dialog);
    if (!e)
        e = event_register_click(on_click, dialog->window, dialog);
    if (!e)
        e = event_register_close(on_close, dialog->window, dialog);
    if (!e && dialog->fill)
        e = dialog->fill(dialog->window);
    if (!e)
        e = window_open_centred(dialog->window, 0);
    if (!e)
        e = focus_first(dialog->window);
    return e;
}

}  // namespace

bool dialogs_ask_yes(HWND window, const char *format, const char *name)
{
    char question[512];
    if (messages_format(question, sizeof question, format, name))
        return false;
    HWND focus = focus_current();
    int answer = MessageBoxA(window, question, task_title(),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    focus_restore(focus);
    return answer == IDYES;
}

void dialogs_set_taker(ErrorBlock *(*take_fields)(void))
{
    newwork_taker = take_fields;
}

ErrorBlock *dialogs_refill(void)
{
    ErrorBlock *e = nullptr;
    for (Dialog &dialog : dialogs) {
        if (!e && dialog.window && dialog.fill)
            e = dialog.fill(dialog.window);
    }
    return e;
}

ErrorBlock *dialogs_options_open(HWND parent)
{
    return dialog_open(&options_dialog, parent);
}

ErrorBlock *dialogs_logging_open(HWND parent)
{
    return dialog_open(&logging_dialog, parent);
}

ErrorBlock *dialogs_newwork_open(HWND parent)
{
    return dialog_open(&newwork_dialog, parent);
}

HWND dialogs_options_window(void)
{
    return options_dialog.window;
}

HWND dialogs_logging_window(void)
{
    return logging_dialog.window;
}

HWND dialogs_newwork_window(void)
{
    return newwork_dialog.window;
}
