// The task's name and title, set once at start-up.
#include "toolkit/core/task.h"

#include "toolkit/system/strings.h"

namespace {
char name_text[64] = "Task";
char title_text[128];
}

void task_set_names(const char *name, const char *title)
{
    zstrncpy(name_text, name, sizeof name_text);
    zstrncpy(title_text, title ? title : "", sizeof title_text);
}

const char *task_name(void)
{
    return name_text;
}

const char *task_title(void)
{
    return title_text[0] ? title_text : name_text;
}
