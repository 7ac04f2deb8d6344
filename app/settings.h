// The program's settings: the variables that survive from one start to the next, the table
// that stores them in the registry under the current user, and the moments they are loaded
// and saved, and the engine call that a run builds from them. The ignore rules and the
// dialogs' passing choices are not kept here.
#ifndef TF_APP_SETTINGS_H
#define TF_APP_SETTINGS_H

#include <cstdint>

#include "engine/run.h"
#include "toolkit/base/error.h"

struct SettingsEntry;

enum {
    SETTINGS_PATH_SIZE = 260,  // every stored text holds at most 259 characters
};

struct Settings {
    char primary[SETTINGS_PATH_SIZE];    // directory lists, "|"-separated
    char secondary[SETTINGS_PATH_SIZE];
    char scrap[SETTINGS_PATH_SIZE];      // empty: no scrap directory
    char log_file[SETTINGS_PATH_SIZE];
    int32_t newer;                       // 0 or 1 each
    int32_t extra;
    int32_t overwrite;
    int32_t log;
    int32_t log_append;                  // 1: runs add to the log; 0: each run replaces it
    int32_t time_res;                    // centiseconds
    int32_t scrap_history;               // "Auto increment Scrap folder name": a folder per run
};

extern Settings settings;

// The registry key that holds the "Twinfolds" sub-key of the stored values.
extern const char settings_main_key[];

// Registers the table, loads it, sets the program's date and time formats and registers the
// close-down save. A stored value that cannot be read is no error here: the store keeps it as
// stored, and settings_store_unread gives its error until its setting is set.
[[nodiscard]] ErrorBlock *settings_setup(void);
// Writes the whole table to the registry. The main window puts its fields into their
// settings before it asks for a save; the close-down broadcast saves again. Once a saver is
// set, it is what writes (the workspaces keep the set-up of the current one apart).
[[nodiscard]] ErrorBlock *settings_save_all(void);
void settings_set_saver(ErrorBlock *(*saver)(void));
// The rows of the stored table, ended by a row whose name is null.
const SettingsEntry *settings_entries(void);

// The engine call that a run of a settings value makes: its directory lists, the log when
// logging is on (none for a Compare, which writes its report instead), the options that the
// three option settings select, with the compare bit for a Compare, and the time resolution.
// The texts point into the settings value.
struct SettingsRunCall {
    const char *primary;
    const char *secondary;
    const char *scrap;
    const char *log_file;  // null: no log
    RunOptions options;
    int32_t time_res;
};
SettingsRunCall settings_run_call(const Settings *from, bool compare);
// Runs a Synchronise, or a Compare, with the call built from the settings value. Every run
// of the program, from the main window or the command line, starts here.
[[nodiscard]] ErrorBlock *settings_run(const Settings *from, bool compare);
// Works out the Synchronise of the settings value as a Preview: the same call with
// RUN_PREVIEW, which reports what the run would do and changes nothing (the log file too is
// left as it is).
[[nodiscard]] ErrorBlock *settings_run_preview(const Settings *from);

#endif
