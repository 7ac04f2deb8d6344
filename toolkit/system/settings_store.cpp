// Saving and loading registered settings tables. Every value is a REG_SZ text, so the stored
// settings can be read and edited with the registry editor; a stored text that cannot be used
// leaves its variable alone. Arrays live in a sub-key named after their entry, one value per
// record plus a "Count" value, so that records left over from a longer array are not read back.
#include "toolkit/system/settings_store.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/core/memory.h"
#include "toolkit/system/registry.h"
#include "toolkit/system/strings.h"

namespace {

SettingsRegistration *registrations;

const char count_name[] = "Count";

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
        e = xsnprintf(sizeof name, nullptr, name, "%s%02d", entry->name, i);
        if (!e)
            e = format_record(record + i * size, array->format, text, sizeof text);
        if (!e)
            e = reg_set_string(key, name, text);
    }
    if (!e)
        e = xsnprintf(sizeof text, nullptr, text, "%d", count);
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
        zstrncpy(copy, text, size);
        e = reg_set_string(key, entry->name, copy);
    }
    mem_free(&copy);
    return e;
}

ErrorBlock *save_entry(HKEY key, const SettingsEntry *entry)
{
    char text[SETTINGS_TEXT_SIZE];
    switch (entry->kind) {
    case SETTINGS_INTEGER:
        snprintf(text, sizeof text, "%d", static_cast<int>(*integer_of(entry)));
        return reg_set_string(key, entry->name, text);
    case SETTINGS_STRING:
        if (!entry->convert)
            return save_string(key, entry);
        mem_zero(text, sizeof text);
        entry->convert(text, SETTINGS_SAVE);
        text[sizeof text - 1] = 0;
        return reg_set_string(key, entry->name, text);
    case SETTINGS_CHOICE:
        for (const SettingsChoice *c = choices_of(entry); c->name; c++) {
            if (c->value == *integer_of(entry))
                return reg_set_string(key, entry->name, c->name);
        }
        return error_from_number(ERR_NOTOKVAL);
    case SETTINGS_ARRAY:
        return save_array(key, entry);
    default:
        return nullptr;
    }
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
            e = xsnprintf(sizeof name, nullptr, name, "%s%02d", entry->name, i);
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

void load_entry(const SettingsEntry *entry, char *text)
{
    char word[SETTINGS_TEXT_SIZE + 1];
    int32_t value;
    switch (entry->kind) {
    case SETTINGS_INTEGER:
        if (read_decimal(text, &value))
            *integer_of(entry) = value;
        break;
    case SETTINGS_STRING:
        if (entry->convert) {
            entry->convert(text, SETTINGS_LOAD);
        } else {
            size_t length = strlen(text);
            if (static_cast<intptr_t>(length) < entry->extra)
                memcpy(entry->variable, text, length + 1);
        }
        break;
    case SETTINGS_CHOICE:
        trim_copy(text, word, sizeof word);
        for (const SettingsChoice *c = choices_of(entry); c->name; c++) {
            if (strcmp(c->name, word) == 0) {
                *integer_of(entry) = c->value;
                break;
            }
        }
        break;
    default:
        // Arrays are read from their own sub-key (load_array).
        break;
    }
}

ErrorBlock *load_table(HKEY key, const SettingsEntry *table)
{
    char name[SETTINGS_TEXT_SIZE];
    char trimmed[SETTINGS_TEXT_SIZE];
    // One byte beyond what the registry may fill, so the data always ends in a terminator.
    char text[SETTINGS_TEXT_SIZE + 1];
    DWORD index = 0;
    int finished = 0;
    ErrorBlock *e = nullptr;
    while (!e) {
        DWORD type = REG_NONE;
        DWORD size = SETTINGS_TEXT_SIZE;
        e = reg_enum_value(key, name, sizeof name, &type, text, &size, &finished, &index);
        if (e || finished)
            break;
        trim_copy(name, trimmed, sizeof trimmed);
        const SettingsEntry *entry = find_entry(table, trimmed);
        if (!entry || !is_text(type))
            continue;
        text[size] = 0;
        load_entry(entry, text);
    }
    for (; !e && table->name; table++) {
        if (table->kind == SETTINGS_ARRAY)
            e = load_array(key, table);
    }
    return e;
}

ErrorBlock *load_sub_keys(HKEY main)
{
    char name[SETTINGS_TEXT_SIZE];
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
        e = reg_open_key(main, name, &key);
        if (!e)
            e = load_table(key, r->table);
        e = reg_close(&key, e);
    }
    return e;
}

}  // namespace

ErrorBlock *settings_register(const SettingsEntry *table, SettingsRegistration *registration)
{
    registration->table = table;
    // Linking it twice would make the list a loop.
    for (SettingsRegistration *r = registrations; r; r = r->next) {
        if (r == registration)
            return nullptr;
    }
    registration->next = registrations;
    registrations = registration;
    return nullptr;
}

void settings_reset(void)
{
    registrations = nullptr;
}

ErrorBlock *settings_save(const char *main_key)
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

ErrorBlock *settings_load(const char *main_key)
{
    HKEY main = nullptr;
    ErrorBlock *e = reg_open_path(main_key, &main, 'r');
    if (!e && main)
        e = load_sub_keys(main);
    return reg_close(&main, e);
}
