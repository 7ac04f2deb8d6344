// Start-up and close-down of Twinfolds, in a fixed order: the toolkit's services, then the
// application's tables, stores and settings, then the command line. The main window and the
// message loop are not part of the program yet, so every start ends after the command line.
#include "app/app.h"

#include <clocale>

#include "app/cmdline.h"
#include "app/errors.h"
#include "app/settings.h"
#include "engine/rules.h"
#include "engine/tree.h"
#include "toolkit/core/error.h"
#include "toolkit/core/event.h"
#include "toolkit/core/filetype.h"
#include "toolkit/core/scrap.h"
#include "toolkit/core/task.h"
#include "toolkit/system/shell.h"
#include "toolkit/system/timefmt.h"

namespace {

HINSTANCE instance_handle;
int show_mode;
const char *program_name;

ErrorTableLink app_error_link;
FileTypeTableLink app_filetype_link;

ErrorBlock *app_initialise(void)
{
    ErrorBlock *e = error_table_register(app_error_table(), &app_error_link);
    if (!e)
        e = filetype_table_register(filetype_application_table, &app_filetype_link);
    if (!e)
        e = scrap_initialise("Twinfolds", nullptr);
    if (!e)
        e = tree_init();
    if (!e)
        e = settings_setup();
    if (!e)
        e = rules_init();
    if (!e)
        e = ole_start(0);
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

int app_main(int argc, char **argv)
{
    setlocale(LC_ALL, ".1252");
    if (ErrorBlock *e = task_initialise("Twinfolds", "Twinfolds", "!Twinfolds", nullptr, nullptr)) {
        error_report(e);
        return 0;
    }
    ErrorBlock *e = app_initialise();
    // Raised whether or not the initialisation succeeded.
    ErrorBlock *broadcast = event_broadcast(BROADCAST_APP_STARTED, 0, 0);
    if (!e)
        e = broadcast;
    if (e) {
        error_report(e);
        app_shutdown();
        return 1;
    }
    if (argc > 1) {
        bool quit = false;
        error_report(cmdline_parse(argc, argv, &quit));
    }
    // Without "-quit" the main window would open here; until it exists the program closes
    // down in the same way.
    app_shutdown();
    return 0;
}

void app_shutdown(void)
{
    event_broadcast(BROADCAST_APP_CLOSING, 0, 0);  // a failed save at close-down is not shown
    scrap_remove_all();
    ole_stop(0);
    error_report(task_close_down());
}
