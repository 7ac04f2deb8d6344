// The main window and its handlers. The fields, their buttons and the option boxes are
// described by two tables, so that each click is one look-up.
#include "app/main_window.h"

#include <shellapi.h>

#include <cstring>

#include "app/dialogs.h"
#include "app/errors.h"
#include "app/help_file.h"
#include "app/progress_window.h"
#include "app/settings.h"
#include "app/view.h"
#include "app/workspace.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "product.h"
#include "toolkit/desktop/error_report.h"
#include "toolkit/desktop/event.h"
#include "toolkit/desktop/info.h"
#include "toolkit/base/messages.h"
#include "toolkit/desktop/pointer.h"
#include "toolkit/desktop/poll.h"
#include "toolkit/desktop/task.h"
#include "toolkit/desktop/taskwin.h"
#include "toolkit/services/fs.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/services/settings_store.h"
#include "toolkit/services/shell.h"
#include "toolkit/base/strings.h"
#include "toolkit/desktop/icon_control.h"
#include "toolkit/desktop/focus.h"
#include "toolkit/desktop/icon.h"
#include "toolkit/desktop/window.h"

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
    COMMAND_PREVIEW = 40019,
    COMMAND_WORKSPACE_FIRST = 40100,  // the listed workspaces, in the menu's order
    MENU_WORKSPACE = 3,
    WORKSPACE_FIXED_ITEMS = 2,  // New and Delete, above the list
};

// The workspaces that the Workspace menu lists, as it last opened.
char listed[WORKSPACE_LIST_MAX][WORKSPACE_NAME_SIZE];
int listed_count;

// The field under the drop that the drop check accepted.
const Field *drop_field;

// The run's error outlives the closing of the progress window, which may make its own.
ErrorBlock run_error;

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
        strings_copy(path, field->browse_start, sizeof path);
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
            settings_store_mark_set(box.setting);
            icon_control_set_selected(main_window, icon, *box.setting);
            return nullptr;
        }
    }
    for (const Field &field : fields) {
        if (field.browse == icon)
            return browse(&field);
        if (field.view == icon)
            return view(&field);
    }
    if (icon == MAIN_SYNCHRONISE)
        return main_window_run_synchronise();
    if (icon == MAIN_COMPARE)
        return main_window_run_compare();
    return nullptr;
}

