// The settings store: program variables described by static tables, registered under sub-key
// names, and saved to or loaded from the registry below one main key, every value as text.
// Reaches the registry only through the registry layer.
#ifndef TF_TOOLKIT_SYSTEM_SETTINGS_STORE_H
#define TF_TOOLKIT_SYSTEM_SETTINGS_STORE_H

#include <cstdint>

#include "toolkit/core/error.h"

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
    intptr_t extra;  // string: buffer size; choice: SettingsChoice *; array: SettingsArray *
    SettingsConvert *convert;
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
ErrorBlock *settings_register(const SettingsEntry *table, SettingsRegistration *registration);
// Forget every registration (for tests; a program registers once and never removes one).
void settings_reset(void);

// Write every registered table below the main key path ("HKEY_CURRENT_USER\Software\...").
ErrorBlock *settings_save(const char *main_key);
// Read the stored values back into the registered tables; variables without a usable stored
// value keep theirs.
ErrorBlock *settings_load(const char *main_key);

#endif
