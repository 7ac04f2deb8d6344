// The main window and its handlers. The fields, their buttons and the option boxes are
// described by two tables, so that each click is one look-up.
#include "app/main_window.h"

#include <shellapi.h>

#include <cstring>

#include "app/dialogs.h"
#include "app/errors.h"
#include "app/progress_window.h"
#include "app/settings.h"
#include "app/view.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "product.h"
#include "toolkit/core/event.h"
#include "toolkit/core/help.h"
#include "toolkit/core/info.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/pointer.h"
#include "toolkit/core/poll.h"
#include "toolkit/core/task.h"
#include "toolkit/system/fs.h"
#include "toolkit/system/menu.h"
#include "toolkit/system/settings_store.h"
#include "toolkit/system/shell.h"
#include "toolkit/system/strings.h"
#include "toolkit/core/icon_control.h"
#include "toolkit/windows/focus.h"
#include "toolkit/windows/icon.h"
#include "toolkit/windows/window.h"

HWND main_window;

namespace {

struct Field {
    int field;
    int browse;
    int view;
    char *setting;
    const char *label;
    const char *browse_start;  // where the chooser starts when the field is empty
};

const Field fields[] = {
    {MAIN_PRIMARY, 1019, 1015, settings.primary, "Primary", "C:\\"},
    {MAIN_SECONDARY, 1020, 1014, settings.secondary, "Secondary", "C:\\"},
    {MAIN_SCRAP, 1021, 1013, settings.scrap, "Scrap", ""},
};

struct OptionBox {
    int icon;
    int32_t *setting;
};

const OptionBox option_boxes[] = {
    {MAIN_NEWER, &settings.newer},
    {MAIN_EXTRA, &settings.extra},
    {MAIN_OVERWRITE, &settings.overwrite},
};

enum {
    FIELD_READ_SIZE = 1024,  // larger than a setting, so that a field too long is seen
    COMMAND_SYNCHRONISE = 40010,
    COMMAND_COMPARE = 40011,
    COMMAND_EXIT = 40012,
    COMMAND_NEW_WORKSPACE = 40013,
    COMMAND_DELETE_WORKSPACE = 40014,
    COMMAND_HELP = 40015,
    COMMAND_ABOUT = 40016,
    COMMAND_OPTIONS = 40017,
    COMMAND_LOGGING = 40018,
};

const char help_file[] =
    "<HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
    "Twinfolds.exe\\Path>\\Twinfolds.chm";

// The field under the drop that the drop check accepted.
const Field *drop_field;

// The run's error outlives the closing of the progress window, which may make its own.
ErrorBlock run_error;

ErrorBlock *kept(ErrorBlock *e)
{
    if (!e)
        return nullptr;
    run_error = *e;
    return &run_error;
}

// Too long for its setting: the error names the field.
ErrorBlock *too_long(const Field *field)
{
    return error_from_format(0, "{EFIELDLONG}", field->label);
}

ErrorBlock *browse(const Field *field)
{
    char path[SETTINGS_PATH_SIZE];
    icon_get_text(main_window, field->field, path, sizeof path);
    if (!path[0])
        zstrncpy(path, field->browse_start, sizeof path);
    char start[SETTINGS_PATH_SIZE];
    strcpy(start, path);
    shell_choose_dir(path, nullptr, main_window);
    // The chooser leaves the buffer as it was when the user cancels: the field stays too.
    if (strcmp(path, start) != 0)
        icon_set_text(main_window, field->field, path);
    return nullptr;
}

ErrorBlock *view(const Field *field)
{
    char text[FIELD_READ_SIZE];
    icon_get_text(main_window, field->field, text, sizeof text);
    return view_open(main_window, text);
}

ErrorBlock *on_click(void *, void *, const PointerBlock *pointer)
{
    int icon = pointer->icon;
    for (const OptionBox &box : option_boxes) {
        if (box.icon == icon) {
            *box.setting = 1 - *box.setting;
            settings_mark_set(box.setting);
            return icon_set_selected(main_window, icon, *box.setting);
        }
    }
    for (const Field &field : fields) {
        if (field.browse == icon)
            return browse(&field);
        if (field.view == icon)
            return view(&field);
    }
    if (icon == MAIN_SYNCHRONISE)
        return run_synchronise();
    if (icon == MAIN_COMPARE)
        return run_compare();
    return nullptr;
}

// Return starts a Synchronise wherever the focus is; Escape is taken and does nothing; F1
// opens the help file.
ErrorBlock *on_key(void *, void *, int, int32_t *key)
{
    if (*key == 13) {
        *key = -1;
        return run_synchronise();
    }
    if (*key == 27)
        *key = -1;
    if (*key == (KEY_VIRTUAL | VK_F1)) {
        *key = KEY_CLAIMED;
        return main_window_help(main_window);
    }
    return nullptr;
}

ErrorBlock *on_drop_check(const char *, int32_t, const PointerBlock *drop, void *, int *accept)
{
    drop_field = nullptr;
    for (const Field &field : fields) {
        if (field.field == drop->icon)
            drop_field = &field;
    }
    *accept = drop_field != nullptr;
    return nullptr;
}

ErrorBlock *on_drop(const char *path, int32_t, void *, int32_t)
{
    if (!drop_field)
        return nullptr;
    char current[FIELD_READ_SIZE];
    icon_get_text(main_window, drop_field->field, current, sizeof current);
    char text[SETTINGS_PATH_SIZE];
    ErrorBlock *e = main_window_drop_text(current, path, kbd_ctrl_down(), kbd_shift_down(),
                                          drop_field->label, text, sizeof text);
    if (!e)
        icon_set_text(main_window, drop_field->field, text);
    return e;
}

void deregister_all(HWND window);

// The loss hook while a Synchronise of the window runs: a Yes/No box, No by default, since
// what the run overwrites or removes without scrap cannot be had back.
ErrorBlock *ask_loss(void)
{
    char question[512];
    ErrorBlock *e = messages_format(question, sizeof question, "{ASKLOSS}");
    if (e)
        return e;
    HWND focus = window_focus_current();
    int answer = MessageBoxA(main_window, question, task_title(),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    window_focus_restore(focus);
    return answer == IDYES ? nullptr : error_from_number(ERR_LOSS_REFUSED);
}

// Tells on the status line how the run that started at the tick count started went.
void show_outcome(bool compare, const ErrorBlock *result, DWORD started)
{
    char text[512];
    main_window_status_text(text, sizeof text, compare, &run_counts, result,
                            GetTickCount() - started);
    icon_set_text(main_window, MAIN_STATUS, text);
}

// A size in bytes as the status line gives it: whole bytes below a kilobyte, else one
// decimal of the largest unit that keeps it above 1.
void size_text(char *text, int size, uint64_t bytes)
{
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) {
        xsnprintf(size, nullptr, text, "%u bytes", static_cast<unsigned>(bytes));
        return;
    }
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        unit++;
    }
    xsnprintf(size, nullptr, text, "%.1f %s", value, units[unit]);
}

