// The task's identity: its name and the title shown on its message boxes and windows.
#ifndef TF_TOOLKIT_CORE_TASK_H
#define TF_TOOLKIT_CORE_TASK_H

void task_set_names(const char *name, const char *title);
const char *task_name(void);
// The title given at start-up, or the task name when none was given.
const char *task_title(void);

#endif
