// A Synchronise through the progress window, as the main window makes one: the toolkit is
// started as a task, the progress window opened, the run made and the window closed. The
// benchmark sets it beside the same run made with "-quit", which has no window.
//   window_sync PRIMARY SECONDARY   prints "ok", or the run's error
#include <clocale>
#include <cstdio>

#include "app/progress_window.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "toolkit/core/error.h"
#include "toolkit/core/scrap.h"
#include "toolkit/core/task.h"
#include "toolkit/windows/template.h"

namespace {

TemplateEntry templates[] = {
    {TEMPLATE_PROGRESS, nullptr, "Progress"},
    {0, nullptr, nullptr},
};
TemplateLink template_link;

ErrorBlock *start(void)
{
    setlocale(LC_ALL, ".1252");
    ErrorBlock *e = task_initialise("Twinfolds", "Twinfolds", "!Twinfolds", nullptr, nullptr);
    if (!e)
        e = templates_load(nullptr, nullptr, templates, &template_link);
    if (!e)
        e = scrap_initialise("Twinfolds", nullptr);
    if (!e)
        e = tree_init();
    if (!e)
        e = rules_init();
    return e;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: window_sync PRIMARY SECONDARY\n");
        return 2;
    }
    ErrorBlock *e = start();
    if (!e) {
        ErrorBlock *window = progress_open();
        e = sync_run(argv[1], argv[2], "", nullptr, 0, 0);
        if (!e)
            e = window ? window : progress_close();
    }
    if (e)
        printf("error %d %s\n", static_cast<int>(e->number), e->text);
    else
        printf("ok\n");
    scrap_remove_all();
    return e ? 1 : 0;
}
