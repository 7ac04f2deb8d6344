// Start-up and close-down of Twinfolds, in a fixed order: the toolkit's services, then the
// application's tables, stores and settings, then either the command line's run or the main
// window and the message loop for good.
#include "app/app.h"

#include <clocale>

#include "app/cmdline.h"
#include "app/errors.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "toolkit/base/error.h"
#include "toolkit/base/filetype.h"
#include "toolkit/base/messages.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/timefmt.h"
#include "toolkit/desktop/error_report.h"
#include "toolkit/desktop/event.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/desktop/task.h"
#include "toolkit/desktop/template.h"
#include "toolkit/services/lister.h"
#include "toolkit/services/scrap.h"
#include "toolkit/services/settings_store.h"
#include "toolkit/services/shell.h"

namespace {

HINSTANCE instance_handle;
int show_mode;
const char *program_name;

ErrorTableLink app_error_link;
FileTypeTableLink app_filetype_link;

TemplateEntry app_templates[] = {
    {TEMPLATE_MAIN, nullptr, "Twinfolds"},
    {257, nullptr, "Progress"},
    {258, nullptr, "Logging"},
    {259, nullptr, "Options"},
    {260, nullptr, "NewWork"},
    {0, nullptr, nullptr},
};
TemplateLink app_template_link;

// Menu 1 and its submenus File, Workspace, Configure and Help.
MenuEntry app_menus[] = {
    {MENU_MAIN, "Main", nullptr, 0, 0, 0, main_window_menu_select, main_window_menu_opening},
    {2, nullptr, nullptr, 0, MENU_MAIN, 0, nullptr, nullptr},
    {3, nullptr, nullptr, 0, MENU_MAIN, 1, nullptr, nullptr},
    {4, nullptr, nullptr, 0, MENU_MAIN, 2, nullptr, nullptr},
    {5, nullptr, nullptr, 0, MENU_MAIN, 3, nullptr, nullptr},
    {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
};
MenuRegistration app_menu_registration;

const char resource_directory[] = "<TwinfoldsRes$Dir>";

ErrorBlock *on_quit(MessageBlock *, int *)
{
    app_shutdown();
    return nullptr;
}

// The compare report opens in the system's viewer for text files. No window of the engine's
// own: the viewer opens without a parent. Where no viewer is registered, or it cannot be
// started, the report opens in the system's own text editor, which every Windows has; when
// that fails too, the viewer's failure, which names the report, is the error.
ErrorBlock *open_report(const char *path)
{
    ErrorBlock *e = shell_execute(nullptr, "open", path, nullptr, nullptr);
    if (!e)
        return nullptr;
    static ErrorBlock viewer_failure;
    e = error_hold(&viewer_failure, e);
    char editor[MAX_PATH];
    char quoted[1040];
    UINT length = GetSystemDirectoryA(editor, MAX_PATH);
    int room = static_cast<int>(sizeof editor - length);
    if (length == 0 || length >= MAX_PATH
        || strings_format(room, nullptr, editor + length, "\\notepad.exe")
        || strings_format(sizeof quoted, nullptr, quoted, "\"%s\"", path)
        || shell_execute(nullptr, "open", editor, quoted, nullptr))
        return e;
    return nullptr;
}

ErrorBlock *app_initialise(void)
{
    progress_set_opener(open_report);
    error_table_register(errors_table(), &app_error_link);
    filetype_table_register(filetype_application_table, &app_filetype_link);
    ErrorBlock *e = template_load(resource_directory, "Templates", app_templates,
                                   &app_template_link);
    if (!e)
        e = menu_register(resource_directory, "Menus", app_menus, &app_menu_registration);
    if (!e)
        e = event_register_message(on_quit, MESSAGE_QUIT);
    if (!e)
        menu_load_file(resource_directory, "Menus");
    if (!e)
        e = scrap_initialise("Twinfolds", nullptr);
    if (!e)
        e = settings_setup();
    if (!e)
        e = rules_init();
    if (!e)
        e = workspace_setup();
    if (!e)
        shell_ole_allow(0);
    return e;
}

}  // namespace

void app_set_instance(HINSTANCE instance, int show, const char *name)
{
    instance_handle = instance;
    show_mode = show;
    program_name = name;
}

HINSTANCE app_instance(void)
{
    return instance_handle;
}

int app_show_mode(void)
{
    return show_mode;
}

const char *app_program_name(void)
{
    return program_name;
}

ErrorBlock *app_start(bool *started_out)
{
    *started_out = false;
    setlocale(LC_ALL, ".65001");
    ErrorBlock *e = task_initialise("Twinfolds", "Twinfolds", "!Twinfolds", nullptr, nullptr);
    if (e)
        return e;
    *started_out = true;
    e = app_initialise();
    // Raised whether or not the initialisation succeeded.
    ErrorBlock *broadcast = event_broadcast(BROADCAST_APP_STARTED, 0, 0);
    return e ? e : broadcast;
}

int app_main(int argc, char **argv)
{
    bool started;
    ErrorBlock *e = app_start(&started);
    if (e) {
        error_report(e);
        if (started)
            app_shutdown();
        return QUIT_ERROR;
    }
    if (argc > 1) {
        bool quit = false;
        e = cmdline_parse(argc, argv, &quit);
        if (quit) {
            int code = cmdline_exit_code(e);
            error_report(e);
            app_shutdown();
            return code;
        }
        error_report(e);
    }
    if ((e = main_window_open())) {
        error_report(e);
        app_shutdown();
        return QUIT_ERROR;
    }
    // Shown over the window, whose runs it stops until the setting is set.
    error_report(settings_store_unread());
    // The workspace that was current could not be opened: the window shows no workspace's.
    error_report(workspace_unopened());
    task_run();
}

int app_lister_main(uint32_t parent, int index)
{
    filetype_table_register(filetype_application_table, &app_filetype_link);
    return lister_serve(parent, index);
}

void app_shutdown(void)
{
    // A failed save at close-down is shown: the user would otherwise lose the settings
    // without a word. A main window still open puts its fields into their settings first; one
    // too long for its setting is shown after the save.
    ErrorBlock *fields = main_window ? main_window_take_fields() : nullptr;
    ErrorBlock *closing = event_broadcast(BROADCAST_APP_CLOSING, 0, 0);
    error_report(closing ? closing : fields);
    (void)scrap_remove_all();  // what it cannot remove goes at the next start
    shell_ole_stop(0);
    task_close_down();
}
