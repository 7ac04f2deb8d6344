// Start-up and close-down of Twinfolds, in a fixed order: the toolkit's services, then the
// application's tables, stores and settings, then the command line. The main window and the
// message loop are not part of the program yet, so every start ends after the command line.
#include "app/app.h"

#include <clocale>

#include "app/cmdline.h"
#include "app/settings.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/tree.h"
#include "toolkit/core/error.h"
#include "toolkit/core/event.h"
#include "toolkit/core/filetype.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/scrap.h"
#include "toolkit/core/task.h"
#include "toolkit/system/shell.h"
#include "toolkit/system/timefmt.h"

namespace {

HINSTANCE instance_handle;
int show_mode;
const char *program_name;

// 0x101 to 0x103 are raised by no operation; 0x104 and 0x105 by the command line, 0x106 by
// the progress window's cancel, 0x107 by the scanner and 0x108 by the run driver.
const ErrorTableRow app_errors[] = {
    {0x101, "{EREPDEC}"},
    {0x102, "{EREPNEG}"},
    {0x103, "{EBADVAL}"},
    {0x104, "{EMISS}"},
    {0x105, "{ECOMM}"},
    {0x106, "{ECANCEL}"},
    {0x107, "{EEMPTY}"},
    {0x108, "{EINCOMPLETE}"},
    {0, nullptr},
};

ErrorTableLink toolkit_error_link;
ErrorTableLink app_error_link;
FileTypeTableLink app_filetype_link;

// The toolkit services that a run from the command line needs, in the toolkit's order.
ErrorBlock *toolkit_start(void)
{
    task_set_names("Twinfolds", "Twinfolds");
    error_tables_reset();
    messages_reset();
    ErrorBlock *e = event_registry_initialise();
    time_set_formats(nullptr, nullptr);
    if (!e)
        e = error_table_register(error_toolkit_table(), &toolkit_error_link);
    if (!e)
        e = messages_load(nullptr, "Messages.txt");
    return e;
}

// The compare report opens in the system's viewer for text files. No window of the engine's
// own: the viewer opens without a parent.
ErrorBlock *open_report(const char *path)
{
    return shell_execute(nullptr, "open", path, nullptr, nullptr);
}

ErrorBlock *app_initialise(void)
{
    report_set_opener(open_report);
    ErrorBlock *e = error_table_register(app_errors, &app_error_link);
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
        e = ole_allow(0);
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
    setlocale(LC_ALL, ".1252");
    ErrorBlock *e = toolkit_start();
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
    int code = 0;
    if (argc > 1) {
        bool quit = false;
        e = cmdline_parse(argc, argv, &quit);
        if (quit)
            code = cmdline_exit_code(e);
        error_report(e);
    }
    // Without "-quit" the main window would open here; until it exists the program closes
    // down in the same way.
    app_shutdown();
    return code;
}

void app_shutdown(void)
{
    event_broadcast(BROADCAST_APP_CLOSING, 0, 0);  // a failed save at close-down is not shown
    scrap_remove_all();
    ole_stop(0);
}
