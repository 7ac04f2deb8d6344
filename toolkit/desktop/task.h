// The task: the toolkit's identity for this program, its start-up in a fixed order, the
// message loop's entry and the close-down. The window system's own steps (display
// information, the window classes, the standard pointers, the menus) are taken once, when
// the first window is made, so a run that shows nothing never loads a window library.
#ifndef TF_TOOLKIT_DESKTOP_TASK_H
#define TF_TOOLKIT_DESKTOP_TASK_H

#include <cstdint>

#include "toolkit/base/error.h"

// The names are kept, not copied: the caller's texts must live as long as the task.
void task_set_names(const char *name, const char *title, const char *icon_name);
const char *task_name(void);
// The title given at start-up, or the task name when none was given.
const char *task_title(void);
// The resource name of the icon of task windows, or null.
const char *task_icon_name(void);
void task_note_process_id(void);
uint32_t task_process_id(void);

typedef ErrorBlock *(*TaskHook)(int argument);
// Starts the toolkit. resource_directory null: the messages file comes from the program's
// resources, else from that directory; sprites always come from the resources. The hook, when given, is called with 0 before the event registry
// exists. Returns the first error; the default date and time formats are set regardless.
[[nodiscard]] ErrorBlock *task_initialise(const char *name, const char *title,
                                          const char *icon_name, const char *resource_directory,
                                          TaskHook hook);
// The window system's steps of start-up; they run once, the first time this succeeds.
[[nodiscard]] ErrorBlock *task_start_windows(void);
// Broadcasts 0x10007 and polls for ever; the process ends through the quit path.
[[noreturn]] void task_run(void);
bool task_is_running(void);
// Releases the display's palettes, the templates and the menus.
void task_close_down(void);

#endif