// Return starts a Synchronise wherever the focus is; Escape is taken and does nothing; F1
// opens the help file.
ErrorBlock *on_key(void *, void *, int, int32_t *key)
{
    if (*key == 13) {
        *key = -1;
        return main_window_run_synchronise();
    }
    if (*key == 27)
        *key = -1;
    if (*key == (KEY_VIRTUAL | VK_F1)) {
        *key = KEY_CLAIMED;
        return help_file_open(main_window);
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
    ErrorBlock *e = main_window_drop_text(current, path, shell_ctrl_down(), shell_shift_down(),
                                          drop_field->label, text, sizeof text);
    if (!e)
        icon_set_text(main_window, drop_field->field, text);
    return e;
}

void deregister_all(HWND window);

// The fields and the option boxes as the settings hold them.
void show_settings(void)
{
    for (const OptionBox &box : option_boxes)
        icon_control_set_selected(main_window, box.icon, *box.setting);
    for (const Field &field : fields)
        icon_set_text(main_window, field.field, field.setting);
}

// After another workspace came in: the window and the open dialogs show its set-up.
ErrorBlock *show_workspace(void)
{
    show_settings();
    return dialogs_refill();
}

// Opening a listed workspace: what the window shows goes into the present set-up, which is
// stored, before the chosen one comes in.
ErrorBlock *open_listed(int index)
{
    if (index >= listed_count)
        return nullptr;
    ErrorBlock *e = main_window_take_fields();
    if (!e)
        e = workspace_open(listed[index]);
    return e ? e : show_workspace();
}

ErrorBlock *delete_current(void)
{
    if (!workspace_current[0] || !dialogs_ask_yes(main_window, "{ASKWSDELETE}", workspace_current))
        return nullptr;
    ErrorBlock *e = workspace_delete_current();
    return e ? e : show_workspace();
}

// The Workspace menu as it opens: the stored workspaces below a separator, the first nine
// numbered for the keyboard, the current one checked, and Delete greyed while none is
// current. A "&" of a name is shown as itself.
ErrorBlock *fill_workspace_menu(HMENU menu)
{
    while (GetMenuItemCount(menu) > WORKSPACE_FIXED_ITEMS)
        DeleteMenu(menu, WORKSPACE_FIXED_ITEMS, MF_BYPOSITION);
    EnableMenuItem(menu, COMMAND_DELETE_WORKSPACE,
                   MF_BYCOMMAND | (workspace_current[0] ? MF_ENABLED : MF_GRAYED));
    ErrorBlock *e = workspace_list(listed, &listed_count);
    if (e || !listed_count)
        return e;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < listed_count; i++) {
        char text[2 * WORKSPACE_NAME_SIZE + 4];
        int n = 0;
        if (i < 9) {
            text[n++] = '&';
            text[n++] = static_cast<char>('1' + i);
            text[n++] = ' ';
        }
        for (const char *p = listed[i]; *p; p++) {
            if (*p == '&')
                text[n++] = '&';
            text[n++] = *p;
        }
        text[n] = 0;
        bool current = strings_compare_ci(listed[i], workspace_current) == 0;
        AppendMenuA(menu, MF_STRING | (current ? MF_CHECKED : MF_UNCHECKED),
                    COMMAND_WORKSPACE_FIRST + i, text);
    }
    return nullptr;
}

// The loss hook while a Synchronise of the window runs: a Yes/No box, No by default, since
// what the run overwrites or removes without scrap cannot be had back.
ErrorBlock *ask_loss(void)
{
    char question[512];
    ErrorBlock *e = messages_format(question, sizeof question, "{ASKLOSS}");
    if (e)
        return e;
    HWND focus = focus_current();
    int answer = MessageBoxA(main_window, question, task_title(),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    // The box enables its owner again as it closes (under Wine also one the run had disabled),
    // and the run goes on: the main window stays disabled until the run ends.
    taskwin_set_enabled(main_window, false);
    focus_restore(focus);
    return answer == IDYES ? nullptr : error_from_number(ERR_LOSS_REFUSED);
}

// Tells on the status line how the run that started at the tick count started went.
void show_outcome(MainRun run, const ErrorBlock *result, DWORD started)
{
    char text[512];
    main_window_status_text(text, sizeof text, run, &progress_counts, result,
                            GetTickCount() - started);
    icon_set_text(main_window, MAIN_STATUS, text);
}

// Set when the window is closed while a run goes on: the run is cancelled, and the window
// closes once the run has ended and written its log.
bool close_after_run;

// The close box and File / Exit: the fields go into their settings, which are saved. A
// failed save is not shown here: the close-down saves again at once and reports it.
ErrorBlock *on_close(void *, void *)
{
    if (progress_window_running()) {
        close_after_run = true;
        progress_window_cancel();
        return nullptr;
    }
    (void)main_window_take_fields();  // the close-down takes them again and reports it
    (void)settings_save_all();  // the close-down saves again and reports it
    deregister_all(main_window);
    ErrorBlock *e = window_delete(&main_window);
    poll_quit(0);
    return e;
}

// The end of the session while a run goes on: the run is cancelled as Cancel does and the
// program closes after it. The query is answered "not yet", so that the session waits for
// the moment the run takes to end and write its log; the end itself cannot wait, and the
// run is only asked to stop.
ErrorBlock *on_session_end(MessageBlock *message, void *, int *claimed, intptr_t *result,
                           int *result_handled)
{
    if (!progress_window_running())
        return nullptr;
    if (message->message == WM_ENDSESSION && !message->wparam)
        return nullptr;  // another program refused: the session goes on
    close_after_run = true;
    progress_window_cancel();
    *claimed = 1;
    *result = 0;
    *result_handled = 1;
    return nullptr;
}

const UINT session_messages[] = {WM_QUERYENDSESSION, WM_ENDSESSION};

void deregister_all(HWND window)
{
    for (UINT message : session_messages)
        event_deregister(EVENT_RAW_PROC_MESSAGE, static_cast<int32_t>(message), window, nullptr,
                         event_handler(on_session_end), nullptr);
    event_deregister_key(on_key, window, nullptr);
    event_deregister_click(on_click, window, nullptr);
    event_deregister_close(on_close, window, nullptr);
    event_deregister_data_load(on_drop, window, nullptr);
    event_deregister_data_check(on_drop_check, window, nullptr);
}

}  // namespace

