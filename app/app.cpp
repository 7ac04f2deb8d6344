// Start-up and close-down of Twinfolds, in a fixed order; it grows as subsystems arrive.
#include "app/app.h"

#include <clocale>

#include "toolkit/core/error.h"
#include "toolkit/core/task.h"

namespace {
HINSTANCE instance_handle;
int show_mode;
ErrorTableLink toolkit_errors;
}

void app_set_instance(HINSTANCE instance, int show)
{
    instance_handle = instance;
    show_mode = show;
}

HINSTANCE app_instance(void)
{
    return instance_handle;
}

int app_show_mode(void)
{
    return show_mode;
}

int app_main(int argc, char **argv)
{
    setlocale(LC_ALL, ".1252");
    task_set_names("Twinfolds", nullptr);
    error_tables_reset();
    messages_reset();
    error_table_register(error_toolkit_table(), &toolkit_errors);
    ErrorBlock *e = messages_load(nullptr, "Messages.txt");
    if (e) {
        error_report(e);
        return 1;
    }
    return 0;
}
