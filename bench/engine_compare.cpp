// A Compare of two trees through the engine, for the benchmark: starts as the program does,
// runs run_sync with the compare bit and counts the report's difference lines.
//   engine_compare PRIMARY SECONDARY   prints "differences N"
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "toolkit/services/scrap.h"

namespace {

// The report's lines after its head ("Compare at", "Primary", "Secondary", an empty line),
// less the line that says a pair has none; the first few go to the error output, so that a
// wrong count shows what was found.
long difference_lines(void)
{
    char path[RUN_PATH_SIZE];
    snprintf(path, sizeof path, "%s.txt", scrap_path(run_state.report_slot));
    FILE *report = fopen(path, "rb");
    if (!report)
        return -1;
    long lines = 0;
    char line[2048];
    long none = 0;
    while (fgets(line, sizeof line, report)) {
        if (lines >= 4 && lines < 4 + 5)
            fputs(line, stderr);
        none += strncmp(line, "No differences.", 15) == 0;
        lines += strchr(line, '\n') != nullptr;
    }
    fclose(report);
    return lines - 4 - none;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: engine_compare PRIMARY SECONDARY\n");
        return 2;
    }
    bool started;
    ErrorBlock *e = app_start(&started);
    // The benchmark reads the report itself: no viewer is started.
    progress_set_opener(nullptr);
    if (!e)
        e = run_sync(argv[1], argv[2], "", nullptr, RUN_COMPARE, 0);
    if (e)
        fprintf(stderr, "engine_compare: error 0x%x: %s\n", static_cast<unsigned>(e->number), e->text);
    else
        printf("differences %ld\n", difference_lines());
    if (started)
        app_shutdown();
    return e ? 1 : 0;
}