ErrorBlock *main_window_open(void)
{
    if (main_window)
        return window_to_front(main_window, 0, nullptr);
    ErrorBlock *e = window_create(TEMPLATE_MAIN, &main_window);
    if (!e) {
        progress_set_owner(main_window);
        e = event_register_key(on_key, main_window, nullptr);
    }
    if (!e)
        e = event_register_click(on_click, main_window, nullptr);
    if (!e)
        e = event_register_close(on_close, main_window, nullptr);
    if (!e)
        e = event_register_data_load(on_drop, main_window, nullptr);
    if (!e)
        e = event_register_data_check(on_drop_check, main_window, nullptr);
    for (UINT message : session_messages) {
        if (!e)
            e = event_register(EVENT_RAW_PROC_MESSAGE, static_cast<int32_t>(message), main_window,
                               nullptr, event_handler(on_session_end), nullptr);
    }
    show_settings();
    if (!e)
        dialogs_set_taker(main_window_take_fields);
    // Directories dragged from the shell arrive as dropped files.
    if (!e)
        DragAcceptFiles(main_window, TRUE);
    if (!e)
        e = menu_attach(main_window, MENU_MAIN);
    if (!e)
        e = window_open_centred(main_window, 0);
    if (!e)
        e = focus_first(main_window);
    return e;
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
                settings_store_mark_set(field.setting);
        }
    }
    return first;
}

