// The workspace store. A workspace's key holds the settings' values under their own names
// and the ignore rules as "RuleCount" with "Rule1" to "RuleN", each a REG_SZ
// text as the settings are. A workspace is read whole into a staging set-up before anything
// changes, so that one whose values cannot be used changes nothing and is never saved over.
#include "app/workspace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dialogs.h"
#include "app/input_text.h"
#include "app/settings.h"
#include "engine/rules.h"
#include "toolkit/base/messages.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/registry.h"
#include "toolkit/services/settings_store.h"

// Below the key of the settings' own values, so that the workspaces live beside them.
const char workspace_key[] =
    "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\Twinfolds\\Workspaces";

char workspace_current[WORKSPACE_NAME_SIZE];

namespace {

enum {
    KEY_PATH_SIZE = sizeof workspace_key + WORKSPACE_NAME_SIZE + 1,
    TABLE_SIZE = 24,
    RULE_NAME_SIZE = 24,
    RULES_MAX = 1000000,
};

struct Setup {
    Settings values;
    std::string rules;  // one rule to a line
};

// What a workspace's values are read into and written from.
Setup stage;
int32_t stage_rule_count;

const SettingsRange flag_range = {0, 1};
const SettingsRange rule_count_range = {0, RULES_MAX};

// The settings' rows that hold a set-up, moved onto the staging set-up, then the rows of
// the workspace's own.
SettingsEntry table[TABLE_SIZE];

// The set-up of no workspace while a workspace is current.
Setup none_setup;

const SettingsEntry current_table[] = {
    {"Current", SETTINGS_STRING, workspace_current, WORKSPACE_NAME_SIZE, nullptr},
    {nullptr, 0, nullptr, 0, nullptr},
};

ErrorBlock unopened;
bool has_unopened;

const char rule_prefix[] = "Rule";
const char rule_count_name[] = "RuleCount";

void build_table(void)
{
    char *first = reinterpret_cast<char *>(&settings);
    char *end = first + sizeof settings;
    int n = 0;
    for (const SettingsEntry *row = settings_entries(); row->name && n < TABLE_SIZE - 3; row++) {
        char *variable = static_cast<char *>(row->variable);
        if (variable < first || variable >= end)
            continue;  // a row of the settings that is no part of a set-up
        table[n] = *row;
        table[n].variable = reinterpret_cast<char *>(&stage.values) + (variable - first);
        n++;
    }
    table[n++] = {rule_count_name, SETTINGS_INTEGER, &stage_rule_count,
                  reinterpret_cast<intptr_t>(&rule_count_range), nullptr};
    table[n] = {nullptr, 0, nullptr, 0, nullptr};
}

ErrorBlock *key_of(const char *name, char *path)
{
    return strings_format(KEY_PATH_SIZE, nullptr, path, "%s\\%s", workspace_key, name);
}

void capture(Setup *setup)
{
    setup->values = settings;
    setup->rules.clear();
    int position = 0;
    while (const char *rule = rules_next(&position)) {
        setup->rules += rule;
        setup->rules += '\n';
    }
}

ErrorBlock *apply(const Setup *setup)
{
    ErrorBlock *e = input_text_rules_replace(setup->rules.c_str());
    if (e)
        return e;
    settings = setup->values;
    return nullptr;
}

// A stored workspace that cannot be used: the reason is a format of the messages file.
ErrorBlock *damaged(const char *name, const char *reason, ...)
{
    char why[160];
    va_list args;
    va_start(args, reason);
    // A reason cut to the buffer still tells what is wrong.
    (void)messages_format_va(why, sizeof why, reason, args);
    va_end(args);
    return error_from_format(0, "{EWSDAMAGED}", name, why);
}

// The number after "Rule" in a value's name, or 0 for a name of another form.
int rule_number(const char *value_name)
{
    int prefix = static_cast<int>(sizeof rule_prefix - 1);
    if (strings_compare_ci_n(value_name, rule_prefix, prefix) != 0 || !value_name[prefix])
        return 0;
    int number = 0;
    for (const char *p = value_name + prefix; *p; p++) {
        if (*p < '0' || *p > '9' || number > RULES_MAX)
            return 0;
        number = number * 10 + (*p - '0');
    }
    return number;
}

// Called for each value of a key that is a rule by its name, with its number; sets *removed
// when it deleted the value, so that the enumeration does not pass over the one after it.
typedef ErrorBlock *(*RuleValueVisit)(HKEY key, const char *value_name, int number,
                                      void *context, bool *removed);

ErrorBlock *for_each_rule_value(HKEY key, RuleValueVisit visit, void *context)
{
    DWORD index = 0;
    int finished = 0;
    ErrorBlock *e = nullptr;
    while (!e) {
        char value_name[RULE_NAME_SIZE];
        DWORD size = 0;
        e = reg_enum_value(key, value_name, sizeof value_name, nullptr, nullptr, &size,
                           &finished, &index);
        if (e && e->number == ERROR_MORE_DATA) {
            e = nullptr;  // a long name is no rule's
            continue;
        }
        if (e || finished)
            break;
        int number = rule_number(value_name);
        bool removed = false;
        if (number)
            e = visit(key, value_name, number, context, &removed);
        if (removed)
            index--;  // the values after it move down one
    }
    return e;
}

ErrorBlock *count_rule_value(HKEY, const char *, int, void *count, bool *)
{
    (*static_cast<int *>(count))++;
    return nullptr;
}

// Reads the rules into the staging set-up: RuleCount of them, each a text that is no blank,
// and no rule value beyond them, which would tell a list of another length.
ErrorBlock *read_rules(const char *name, const char *path)
{
    HKEY key = nullptr;
    ErrorBlock *e = reg_open_path(path, &key, 'r');
    int stored = 0;
    if (!e)
        e = for_each_rule_value(key, count_rule_value, &stored);
    if (!e && stored != stage_rule_count)
        e = damaged(name, "{EWSRULECOUNT}", static_cast<int>(stage_rule_count), stored);
    stage.rules.clear();
    for (int i = 1; !e && i <= stage_rule_count; i++) {
        char value_name[RULE_NAME_SIZE];
        char text[SETTINGS_TEXT_SIZE + 1];
        DWORD size = SETTINGS_TEXT_SIZE;
        DWORD type = REG_NONE;
        snprintf(value_name, sizeof value_name, "%s%d", rule_prefix, i);
        e = reg_query_value(key, value_name, text, &size, &type);
        if (e && e->number == ERROR_FILE_NOT_FOUND)
            e = damaged(name, "{EWSRULEMISSING}", value_name, static_cast<int>(stage_rule_count));
        else if (!e && type != REG_SZ)
            e = damaged(name, "{EWSRULETYPE}", value_name);
        if (e)
            break;
        text[size] = 0;
        if (rules_blank(text))
            e = damaged(name, "{EWSRULEBLANK}", value_name);
        stage.rules += text;
        stage.rules += '\n';
    }
    return reg_close(&key, e);
}

// Reads a stored workspace into *out, over the present set-up, so that a value it lacks
// keeps what is set now.
ErrorBlock *read(const char *name, Setup *out)
{
    char path[KEY_PATH_SIZE];
    ErrorBlock *e = workspace_check_name(name);
    if (!e)
        e = key_of(name, path);
    if (!e && !workspace_exists(name))
        e = error_from_format(0, "{EWSUNKNOWN}", name);
    if (e)
        return e;
    capture(&stage);
    stage_rule_count = 0;
    e = settings_store_load_table(path, table);
    if (!e)
        e = read_rules(name, path);
    if (!e)
        *out = stage;
    return e;
}

// Deletes a rule value numbered beyond the count, left from a longer list.
ErrorBlock *drop_rule_beyond(HKEY key, const char *value_name, int number, void *count,
                             bool *removed)
{
    if (number <= *static_cast<int *>(count))
        return nullptr;
    *removed = true;
    return registry_delete_value(key, value_name);
}

// The rules are written before the count, and the old ones beyond them go last, so that a
// write that stops half-way leaves a list that reads back as damaged, not a shorter one.
ErrorBlock *write_rules(const char *path, const std::string &rules)
{
    HKEY key = nullptr;
    ErrorBlock *e = reg_open_path(path, &key, 'a');
    int count = 0;
    for (size_t at = 0; !e && at < rules.size();) {
        size_t end = rules.find('\n', at);
        char value_name[RULE_NAME_SIZE];
        snprintf(value_name, sizeof value_name, "%s%d", rule_prefix, ++count);
        e = reg_set_string(key, value_name, rules.substr(at, end - at).c_str());
        at = end + 1;
    }
    if (!e)
        e = for_each_rule_value(key, drop_rule_beyond, &count);
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    if (!e)
        e = reg_set_string(key, rule_count_name, text);
    return reg_close(&key, e);
}

ErrorBlock *write(const char *name, const Setup *setup)
{
    char path[KEY_PATH_SIZE];
    ErrorBlock *e = key_of(name, path);
    if (e)
        return e;
    stage = *setup;
    // A count of none until the rules are written: one left from before no longer fits them.
    stage_rule_count = 0;
    e = settings_store_save_table(path, table);
    return e ? e : write_rules(path, setup->rules);
}

// The present set-up goes where it belongs before another takes its place.
ErrorBlock *leave_current(void)
{
    if (!workspace_current[0]) {
        capture(&none_setup);
        return nullptr;
    }
    Setup live;
    capture(&live);
    return write(workspace_current, &live);
}

ErrorBlock *make_current(const char *name)
{
    strings_copy(workspace_current, name, sizeof workspace_current);
    has_unopened = false;
    return workspace_save_all();
}

}  // namespace

