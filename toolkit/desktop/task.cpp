// Task identity, start-up and close-down.
#include "toolkit/desktop/task.h"

#include <windows.h>

#include "toolkit/base/messages.h"
#include "toolkit/desktop/event.h"
#include "toolkit/desktop/info.h"
#include "toolkit/desktop/poll.h"
#include "toolkit/desktop/cursors.h"
#include "toolkit/desktop/display.h"
#include "toolkit/desktop/palette.h"
#include "toolkit/base/sprite.h"
#include "toolkit/desktop/menu.h"
#include "toolkit/base/timefmt.h"
#include "toolkit/desktop/template.h"
#include "toolkit/desktop/window.h"
#include "toolkit/services/clock.h"
#include "toolkit/services/messages_load.h"
#include "toolkit/services/sprite_task.h"

namespace {

const char *name_text = "";
const char *title_text;
const char *icon_text;
uint32_t process_id;
// Set only once every step of task_start_windows has succeeded; from then on that function returns
// null at once.
bool windows_started;
bool running;
ErrorTableLink toolkit_error_link;

}  // namespace

void task_set_names(const char *name, const char *title, const char *icon_name)
{
    // A null name becomes an empty text, so task_name never returns null; title and icon name may
    // stay null.
    name_text = name ? name : "";
    title_text = title;
    icon_text = icon_name;
}

const char *task_name(void)
{
    return name_text;
}

const char *task_title(void)
{
    // An empty title counts as none, just like a null one.
    return title_text && title_text[0] ? title_text : name_text;
}

const char *task_icon_name(void)
{
    return icon_text;
}

void task_note_process_id(void)
{
    process_id = GetCurrentProcessId();
}

uint32_t task_process_id(void)
{
    return process_id;
}

ErrorBlock *task_initialise(const char *name, const char *title, const char *icon_name,
                            const char *resource_directory, TaskHook hook)
{
    task_set_names(name, title, icon_name);
    task_note_process_id();
    error_tables_reset();
    template_reset();
    // From here e holds the first error: each later step guarded by !e is skipped, and that error
    // is what the caller gets.
    ErrorBlock *e = sprite_area_create();
    if (!e)
        messages_reset();
    if (!e && hook)
        e = hook(0);
    if (!e)
        e = event_registry_initialise();
    time_set_formats(nullptr, nullptr);  // "%CE%YR-%MN-%DY" and "%24:%MI:%SE", always
    time_set_zone_source(time_system_zone);
    if (!e)
        error_table_register(error_toolkit_table(), &toolkit_error_link);
    if (!e)
        e = sprite_load_all(resource_directory, "Sprites.spr");
    // A broadcast can fail start-up too: an error here leaves the messages and the info templates
    // unloaded.
    if (!e)
        e = event_broadcast(BROADCAST_SPRITES_LOADED, 0, 0);
    if (!e)
        e = event_broadcast(BROADCAST_SPRITES_READY, 0, 0);
    if (!e)
        e = messages_load(resource_directory, "Messages.txt");
    if (!e)
        e = event_broadcast(BROADCAST_MESSAGES_LOADED, 0, 0);
    if (!e)
        e = info_templates_load();
    return e;
}

ErrorBlock *task_start_windows(void)
{
    if (windows_started)
        return nullptr;
    ErrorBlock *e = display_read_info();
    if (!e)
        e = window_classes_register();
    if (!e) {
        // Gives no result to check, so the pointers cannot stop the menus from being made.
        cursors_load();
        e = menu_create_all();
    }
    // After a failure the flag stays false, and the next call repeats all steps from
    // display_read_info, even if only the menus failed.
    windows_started = !e;
    return e;
}

void task_run(void)
{
    // Set before the broadcast, so its handlers already see task_is_running return true.
    running = true;
    // The loop runs whatever the first poll's handlers answer.
    (void)event_broadcast(BROADCAST_POLLING, 0, 0);
    // No way out here: on WM_QUIT poll_turn raises the quit message and calls exit, so code after
    // task_run is never reached.
    for (;;)
        poll_turn();
}

bool task_is_running(void)
{
    return running;
}

// Leaves windows_started set, so a later task_start_windows makes no new menus.
void task_close_down(void)
{
    palette_release_all();
    template_close();
    menu_destroy_all();
}