// The close box and File / Exit. A failed save is not shown here: the close-down saves
// again at once and reports it.
ErrorBlock *on_close(void *, void *)
{
    settings_save_all();
    deregister_all(main_window);
    ErrorBlock *e = window_delete(&main_window);
    task_quit(0);
    return e;
}

void deregister_all(HWND window)
{
    event_deregister_key(on_key, window, nullptr);
    event_deregister_click(on_click, window, nullptr);
    event_deregister_close(on_close, window, nullptr);
    event_deregister_data_load(window, nullptr, on_drop);
    event_deregister_data_check(window, nullptr, on_drop_check);
}

}  // namespace

ErrorBlock *main_window_open(void)
{
    if (main_window)
        return window_to_front(main_window, 0, nullptr);
    ErrorBlock *e = window_create(TEMPLATE_MAIN, &main_window);
    if (!e)
        e = event_register_key(on_key, main_window, nullptr);
    if (!e)
        e = event_register_click(on_click, main_window, nullptr);
    if (!e)
        e = event_register_close(on_close, main_window, nullptr);
    if (!e)
        e = event_register_data_load(main_window, nullptr, on_drop);
    if (!e)
        e = event_register_data_check(main_window, nullptr, on_drop_check);
    for (const OptionBox &box : option_boxes) {
        if (!e)
            e = icon_set_selected(main_window, box.icon, *box.setting);
    }
    for (const Field &field : fields) {
        if (!e)
            e = icon_set_text(main_window, field.field, field.setting);
    }
    // Directories dragged from the shell arrive as dropped files.
    if (!e)
        DragAcceptFiles(main_window, TRUE);
    if (!e)
        e = menu_attach(main_window, MENU_MAIN);
    if (!e)
        e = window_open_centred(main_window, 0);
    if (!e)
        e = window_focus_first(main_window);
    return e;
}

ErrorBlock *main_window_help(HWND window)
{
    return help_open(window, help_file);
}

