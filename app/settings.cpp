// The settings table and when it is loaded and saved: once loaded at start-up, saved on
// request and again by the close-down broadcast, so that changes made on the command line or
// in the main window are kept. A stored value that cannot be read is never saved over, and
// stops every run until it is set.
#include "app/settings.h"

#include "app/input_text.h"
#include "toolkit/base/strings.h"
#include "toolkit/desktop/event.h"
#include "toolkit/services/settings_store.h"

Settings settings;

const char settings_main_key[] = "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds";

namespace {

// What the registry may hold for the switches and the time resolution.
const SettingsRange flag_range = {0, 1};
const SettingsRange time_res_range = {0, TIME_RES_MAX};

intptr_t range(const SettingsRange &r)
{
    return reinterpret_cast<intptr_t>(&r);
}

const SettingsEntry settings_table[] = {
    {"Primary", SETTINGS_STRING, settings.primary, SETTINGS_PATH_SIZE, nullptr},
    {"Secondary", SETTINGS_STRING, settings.secondary, SETTINGS_PATH_SIZE, nullptr},
    {"Scrap", SETTINGS_STRING, settings.scrap, SETTINGS_PATH_SIZE, nullptr},
    {"LogFile", SETTINGS_STRING, settings.log_file, SETTINGS_PATH_SIZE, nullptr},
    {"Newer", SETTINGS_INTEGER, &settings.newer, range(flag_range), nullptr},
    {"Extra", SETTINGS_INTEGER, &settings.extra, range(flag_range), nullptr},
    {"Overwrite", SETTINGS_INTEGER, &settings.overwrite, range(flag_range), nullptr},
    {"Log", SETTINGS_INTEGER, &settings.log, range(flag_range), nullptr},
    {"Logappend", SETTINGS_INTEGER, &settings.log_append, range(flag_range), nullptr},
    {"TimeRes", SETTINGS_INTEGER, &settings.time_res, range(time_res_range), nullptr},
    {"AutoIncrement", SETTINGS_INTEGER, &settings.scrap_history, range(flag_range), nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

SettingsRegistration registration = {"Twinfolds", nullptr, nullptr};

ErrorBlock *(*settings_saver)(void);

ErrorBlock *save_at_close_down(int32_t, void *, intptr_t, intptr_t)
{
    return settings_save_all();
}

}  // namespace

ErrorBlock *settings_setup(void)
{
    settings_store_register(settings_table, &registration);
    // A first start has nothing stored. A value that cannot be read stays with the store
    // (settings_store_unread), which stops every run until it is set.
    (void)settings_store_load(settings_main_key);
    // The runs record their partial copies beside the settings.
    ErrorBlock *e = strings_format(sizeof run_state.partials_key, nullptr, run_state.partials_key,
                              "%s\\Partials", settings_main_key);
    if (!e)
        e = event_register_broadcast(save_at_close_down, nullptr, BROADCAST_APP_CLOSING);
    return e;
}

ErrorBlock *settings_save_all(void)
{
    return settings_saver ? settings_saver() : settings_store_save(settings_main_key);
}

void settings_set_saver(ErrorBlock *(*saver)(void))
{
    settings_saver = saver;
}

const SettingsEntry *settings_entries(void)
{
    return settings_table;
}

SettingsRunCall settings_run_call(const Settings *from, bool compare)
{
    RunOptions options = compare ? RUN_COMPARE : 0;
    if (from->scrap_history)
        options |= RUN_SCRAP_HISTORY;
    if (from->newer)
        options |= RUN_NEWER;
    if (from->extra)
        options |= RUN_EXTRA;
    if (from->overwrite)
        options |= RUN_OVERWRITE;
    if (from->log_append)
        options |= RUN_APPEND;
    const char *log_file = from->log && !compare ? from->log_file : nullptr;
    return {from->primary, from->secondary, from->scrap, log_file, options, from->time_res};
}

namespace {

[[nodiscard]] ErrorBlock *run_call(const SettingsRunCall &call, RunOptions more)
{
    return run_sync(call.primary, call.secondary, call.scrap, call.log_file, call.options | more,
                    call.time_res);
}

}  // namespace

ErrorBlock *settings_run(const Settings *from, bool compare)
{
    return run_call(settings_run_call(from, compare), 0);
}

ErrorBlock *settings_run_preview(const Settings *from)
{
    return run_call(settings_run_call(from, false), RUN_PREVIEW);
}
