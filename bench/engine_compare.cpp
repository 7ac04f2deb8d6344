// A Compare of two trees through the engine, for the benchmark: brings up the services that
// a run needs, runs sync_run with the compare bit and counts the report's difference lines.
//   engine_compare PRIMARY SECONDARY   prints "differences N"
#include <clocale>
#include <cstdio>
#include <cstring>

#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "toolkit/core/error.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/scrap.h"
#include "toolkit/core/task.h"
#include "toolkit/system/timefmt.h"

namespace {

ErrorTableLink toolkit_errors;

ErrorBlock *start(void)
{
    setlocale(LC_ALL, ".1252");
    task_set_names("Twinfolds", "Twinfolds");
    error_tables_reset();
    messages_reset();
    time_set_formats(nullptr, nullptr);
    ErrorBlock *e = error_table_register(error_toolkit_table(), &toolkit_errors);
    if (!e)
        e = messages_load(nullptr, "Messages.txt");
    if (!e)
        e = scrap_initialise("Twinfolds", nullptr);
    if (!e)
        e = tree_init();
    if (!e)
        e = rules_init();
    return e;
}

// The report's lines after its head ("Compare at", "Primary", "Secondary", an empty line).
long difference_lines(void)
{
    char path[RUN_PATH_SIZE];
    snprintf(path, sizeof path, "%s.txt", scrap_path(run_state.report_slot));
    FILE *report = fopen(path, "rb");
    if (!report)
        return -1;
    long lines = 0;
    char line[2048];
    while (fgets(line, sizeof line, report))
        lines += strchr(line, '\n') != nullptr;
    fclose(report);
    return lines - 4;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: engine_compare PRIMARY SECONDARY\n");
        return 2;
    }
    // The benchmark reads the report itself: no viewer is started.
    run_set_report_viewer(false);
    ErrorBlock *e = start();
    if (!e)
        e = sync_run(argv[1], argv[2], "", nullptr, RUN_COMPARE, 0);
    if (e)
        fprintf(stderr, "engine_compare: error 0x%x: %s\n", static_cast<unsigned>(e->number), e->text);
    else
        printf("differences %ld\n", difference_lines());
    scrap_remove_all();
    return e ? 1 : 0;
}
