// The settings table and when it is loaded and saved: once loaded at start-up, saved on
// request and again by the close-down broadcast, so that changes made on the command line or
// in the main window are kept.
#include "app/settings.h"

#include "app/main_window.h"
#include "toolkit/core/event.h"
#include "toolkit/system/settings_store.h"
#include "toolkit/system/strings.h"
#include "toolkit/system/timefmt.h"

Settings settings;

const char settings_main_key[] = "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds";

namespace {

const SettingsEntry settings_table[] = {
    {"Primary", SETTINGS_STRING, settings.primary, SETTINGS_PATH_SIZE, nullptr},
    {"Secondary", SETTINGS_STRING, settings.secondary, SETTINGS_PATH_SIZE, nullptr},
    {"Scrap", SETTINGS_STRING, settings.scrap, SETTINGS_PATH_SIZE, nullptr},
    {"LogFile", SETTINGS_STRING, settings.log_file, SETTINGS_PATH_SIZE, nullptr},
    {"Newer", SETTINGS_INTEGER, &settings.newer, 0, nullptr},
    {"Extra", SETTINGS_INTEGER, &settings.extra, 0, nullptr},
    {"Overwrite", SETTINGS_INTEGER, &settings.overwrite, 0, nullptr},
    {"Log", SETTINGS_INTEGER, &settings.log, 0, nullptr},
    {"Logappend", SETTINGS_INTEGER, &settings.log_append, 0, nullptr},
    {"TimeRes", SETTINGS_INTEGER, &settings.time_res, 0, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

SettingsRegistration registration = {"Twinfolds", nullptr, nullptr};

ErrorBlock *save_at_close_down(int32_t, void *, intptr_t, intptr_t)
{
    return settings_save_all();
}

}  // namespace

ErrorBlock *settings_setup(void)
{
    ErrorBlock *e = settings_register(settings_table, &registration);
    if (!e)
        settings_load(settings_main_key);  // a first start has nothing stored
    time_set_formats("%ZDY %M3 %YR", "%Z24:%MI%AM");
    // The runs record their partial copies beside the settings.
    if (!e)
        e = xsnprintf(sizeof run_state.partials_key, nullptr, run_state.partials_key, "%s\\Partials",
                      settings_main_key);
    if (!e)
        e = event_register_broadcast(BROADCAST_APP_CLOSING, save_at_close_down, nullptr);
    return e;
}

ErrorBlock *settings_save_all(void)
{
    ErrorBlock *fields = main_window ? main_window_take_fields() : nullptr;
    ErrorBlock *e = settings_save(settings_main_key);
    return e ? e : fields;
}

RunOptions settings_run_options(void)
{
    RunOptions options = 0;
    if (settings.newer)
        options |= RUN_NEWER;
    if (settings.extra)
        options |= RUN_EXTRA;
    if (settings.overwrite)
        options |= RUN_OVERWRITE;
    return options;
}
