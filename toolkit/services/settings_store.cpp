// Saving and loading registered settings tables. Every value is a REG_SZ text, so the stored
// settings can be read and edited with the registry editor. A stored value that cannot be used
// leaves its variable alone and is an error that names it; it is kept, with the row and the
// text its variable had after the load, so that no save writes that text over it: the
// variable holds a value the user never chose. Arrays live in a sub-key named after their
// entry, one value per record plus a "Count" value, so that records left over from a longer
// array are not read back.
#include "toolkit/services/settings_store.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/messages.h"
#include "toolkit/services/registry.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/text_units.h"
#include "toolkit/services/syserr.h"

namespace {

SettingsRegistration *registrations;

const char count_name[] = "Count";

// A value the last load could not use (unread), or took expanded: while its row's variable
// holds the text it had after the load and nothing set it, saves leave the stored value alone.
struct Kept {
    const SettingsEntry *entry;  // null once a save has written the row
    bool unread;
    bool set;
    ErrorBlock error;            // why it could not be used
    char text[SETTINGS_TEXT_SIZE];
};
Kept *kept;  // anchor
long kept_count;

// The first error of the last load, kept apart from the shared error blocks.
bool load_failed;
ErrorBlock load_error;

struct TypeName {
    DWORD type;
    const char *name;
};

const TypeName type_names[] = {
    {REG_NONE, "REG_NONE"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

// Copies the first word of text: leading spaces skipped, ended by a space or a control character.
void trim_copy(const char *text, char *out, int size)
{
    while (*text == ' ')
        text++;
    int n = 0;
    while (n < size - 1 && static_cast<unsigned char>(text[n]) > ' ')
        n++;
    memcpy(out, text, n);
    out[n] = 0;
}

bool read_decimal(const char *text, int32_t *value_out)
{
    char *end;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    *value_out = static_cast<int32_t>(value);
    return true;
}

bool is_text(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

const SettingsEntry *find_entry(const SettingsEntry *table, const char *name)
{
    for (; table->name; table++) {
        if (strcmp(table->name, name) == 0)
            return table;
    }
    return nullptr;
}

SettingsRegistration *find_registration(const char *sub_key)
{
    for (SettingsRegistration *r = registrations; r; r = r->next) {
        if (r->sub_key && strcmp(r->sub_key, sub_key) == 0)
            return r;
    }
    return nullptr;
}

int32_t *integer_of(const SettingsEntry *entry)
{
    return static_cast<int32_t *>(entry->variable);
}

const SettingsChoice *choices_of(const SettingsEntry *entry)
{
    return reinterpret_cast<const SettingsChoice *>(entry->extra);
}

const SettingsArray *array_of(const SettingsEntry *entry)
{
    return reinterpret_cast<const SettingsArray *>(entry->extra);
}

// A row of one value: an integer, a string or a choice.
bool is_single(const SettingsEntry *entry)
{
    return entry->kind >= SETTINGS_INTEGER && entry->kind <= SETTINGS_CHOICE;
}

// --- Array records --------------------------------------------------------------------------

// The next field of an array format: 'I' or 'S' with its width in bytes, or 0 at the end.
char next_field(const char **format, int *width_out)
{
    char kind = **format;
    if (kind == 'I') {
        (*format)++;
        *width_out = 4;
        return kind;
    }
    if (kind == 'S') {
        int width = 0;
        for ((*format)++; isdigit(static_cast<unsigned char>(**format)); (*format)++)
            width = width * 10 + (**format - '0');
        *width_out = width;
        return kind;
    }
    return 0;
}

int record_size(const char *format)
{
    int size = 0;
    int width;
    while (next_field(&format, &width))
        size += width;
    return size;
}

// A bounded text being built; once something did not fit, nothing more is added.
struct TextOut {
    char *text;
    int size;
    int length;
    bool full;
};

void put_char(TextOut *out, char c)
{
    if (out->length + 1 >= out->size) {
        out->full = true;
        return;
    }
    out->text[out->length++] = c;
    out->text[out->length] = 0;
}

void put_text(TextOut *out, const char *text)
{
    while (*text)
        put_char(out, *text++);
}

// A record as words, each followed by one space. In text fields a space is written as \s and a
// backslash as \\, and an empty text as a lone backslash, so that every word reads back as it
// was written.
ErrorBlock *format_record(const char *record, const char *format, char *text, int size)
{
    TextOut out = {text, size, 0, false};
    text[0] = 0;
    int width;
    while (char kind = next_field(&format, &width)) {
        if (kind == 'I') {
            int32_t value;
            memcpy(&value, record, sizeof value);
            char number[16];
            snprintf(number, sizeof number, "%d", static_cast<int>(value));
            put_text(&out, number);
        } else {
            int length = static_cast<int>(strnlen(record, width));
            if (length == 0)
                put_char(&out, '\\');
            for (int i = 0; i < length; i++) {
                if (record[i] == ' ') {
                    put_text(&out, "\\s");
                } else {
                    if (record[i] == '\\')
                        put_char(&out, '\\');
                    put_char(&out, record[i]);
                }
            }
        }
        put_char(&out, ' ');
        record += width;
    }
    return out.full ? error_from_number_args(ERR_MAXSTRING, "settings_save") : nullptr;
}

// The next word of *text, or false when none is left.
bool next_word(const char **text, char *word, int size)
{
    const char *p = *text;
    while (*p && static_cast<unsigned char>(*p) <= ' ')
        p++;
    if (!*p)
        return false;
    int n = 0;
    for (; static_cast<unsigned char>(*p) > ' '; p++) {
        if (n < size - 1)
            word[n++] = *p;
    }
    word[n] = 0;
    *text = p;
    return true;
}

void decode_word(const char *word, char *field, int width)
{
    if (width <= 0)
        return;
    int n = 0;
    while (*word) {
        char c = *word++;
        if (c == '\\') {
            if (!*word)
                break;
            c = *word++;
            if (c == 's')
                c = ' ';
        }
        if (n < width - 1)
            field[n++] = c;
    }
    field[n] = 0;
}

// Fields without a word, and integers that do not parse, keep their values.
void read_record(const char *text, char *record, const char *format)
{
    int width;
    while (char kind = next_field(&format, &width)) {
        char word[SETTINGS_TEXT_SIZE + 1];
        if (next_word(&text, word, sizeof word)) {
            int32_t value;
            if (kind == 'S')
                decode_word(word, record, width);
            else if (read_decimal(word, &value))
                memcpy(record, &value, sizeof value);
        }
        record += width;
    }
}

// --- Saving ---------------------------------------------------------------------------------

ErrorBlock *save_array(HKEY table_key, const SettingsEntry *entry)
{
    const SettingsArray *array = array_of(entry);
    const char *record = static_cast<const char *>(entry->variable);
    int size = record_size(array->format);
    int count = *array->count < 0 ? 0 : *array->count;
    if (count > array->capacity)
        count = array->capacity;

    HKEY key = nullptr;
    ErrorBlock *e = reg_create_key(table_key, entry->name, &key);
    char name[SETTINGS_TEXT_SIZE];
    char text[SETTINGS_TEXT_SIZE];
    for (int i = 0; !e && i < count; i++) {
        e = strings_format(sizeof name, nullptr, name, "%s%02d", entry->name, i);
        if (!e)
            e = format_record(record + i * size, array->format, text, sizeof text);
        if (!e)
            e = reg_set_string(key, name, text);
    }
    if (!e)
        e = strings_format(sizeof text, nullptr, text, "%d", count);
    if (!e)
        e = reg_set_string(key, count_name, text);
    return reg_close(&key, e);
}

// A string variable is stored up to its terminator, and never beyond its buffer.
ErrorBlock *save_string(HKEY key, const SettingsEntry *entry)
{
    const char *text = static_cast<const char *>(entry->variable);
    int size = static_cast<int>(entry->extra);
    if (size <= 0)
        return reg_set_string(key, entry->name, "");
    if (memchr(text, 0, size))
        return reg_set_string(key, entry->name, text);
    char *copy = nullptr;
    ErrorBlock *e = mem_alloc(&copy, size);
    if (!e) {
        strings_copy(copy, text, size);
        e = reg_set_string(key, entry->name, copy);
    }
    mem_free(&copy);
    return e;
}

// The text a save stores for a row of kind 1, 2 or 3, cut to SETTINGS_TEXT_SIZE - 1
// characters; false for a choice whose value has no name.
bool entry_text(const SettingsEntry *entry, char *text)
{
    text[0] = 0;
    switch (entry->kind) {
    case SETTINGS_INTEGER:
        snprintf(text, SETTINGS_TEXT_SIZE, "%d", static_cast<int>(*integer_of(entry)));
        return true;
    case SETTINGS_STRING:
        if (entry->convert) {
            strings_clear(text, SETTINGS_TEXT_SIZE);
            entry->convert(text, SETTINGS_SAVE);
            text[SETTINGS_TEXT_SIZE - 1] = 0;
        } else if (entry->extra > 0) {
            int size = entry->extra < SETTINGS_TEXT_SIZE ? static_cast<int>(entry->extra)
                                                         : SETTINGS_TEXT_SIZE;
            strings_copy(text, static_cast<const char *>(entry->variable), size);
        }
        return true;
    case SETTINGS_CHOICE:
        for (const SettingsChoice *c = choices_of(entry); c->name; c++) {
            if (c->value == *integer_of(entry)) {
                strings_copy(text, c->name, SETTINGS_TEXT_SIZE);
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

Kept *find_kept(const SettingsEntry *entry)
{
    for (long i = 0; i < kept_count; i++) {
        if (kept[i].entry == entry)
            return &kept[i];
    }
    return nullptr;
}

// Whether the row's variable still holds what the load left in it, unset.
bool as_loaded(const Kept *k)
{
    char text[SETTINGS_TEXT_SIZE];
    return !k->set && entry_text(k->entry, text) && strcmp(text, k->text) == 0;
}

ErrorBlock *save_entry(HKEY key, const SettingsEntry *entry)
{
    Kept *k = find_kept(entry);
    if (k && as_loaded(k))
        return nullptr;
    char text[SETTINGS_TEXT_SIZE];
    ErrorBlock *e;
    if (entry->kind == SETTINGS_ARRAY)
        e = save_array(key, entry);
    else if (entry->kind == SETTINGS_STRING && !entry->convert)
        e = save_string(key, entry);
    else if (!is_single(entry))
        return nullptr;
    else if (!entry_text(entry, text))
        e = error_from_number(ERR_NOTOKVAL);
    else
        e = reg_set_string(key, entry->name, text);
    // Written: from now on the row is saved as any other.
    if (!e && k)
        k->entry = nullptr;
    return e;
}

ErrorBlock *save_table(HKEY key, const SettingsEntry *table)
{
    ErrorBlock *e = nullptr;
    for (; !e && table->name; table++)
        e = save_entry(key, table);
    return e;
}

// --- Loading --------------------------------------------------------------------------------

// Reads a value as text. A missing value or one that is not text sets *found_out to false and
// is no error; data of more than SETTINGS_TEXT_SIZE bytes is the registry's error.
ErrorBlock *query_text(HKEY key, const char *name, char *text, bool *found_out)
{
    DWORD size = SETTINGS_TEXT_SIZE;
    DWORD type = REG_NONE;
    ErrorBlock *e = reg_query_value(key, name, text, &size, &type);
    *found_out = false;
    if (e)
        return e->number == ERROR_FILE_NOT_FOUND ? nullptr : e;
    text[size] = 0;
    *found_out = is_text(type);
    return nullptr;
}

ErrorBlock *load_array(HKEY table_key, const SettingsEntry *entry)
{
    HKEY key = nullptr;
    ErrorBlock *e = reg_open_key(table_key, entry->name, &key);
    if (e)
        return e->number == ERROR_FILE_NOT_FOUND ? nullptr : e;

    const SettingsArray *array = array_of(entry);
    char *record = static_cast<char *>(entry->variable);
    int size = record_size(array->format);
    char text[SETTINGS_TEXT_SIZE + 1];
    bool found;
    int32_t stored;
    e = query_text(key, count_name, text, &found);
    if (!e && found && read_decimal(text, &stored)) {
        int count = stored < 0 ? 0 : stored > array->capacity ? array->capacity : stored;
        char name[SETTINGS_TEXT_SIZE];
        for (int i = 0; !e && i < count; i++) {
            e = strings_format(sizeof name, nullptr, name, "%s%02d", entry->name, i);
            if (!e)
                e = query_text(key, name, text, &found);
            if (!e && found)
                read_record(text, record + i * size, array->format);
        }
        if (!e)
            *array->count = count;
    }
    return reg_close(&key, e);
}

// An error for a stored value that cannot be used: the reason (a format of the messages file)
// with the value's full name.
ErrorBlock *unusable(const char *key_path, const char *name, const char *reason, ...)
{
    char why[160];
    va_list args;
    va_start(args, reason);
    (void)messages_format_va(why, sizeof why, reason, args);  // a reason too long is cut
    va_end(args);
    return error_from_number_args(ERR_BADREG, key_path, name, why);
}

ErrorBlock *wrong_type(const char *key_path, const char *name, DWORD type)
{
    char number[24];
    const char *type_name = number;
    snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(type));
    for (const TypeName &t : type_names) {
        if (t.type == type)
            type_name = t.name;
    }
    return unusable(key_path, name, "{ESETTYPE}", type_name);
}

// Applies a stored text to its row, or gives why it cannot be used.
ErrorBlock *apply_text(const char *key_path, const char *name, const SettingsEntry *entry,
                       const char *text)
{
    int length = static_cast<int>(strlen(text));
    // A stored word is cut to 40 characters in a message.
    const int shown = 40;
    int32_t value;
    switch (entry->kind) {
    case SETTINGS_INTEGER: {
        if (!strings_whole_number(text, &value))
            return unusable(key_path, name, "{ESETNUMBER}", shown, text);
        const SettingsRange *range = reinterpret_cast<const SettingsRange *>(entry->extra);
        if (range && (value < range->lowest || value > range->highest))
            return unusable(key_path, name, "{ESETRANGE}", static_cast<int>(value),
                            static_cast<int>(range->lowest), static_cast<int>(range->highest));
        *integer_of(entry) = value;
        return nullptr;
    }
    case SETTINGS_STRING: {
        if (entry->convert && length >= SETTINGS_TEXT_SIZE)
            return unusable(key_path, name, "{ESETLONG}", length, SETTINGS_TEXT_SIZE - 1);
        // Counted as the system counts characters: the buffer holds that many of any script.
        int characters = text_units_count(text);
        int room = text_units_room(static_cast<int>(entry->extra));
        if (!entry->convert && characters > room)
            return unusable(key_path, name, "{ESETLONG}", characters, room);
        if (entry->convert) {
            char buffer[SETTINGS_TEXT_SIZE];
            memcpy(buffer, text, length + 1);
            entry->convert(buffer, SETTINGS_LOAD);
        } else {
            memcpy(entry->variable, text, length + 1);
        }
        return nullptr;
    }
    case SETTINGS_CHOICE: {
        char word[SETTINGS_TEXT_SIZE];
        trim_copy(text, word, sizeof word);
        for (const SettingsChoice *c = choices_of(entry); c->name; c++) {
            if (strcmp(c->name, word) == 0) {
                *integer_of(entry) = c->value;
                return nullptr;
            }
        }
        return unusable(key_path, name, "{ESETCHOICE}", shown, text);
    }
    default:
        return nullptr;
    }
}

// The environment variables of text expanded into a block of its own (*expanded, freed by the
// caller).
ErrorBlock *expand(const char *name, const char *text, char **expanded)
{
    // The ANSI form may ask for one byte more than it reports.
    DWORD needed = ExpandEnvironmentStringsA(text, nullptr, 0);
    ErrorBlock *e = needed ? mem_alloc(expanded, static_cast<long>(needed) + 1)
                           : syserr_from_last("ExpandEnvironmentStrings", "%s", name);
    if (!e) {
        DWORD made = ExpandEnvironmentStringsA(text, *expanded, needed + 1);
        if (made == 0 || made > needed + 1)
            e = syserr_from_last("ExpandEnvironmentStrings", "%s", name);
    }
    return e;
}

// Reads one value of size bytes (as the enumeration gave it) and applies it to its row;
// *expanded_out tells that it was a REG_EXPAND_SZ text.
ErrorBlock *load_value(HKEY key, const char *key_path, const char *name, DWORD size,
                       const SettingsEntry *entry, bool *expanded_out)
{
    *expanded_out = false;
    char *data = nullptr;
    char *expanded = nullptr;
    // Room for a terminator that the stored text may lack.
    ErrorBlock *e = mem_alloc(&data, static_cast<long>(size) + 1);
    DWORD type = REG_NONE;
    if (!e)
        e = reg_query_value(key, name, data, &size, &type);
    if (!e && type != REG_SZ && type != REG_EXPAND_SZ)
        e = wrong_type(key_path, name, type);
    if (!e) {
        data[size] = 0;
        if (type == REG_EXPAND_SZ) {
            *expanded_out = true;
            e = expand(name, data, &expanded);
        }
    }
    if (!e)
        e = apply_text(key_path, name, entry, expanded ? expanded : data);
    mem_free(&expanded);
    mem_free(&data);
    return e;
}

// Records the row of a value that could not be used (error) or was expanded. A row that two
// values meet (their names trim alike) stays unread once one of them could not be used.
ErrorBlock *keep(const SettingsEntry *entry, const ErrorBlock *error)
{
    Kept *k = find_kept(entry);
    if (!k) {
        ErrorBlock *e = mem_block_grow(&kept, (kept_count + 1) * static_cast<long>(sizeof(Kept)));
        if (e)
            return e;
        k = &kept[kept_count++];
        k->entry = entry;
        k->set = false;
        k->unread = false;
    }
    if (error && !k->unread) {
        k->unread = true;
        k->error = *error;
    }
    return nullptr;
}

// The first error of the load, copied, since the shared blocks are refilled by what follows.
void note_error(const ErrorBlock *e)
{
    if (e && !load_failed) {
        load_error = *e;
        load_failed = true;
    }
}

// Every row of one value in every table that is not kept yet is kept as unread, for the error.
void keep_all(const ErrorBlock *error)
{
    for (SettingsRegistration *r = registrations; r; r = r->next) {
        for (const SettingsEntry *entry = r->table; entry->name; entry++) {
            if (is_single(entry) && !find_kept(entry) && keep(entry, error))
                return;  // no memory: the rows kept so far stay kept
        }
    }
}

// The values of a table's key, names and data sizes first: the data is read at its own size,
// so that a long value is one value's error and the load goes on.
ErrorBlock *load_table(HKEY key, const char *key_path, const SettingsEntry *table)
{
    char name[SETTINGS_TEXT_SIZE];
    char trimmed[SETTINGS_TEXT_SIZE];
    DWORD index = 0;
    int finished = 0;
    ErrorBlock *e = nullptr;
    while (!e) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        e = reg_enum_value(key, name, sizeof name, &type, nullptr, &size, &finished, &index);
        // A name that does not fit the buffer is no row's name.
        if (e && e->number == ERROR_MORE_DATA) {
            e = nullptr;
            continue;
        }
        if (e || finished)
            break;
        trim_copy(name, trimmed, sizeof trimmed);
        const SettingsEntry *entry = find_entry(table, trimmed);
        if (!entry || !is_single(entry))
            continue;
        bool expanded;
        ErrorBlock *bad = load_value(key, key_path, name, size, entry, &expanded);
        note_error(bad);
        if (bad || expanded)
            e = keep(entry, bad);
    }
    for (; !e && table->name; table++) {
        if (table->kind == SETTINGS_ARRAY)
            e = load_array(key, table);
    }
    return e;
}

ErrorBlock *load_sub_keys(HKEY main, const char *main_key)
{
    char name[SETTINGS_TEXT_SIZE];
    char key_path[2 * SETTINGS_TEXT_SIZE];
    char trimmed[SETTINGS_TEXT_SIZE];
    DWORD index = 0;
    int finished = 0;
    ErrorBlock *e = nullptr;
    while (!e) {
        DWORD size = sizeof name;
        e = reg_enum_key(main, name, &size, &finished, &index);
        if (e || finished)
            break;
        trim_copy(name, trimmed, sizeof trimmed);
        SettingsRegistration *r = trimmed[0] ? find_registration(trimmed) : nullptr;
        if (!r)
            continue;
        HKEY key = nullptr;
        e = strings_format(sizeof key_path, nullptr, key_path, "%s\\%s", main_key, name);
        if (!e)
            e = reg_open_key(main, name, &key);
        if (!e)
            e = load_table(key, key_path, r->table);
        e = reg_close(&key, e);
    }
    return e;
}

}  // namespace

void settings_store_register(const SettingsEntry *table, SettingsRegistration *registration)
{
    registration->table = table;
    // Linking it twice would make the list a loop.
    for (SettingsRegistration *r = registrations; r; r = r->next) {
        if (r == registration)
            return;
    }
    registration->next = registrations;
    registrations = registration;
}

void settings_store_reset(void)
{
    registrations = nullptr;
    kept_count = 0;
}

ErrorBlock *settings_store_save(const char *main_key)
{
    HKEY main = nullptr;
    ErrorBlock *e = reg_create_path(main_key, &main);
    for (SettingsRegistration *r = registrations; !e && r; r = r->next) {
        HKEY key = nullptr;
        if (r->sub_key && r->sub_key[0])
            e = reg_create_key(main, r->sub_key, &key);
        if (!e)
            e = save_table(key ? key : main, r->table);
        e = reg_close(&key, e);
    }
    return reg_close(&main, e);
}

ErrorBlock *settings_store_load(const char *main_key)
{
    kept_count = 0;
    load_failed = false;
    HKEY main = nullptr;
    ErrorBlock *e = reg_open_path(main_key, &main, 'r');
    // Without its key nothing was stored.
    if (e && e->number == ERROR_FILE_NOT_FOUND)
        return e;
    if (!e && main)
        e = load_sub_keys(main, main_key);
    e = reg_close(&main, e);
    if (e) {
        // A key that could not be read may hold anything. Keeping the rows may fail for memory
        // and refill the shared block the key's error is in.
        static ErrorBlock key_error;
        e = error_hold(&key_error, e);
        note_error(e);
        keep_all(e);
    }
    for (long i = 0; i < kept_count; i++)
        entry_text(kept[i].entry, kept[i].text);
    return load_failed ? &load_error : nullptr;
}

ErrorBlock *settings_store_save_table(const char *key_path, const SettingsEntry *table)
{
    HKEY key = nullptr;
    ErrorBlock *e = reg_create_path(key_path, &key);
    if (!e)
        e = save_table(key, table);
    return reg_close(&key, e);
}

ErrorBlock *settings_store_load_table(const char *key_path, const SettingsEntry *table)
{
    HKEY key = nullptr;
    ErrorBlock *e = reg_open_path(key_path, &key, 'r');
    if (e && e->number == ERROR_FILE_NOT_FOUND)
        return nullptr;
    for (; !e && key && table->name; table++) {
        if (!is_single(table))
            continue;
        // Asked for its size first, so that it is read whole, as a load of the main key does.
        DWORD size = 0;
        DWORD type = REG_NONE;
        e = reg_query_value(key, table->name, nullptr, &size, &type);
        if (e && e->number == ERROR_FILE_NOT_FOUND) {
            e = nullptr;
            continue;
        }
        bool expanded;
        if (!e)
            e = load_value(key, key_path, table->name, size, table, &expanded);
    }
    return reg_close(&key, e);
}

ErrorBlock *settings_store_unread(void)
{
    for (long i = 0; i < kept_count; i++) {
        if (kept[i].entry && kept[i].unread && as_loaded(&kept[i]))
            return &kept[i].error;
    }
    return nullptr;
}

void settings_store_mark_set(const void *variable)
{
    for (long i = 0; i < kept_count; i++) {
        if (kept[i].entry && kept[i].entry->variable == variable)
            kept[i].set = true;
    }
}
