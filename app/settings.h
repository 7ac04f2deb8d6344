// The program's settings: the variables that survive from one start to the next, the table
// that stores them in the registry under the current user, and the moments they are loaded
// and saved. The ignore rules and the dialogs' passing choices are not kept here.
#ifndef TF_APP_SETTINGS_H
#define TF_APP_SETTINGS_H

#include <cstdint>

#include "engine/run.h"
#include "toolkit/base/error.h"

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
    int32_t log_append;                  // stored and edited; no run reads it
    int32_t time_res;                    // centiseconds
};

extern Settings settings;

// The registry key that holds the "Twinfolds" sub-key of the stored values.
extern const char settings_main_key[];

// Registers the table, loads it, sets the program's date and time formats and registers the
// close-down save. A stored value that cannot be read is no error here: the store keeps it as
// stored, and settings_unread gives its error until its setting is set.
ErrorBlock *settings_setup(void);
// Copies the main window's fields into their settings, when the window exists, and writes
// the whole table to the registry. A field too long for its setting keeps the setting as it
// was and gives the error, after the save.
ErrorBlock *settings_save_all(void);
// The save before a run from the main window: its error, or the error of a stored setting that
// could not be read and has not been set since, which stops the run.
ErrorBlock *settings_save_for_run(void);
// The run options that the three option settings select.
RunOptions settings_run_options(void);

#endif