ErrorBlock *main_window_drop_text(const char *current, const char *path, bool cut_to_folder,
                                  bool append, const char *label, char *text, int size)
{
    char dropped[FIELD_READ_SIZE];
    strings_copy(dropped, path, sizeof dropped);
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

namespace {

// The save before a run: the fields go into their settings and the settings to the registry.
// A failed save stops the run, then a field too long for its setting, then a stored setting
// that could not be read and has not been set since.
ErrorBlock *save_for_run(void)
{
    ErrorBlock *fields = main_window_take_fields();
    ErrorBlock *e = settings_save_all();
    if (!e)
        e = fields;
    return e ? e : settings_store_unread();
}

// The progress window's title of each run, null for its own.
const char *const run_titles[] = {nullptr, "{PCOMPARING}", "{PPREVIEWING}"};

// A run from the main window, through the progress window. Without that window the run
// still goes ahead, but the user is told it cannot be cancelled from here. A window closed
// during the run closes now; the run's error is then in the log, not in a box. A Preview
// asks nothing before a loss: it loses nothing.
ErrorBlock *run_with_progress(MainRun run)
{
    ErrorBlock *e = save_for_run();
    if (e)
        return e;
    close_after_run = false;
    if (ErrorBlock *window_error = progress_window_open(run_titles[run]))
        error_report(window_error);
    DWORD started = GetTickCount();
    LossAsker asker = progress_set_asker(run == MAIN_RUN_PREVIEW ? nullptr : ask_loss);
    e = error_hold(&run_error, run == MAIN_RUN_PREVIEW ? settings_run_preview(&settings)
                                                       : settings_run(&settings, run == MAIN_RUN_COMPARE));
    progress_set_asker(asker);
    ErrorBlock *closed = progress_window_close();
    show_outcome(run, e, started);
    if (close_after_run)
        return on_close(main_window, nullptr);
    if (run == MAIN_RUN_PREVIEW && e && e->number == ERR_MIRROR_INCOMPLETE)
        e = nullptr;  // the status line and the report tell it
    return e ? e : closed;
}

}  // namespace

ErrorBlock *main_window_run_synchronise(void)
{
    return run_with_progress(MAIN_RUN_SYNCHRONISE);
}

ErrorBlock *main_window_run_compare(void)
{
    return run_with_progress(MAIN_RUN_COMPARE);
}

ErrorBlock *main_window_run_preview(void)
{
    return run_with_progress(MAIN_RUN_PREVIEW);
}

void main_window_status_text(char *text, int size, MainRun run, const ProgressCounts *counts,
                             const ErrorBlock *result, uint32_t milliseconds)
{
    char seconds[32];
    // A number: it fits.
    (void)strings_format(sizeof seconds, nullptr, seconds, "%.1f s", milliseconds / 1000.0);
    if (run == MAIN_RUN_COMPARE) {
        // A status line too long is cut, as the line shows it.
        (void)messages_format(text, size, result ? "{CMPFAIL}" : "{CMPDONE}", seconds);
        return;
    }
    char bytes[32];
    progress_window_bytes_text(counts->bytes, bytes, sizeof bytes);
    char done[256];
    // A status line too long is cut, as the line shows it.
    (void)messages_format(done, sizeof done, run == MAIN_RUN_PREVIEW ? "{PVWCOUNTS}" : "{RUNCOUNTS}",
                          counts->copied, counts->scrapped, counts->removed, counts->left_alone, bytes);
    if (run == MAIN_RUN_PREVIEW) {
        bool cancelled = result && result->number == ERR_CANCELLED;
        bool done_all = !result || result->number == ERR_MIRROR_INCOMPLETE;
        // A status line too long is cut, as the line shows it.
        (void)messages_format(text, size,
                              done_all ? "{PVWDONE}" : cancelled ? "{PVWCANCEL}" : "{PVWFAIL}",
                              seconds, done);
        return;
    }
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
    // A status line too long is cut, as the line shows it.
    (void)messages_format(text, size, format, done, seconds);
}

ErrorBlock *main_window_menu_select(const int32_t *path, HWND window)
{
    switch (path[1]) {
    case COMMAND_SYNCHRONISE:
        return main_window_run_synchronise();
    case COMMAND_COMPARE:
        return main_window_run_compare();
    case COMMAND_PREVIEW:
        return main_window_run_preview();
    case COMMAND_EXIT:
        return on_close(main_window, nullptr);
    case COMMAND_NEW_WORKSPACE:
        return dialogs_newwork_open(window);
    case COMMAND_DELETE_WORKSPACE:
        return delete_current();
    case COMMAND_OPTIONS:
        return dialogs_options_open(window);
    case COMMAND_LOGGING:
        return dialogs_logging_open(window);
    case COMMAND_HELP:
        return help_file_open(window);
    case COMMAND_ABOUT:
        return info_window_open(main_window, PRODUCT_VERSION, "(08-March-2003)");
    }
    int listed_index = path[1] - COMMAND_WORKSPACE_FIRST;
    if (listed_index >= 0 && listed_index < WORKSPACE_LIST_MAX)
        return open_listed(listed_index);
    return nullptr;
}

ErrorBlock *main_window_menu_opening(const int32_t *, HMENU menu, HWND)
{
    MenuEntry *workspaces = menu_find(MENU_WORKSPACE);
    return workspaces && workspaces->handle == menu ? fill_workspace_menu(menu) : nullptr;
}