ErrorBlock *workspace_setup(void)
{
    build_table();
    settings_set_saver(workspace_save_all);
    capture(&none_setup);
    workspace_current[0] = 0;
    ErrorBlock *e = settings_store_load_table(workspace_key, current_table);
    Setup opened;
    if (!e && workspace_current[0])
        e = read(workspace_current, &opened);
    if (!e && workspace_current[0])
        e = apply(&opened);
    if (e) {
        unopened = *e;
        has_unopened = true;
        workspace_current[0] = 0;
    }
    return nullptr;
}

ErrorBlock *workspace_unopened(void)
{
    return has_unopened ? &unopened : nullptr;
}

ErrorBlock *workspace_check_name(const char *name)
{
    if (!name[0] || rules_blank(name))
        return error_from_format(0, "{EWSEMPTY}");
    if (strchr(name, '\\'))
        return error_from_format(0, "{EWSSLASH}", name);
    // A key's path below its root holds at most 255 characters.
    const int root_length = sizeof "HKEY_CURRENT_USER\\" - 1;
    const int longest = 255 - (static_cast<int>(sizeof workspace_key) - 1 - root_length) - 1;
    int length = static_cast<int>(strlen(name));
    if (length > longest)
        return error_from_format(0, "{EWSLONG}", length, longest);
    for (const char *p = name; *p; p++) {
        if (static_cast<unsigned char>(*p) < ' ')
            return error_from_format(0, "{EWSCONTROL}");
    }
    return nullptr;
}

