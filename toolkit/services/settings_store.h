// The settings store: program variables described by static tables, registered under sub-key
// names, and saved to or loaded from the registry below one main key, every value as text.
// A stored value that cannot be read is never written back over. Reaches the registry only
// through the registry layer.
#ifndef TF_TOOLKIT_SERVICES_SETTINGS_STORE_H
#define TF_TOOLKIT_SERVICES_SETTINGS_STORE_H

#include <cstdint>

#include "toolkit/base/error.h"

enum {
    SETTINGS_INTEGER = 1,  // variable: int32_t, stored as decimal text
    SETTINGS_STRING = 2,   // variable: char buffer of extra bytes, or the convert function
    SETTINGS_CHOICE = 3,   // variable: int32_t, stored as its name in the SettingsChoice list
    SETTINGS_ARRAY = 4,    // variable: the first record, described by a SettingsArray
};

// The size of the text buffer handed to a convert function.
enum { SETTINGS_TEXT_SIZE = 1024 };

enum { SETTINGS_LOAD = 0, SETTINGS_SAVE = 1 };

// Direction SETTINGS_SAVE: write the text to be stored into the buffer. Direction
// SETTINGS_LOAD: take the stored text from the buffer.
typedef void SettingsConvert(char *buffer, int direction);

// One row of a settings table; a row whose name is null ends the table. Any other kind makes
// the row be skipped.
struct SettingsEntry {
    const char *name;
    int32_t kind;
    void *variable;
    intptr_t extra;  // string: buffer size in bytes, which holds text_units_room(extra)
                     // characters; integer: SettingsRange * or 0 for any value;
                     // choice: SettingsChoice *; array: SettingsArray *
    SettingsConvert *convert;
};

// The values an integer row accepts from the registry, both ends included.
struct SettingsRange {
    int32_t lowest;
    int32_t highest;
};

// A choice list ends with a pair whose name is null.
struct SettingsChoice {
    const char *name;
    int32_t value;
};

// An array of records. The format holds "I" (a 32-bit integer field) and "S" followed by a
// decimal width (a text field of that many bytes), in record order. A load never stores more
// than capacity records.
struct SettingsArray {
    int32_t *count;
    const char *format;
    int32_t capacity;
};

// Owned by the caller for the life of the program. A null or empty sub-key name means the
// main key itself.
struct SettingsRegistration {
    const char *sub_key;
    SettingsRegistration *next;
    const SettingsEntry *table;
};

// Put the registration, with its table, at the front of the list. Registering the same
// registration again only replaces its table.
void settings_store_register(const SettingsEntry *table, SettingsRegistration *registration);
// Forget every registration (for tests; a program registers once and never removes one).
void settings_store_reset(void);

// Write every registered table below the main key path ("HKEY_CURRENT_USER\Software\..."),
// but for the values that the last load left as they are stored (settings_store_load) while their
// variables hold what that load left in them.
[[nodiscard]] ErrorBlock *settings_store_save(const char *main_key);
// Read the stored values back into the registered tables. A REG_SZ text is taken as it is, a
// REG_EXPAND_SZ text with its environment variables expanded. A value that cannot be used (of
// another type, too long for its variable, not a whole number in its row's range, not a name
// of its choice list) leaves its variable alone and gives an error that names it and its key;
// the load goes on with the other values and returns the first error. Such a value, and an
// expanded one, is left as it is stored by every save until its variable changes or is set
// (settings_store_mark_set). A key that cannot be read leaves every value of the tables so; a
// missing main key is the "RegOpenKey" error and leaves nothing so.
[[nodiscard]] ErrorBlock *settings_store_load(const char *main_key);
// One table written to, or read from, the key named by a full path, apart from the registered
// tables and their bookkeeping (a named set of the same values kept beside them). The save
// creates the key. The load reads each row's value by its name: a missing value, or a missing
// key, leaves its variables alone; the first value that cannot be used ends the load with its error, which
// names it and its key, the variables of the rows before it already set.
[[nodiscard]] ErrorBlock *settings_store_save_table(const char *key_path, const SettingsEntry *table);
[[nodiscard]] ErrorBlock *settings_store_load_table(const char *key_path, const SettingsEntry *table);
// The error of the first value that the last load could not use and whose variable has not
// changed or been set since, or null: the variable holds a value the user did not choose.
// Valid until the next load.
[[nodiscard]] ErrorBlock *settings_store_unread(void);
// Tells that the program set the variable of a row (the user named it), so that a save writes
// it even when it holds what the load left in it.
void settings_store_mark_set(const void *variable);

#endif