ErrorBlock *main_window_take_fields(void)
{
    ErrorBlock *first = nullptr;
    for (const Field &field : fields) {
        char text[FIELD_READ_SIZE];
        icon_get_text(main_window, field.field, text, sizeof text);
        if (strlen(text) >= SETTINGS_PATH_SIZE) {
            if (!first)
                first = too_long(&field);
        } else {
            strcpy(field.setting, text);
            // Typed into, even back to what it showed: it replaces a stored value that could
            // not be read.
            if (SendDlgItemMessageA(main_window, field.field, EM_GETMODIFY, 0, 0))
                settings_mark_set(field.setting);
        }
    }
    return first;
}

ErrorBlock *main_window_drop_text(const char *current, const char *path, bool cut_to_folder,
                                  bool append, const char *label, char *text, int size)
{
    char dropped[FIELD_READ_SIZE];
    zstrncpy(dropped, path, sizeof dropped);
    if (cut_to_folder) {
        char *leaf = fs_leaf(dropped);
        if (leaf != dropped) {
            // A file in a drive's root keeps the root's separator: "C:" alone would name the
            // drive's current directory.
            if (leaf - dropped == 3 && dropped[1] == ':')
                *leaf = 0;
            else
                leaf[-1] = 0;
        }
    }
    size_t need = strlen(dropped) + (append ? strlen(current) + 1 : 0);
    if (need >= static_cast<size_t>(size))
        return error_from_format(0, "{EFIELDLONG}", label);
    if (append) {
        strcpy(text, current);
        strcat(text, "|");
        strcat(text, dropped);
    } else {
        strcpy(text, dropped);
    }
    return nullptr;
}

ErrorBlock *run_synchronise(void)
{
    ErrorBlock *e = settings_save_for_run();
    if (e)
        return e;
    // Without its window the run still goes ahead, but the user is told it cannot be
    // cancelled from here.
    if (ErrorBlock *window_error = progress_open())
        error_report(window_error);
    DWORD started = GetTickCount();
    LossAsker asker = progress_set_asker(ask_loss);
    e = kept(sync_run(settings.primary, settings.secondary, settings.scrap,
                      settings.log ? settings.log_file : nullptr, settings_run_options(),
                      settings.time_res));
    progress_set_asker(asker);
    ErrorBlock *closed = progress_close();
    show_outcome(false, e, started);
    return e ? e : closed;
}

ErrorBlock *run_compare(void)
{
    ErrorBlock *e = settings_save_for_run();
    if (e)
        return e;
    DWORD started = GetTickCount();
    e = kept(sync_run(settings.primary, settings.secondary, settings.scrap, nullptr,
                      settings_run_options() | RUN_COMPARE, settings.time_res));
    show_outcome(true, e, started);
    return e;
}

void main_window_status_text(char *text, int size, bool compare, const RunCounts *counts,
                             const ErrorBlock *result, uint32_t milliseconds)
{
    char seconds[32];
    xsnprintf(sizeof seconds, nullptr, seconds, "%.1f s", milliseconds / 1000.0);
    if (compare) {
        messages_format(text, size, result ? "{CMPFAIL}" : "{CMPDONE}", seconds);
        return;
    }
    char bytes[32];
    size_text(bytes, sizeof bytes, counts->bytes);
    char done[256];
    messages_format(done, sizeof done, "{RUNCOUNTS}", counts->copied, counts->scrapped,
                    counts->removed, counts->left_alone, bytes);
    static const struct {
        int32_t number;
        const char *format;
    } endings[] = {
        {ERR_MIRROR_INCOMPLETE, "{RUNPART}"},
        {ERR_CANCELLED, "{RUNCANCEL}"},
        {ERR_LOSS_REFUSED, "{RUNREFUSED}"},
    };
    const char *format = result ? "{RUNFAIL}" : "{RUNDONE}";
    for (const auto &ending : endings) {
        if (result && result->number == ending.number)
            format = ending.format;
    }
    messages_format(text, size, format, done, seconds);
}

ErrorBlock *main_menu_select(const int32_t *path, HWND window)
{
    switch (path[1]) {
    case COMMAND_SYNCHRONISE:
        return run_synchronise();
    case COMMAND_COMPARE:
        return run_compare();
    case COMMAND_EXIT:
        return on_close(main_window, nullptr);
    case COMMAND_NEW_WORKSPACE:
        return newwork_open(window);
    case COMMAND_OPTIONS:
        return options_open(window);
    case COMMAND_LOGGING:
        return logging_open(window);
    case COMMAND_HELP:
        return main_window_help(window);
    case COMMAND_ABOUT:
        return info_window_open(main_window, PRODUCT_VERSION, "(08-March-2003)");
    }
    return nullptr;  // Delete Workspace, and anything else, does nothing
}