bool workspace_exists(const char *name)
{
    char path[KEY_PATH_SIZE];
    HKEY key = nullptr;
    if (workspace_check_name(name) || key_of(name, path) || reg_open_path(path, &key, 'r'))
        return false;
    // Only whether it opens is asked: a close that fails changes no answer.
    (void)reg_close(&key, nullptr);
    return true;
}

ErrorBlock *workspace_list(char names[][WORKSPACE_NAME_SIZE], int *count_out)
{
    *count_out = 0;
    HKEY key = nullptr;
    ErrorBlock *e = reg_open_path(workspace_key, &key, 'r');
    // None stored yet.
    if (e && e->number == ERROR_FILE_NOT_FOUND)
        return nullptr;
    DWORD index = 0;
    int finished = 0;
    while (!e && *count_out < WORKSPACE_LIST_MAX) {
        DWORD size = WORKSPACE_NAME_SIZE;
        e = reg_enum_key(key, names[*count_out], &size, &finished, &index);
        if (e || finished)
            break;
        (*count_out)++;
    }
    return reg_close(&key, e);
}

ErrorBlock *workspace_store(const char *name)
{
    ErrorBlock *e = workspace_check_name(name);
    if (!e)
        e = leave_current();
    Setup live;
    capture(&live);
    if (!e)
        e = write(name, &live);
    return e ? e : make_current(name);
}

ErrorBlock *workspace_check(const char *name)
{
    Setup unused;
    return read(name, &unused);
}

ErrorBlock *workspace_open(const char *name)
{
    // The current one holds what is set now, which is newer than what it has stored.
    if (workspace_current[0] && strings_compare_ci(name, workspace_current) == 0)
        return nullptr;
    Setup opened;
    ErrorBlock *e = read(name, &opened);
    if (!e)
        e = leave_current();
    if (!e)
        e = apply(&opened);
    return e ? e : make_current(name);
}

ErrorBlock *workspace_delete_current(void)
{
    if (!workspace_current[0])
        return nullptr;
    HKEY key = nullptr;
    ErrorBlock *e = reg_open_path(workspace_key, &key, 'a');
    if (!e)
        e = registry_delete_key(key, workspace_current);
    e = reg_close(&key, e);
    if (!e)
        e = apply(&none_setup);
    if (e)
        return e;
    workspace_current[0] = 0;
    return workspace_save_all();
}

ErrorBlock *workspace_save_all(void)
{
    if (!workspace_current[0]) {
        ErrorBlock *e = settings_store_save(settings_main_key);
        // Once a workspace was stored, the next start is told that none is current.
        HKEY key = nullptr;
        if (!e && !reg_open_path(workspace_key, &key, 'r')) {
            e = reg_close(&key, nullptr);
            if (!e)
                e = settings_store_save_table(workspace_key, current_table);
        }
        return e;
    }
    Setup live;
    capture(&live);
    ErrorBlock *e = write(workspace_current, &live);
    // The settings' own key keeps the set-up of no workspace.
    Settings held = settings;
    settings = none_setup.values;
    if (!e)
        e = settings_store_save(settings_main_key);
    settings = held;
    return e ? e : settings_store_save_table(workspace_key, current_table);
}
