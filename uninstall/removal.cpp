// The removal's actions. Names are used exactly as the script writes them: no path variables,
// no shortcut resolution. A name that holds the program's own file goes on the deferred list
// instead, for the temporary copy to remove once this process has ended.
#include "uninstall/removal.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/registry.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"
#include "uninstall/sys_uninstall.h"

namespace {

// A text that grows by whole names, each between its separators.
struct NameList {
    char *text;  // memory block, null while empty
    size_t length;
};

char own_name[SCRIPT_NAME_SIZE];
// Names compare by their keys, as the system compares names ignoring case (fs_name_key).
const int KEY_SIZE = SCRIPT_NAME_SIZE * 3 / 2 + 1;
char own_key[KEY_SIZE];
NameList deferred;
NameList left;

ErrorBlock *list_add(NameList *list, const char *before, const char *name, const char *after)
{
    size_t added = strlen(before) + strlen(name) + strlen(after);
    ErrorBlock *e = mem_resize(&list->text, static_cast<long>(list->length + added + 1));
    if (e)
        return e;
    char *at = list->text + list->length;
    strcpy(at, before);
    strcat(at, name);
    strcat(at, after);
    list->length += added;
    return nullptr;
}

void list_forget(NameList *list)
{
    mem_free(&list->text);
    list->length = 0;
}

bool is_deferred(const char *name)
{
    char key[KEY_SIZE];
    return own_key[0] && !fs_name_key(name, key, sizeof key) && script_is_deferred(own_key, key);
}

// Adds a whole name, once: the same directory named by two lines is removed once.
ErrorBlock *defer(const char *name)
{
    for (size_t i = 0; i < deferred.length;) {
        const char *start = deferred.text + i + 1;
        const char *end = strchr(start, '"');
        if (static_cast<size_t>(end - start) == strlen(name) &&
            strings_compare_ci_n(start, name, static_cast<int>(end - start)) == 0)
            return nullptr;
        i = static_cast<size_t>(end - deferred.text) + 2;
    }
    return list_add(&deferred, deferred.length ? " \"" : "\"", name, "\"");
}

// Notes the object as left when the action on it failed, unless it was gone already; returns
// the action's error.
ErrorBlock *noted(ErrorBlock *e, const char *name)
{
    // Without memory for the list the name goes unlisted: the action's error still tells.
    if (e && e->number != ERROR_FILE_NOT_FOUND && e->number != ERROR_PATH_NOT_FOUND)
        (void)list_add(&left, "", name, "\n");
    return e;
}

// The catalogue entry of the name itself, read with a single search; an error when there is
// nothing of that name.
ErrorBlock *read_entry(const char *name, WIN32_FIND_DATAW *data)
{
    HANDLE find;
    ErrorBlock *e = xFindFirstFileW(name, data, &find);
    if (!e)
        (void)xFindClose(find);  // the entry is read: the search handle's close changes nothing
    return e;
}

// Removes the object named in the buffer (SCRIPT_NAME_SIZE bytes) with everything in it.
// The name is extended in place and cut back; a name that would not fit stops the walk, so
// nothing is ever done to a cut name, and the first error keeps every directory above it.
// Links are left alone: the system would act on what they lead to, not on the link. The
// object that fails is noted as left: a file, or a directory that could not be read.
ErrorBlock *remove_tree(char *name)
{
    // Listed with the wide calls, which give every name whole.
    WIN32_FIND_DATAW data;
    ErrorBlock *e = read_entry(name, &data);
    if (e || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return noted(e, name);
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return noted(xDeleteFile(name), name);
    size_t length = strlen(name);
    if (length + sizeof "\\*.*" > SCRIPT_NAME_SIZE || fs_name_chars(name) + sizeof "\\*.*" > FS_PATH_CHARS)
        return noted(error_from_number_args(ERR_MAXSTRING, "remove_tree"), name);
    strcpy(name + length, "\\*.*");
    HANDLE find;
    e = xFindFirstFileW(name, &data, &find);
    name[length] = 0;
    if (e)
        return noted(e, name);
    bool inside = false;  // the error is an object's inside, noted there
    for (int end = 0; !e && !end; e = xFindNextFileW(find, &data, &end)) {
        char leaf[FS_LEAF_SIZE];
        bool exact = fs_leaf_from_wide(data.cFileName, leaf, sizeof leaf);
        if (strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
            continue;
        // A name the code page cannot give exactly names no object to remove: it stays, and
        // so does its directory.
        if (!exact && length + 1 + strlen(leaf) < SCRIPT_NAME_SIZE) {
            name[length] = '\\';
            strcpy(name + length + 1, leaf);
            (void)list_add(&left, "", name, "\n");
            name[length] = 0;
            continue;
        }
        if (length + 1 + strlen(leaf) >= SCRIPT_NAME_SIZE) {
            e = error_from_number_args(ERR_MAXSTRING, "remove_tree");
            break;
        }
        name[length] = '\\';
        strcpy(name + length + 1, leaf);
        if (fs_name_chars(name) >= FS_PATH_CHARS) {
            name[length] = 0;
            e = error_from_number_args(ERR_MAXSTRING, "remove_tree");
            break;
        }
        e = remove_tree(name);
        name[length] = 0;
        if (e) {
            inside = true;
            break;
        }
    }
    (void)xFindClose(find);  // the removal's own error comes first
    if (e)
        return inside ? e : noted(e, name);
    return noted(xRemoveDirectory(name), name);
}

ErrorBlock *delete_file(char *name)
{
    return noted(xDeleteFile(name), name);
}

// A directory that still holds something the script does not name stays with it: those are
// the user's own, or what is already noted.
ErrorBlock *remove_directory(char *name)
{
    ErrorBlock *e = xRemoveDirectory(name);
    return e && e->number == ERROR_DIR_NOT_EMPTY ? e : noted(e, name);
}

struct CommandAction {
    ScriptCommand command;
    bool deferrable;  // a name holding the program's own file is deferred, not acted on
    ErrorBlock *(*act)(char *name);
};

const CommandAction command_actions[] = {
    {SCRIPT_FILE, true, delete_file},
    {SCRIPT_DIR, true, remove_directory},
    {SCRIPT_DIRW, true, remove_tree},
    {SCRIPT_LINK, false, delete_file},
};

// A key and every key below it, deepest first: the workspaces are keys of their own.
ErrorBlock *delete_key_tree(HKEY root, const char *key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        return xRegDeleteKey(root, key);  // its error names it
    char sub[256], path[512];
    DWORD size = sizeof sub;
    // Each deletion moves the next subkey to index 0; one that stays ends the loop.
    while (RegEnumKeyExA(opened, 0, sub, &size, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS &&
           snprintf(path, sizeof path, "%s\\%s", key, sub) < static_cast<int>(sizeof path) &&
           !delete_key_tree(root, path))
        size = sizeof sub;
    RegCloseKey(opened);
    return xRegDeleteKey(root, key);
}

// A registry value ("ROOT\key\value") or key ("ROOT\key\"), deleted one key at a time: a
// key that a script names with keys below it stays.
ErrorBlock *delete_key_path(const char *argument, size_t length)
{
    ScriptKeyPath path;
    if (!script_key_accept(argument, length, &path))
        return nullptr;
    HKEY root = reg_root_from_name(path.root, static_cast<int>(strlen(path.root)));
    if (!path.value[0])
        return xRegDeleteKey(root, path.key);
    HKEY key;
    ErrorBlock *e = xRegOpenKeyEx(root, path.key, 0, KEY_ALL_ACCESS, &key);
    if (e)
        return e;
    e = xRegDeleteValue(key, path.value);
    return reg_close(&key, e);
}

}  // namespace

#define SETTINGS_KEY "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\Twinfolds\\"

// Every value the program's settings table stores, "Logappend" included, then its key, the
// record of partial copies that a stopped run left (its values go with it) and the product's
// key; the maker's key stays.
const char *const removal_settings_paths[] = {
    SETTINGS_KEY "Primary",   SETTINGS_KEY "Secondary", SETTINGS_KEY "Scrap",
    SETTINGS_KEY "LogFile",   SETTINGS_KEY "Newer",     SETTINGS_KEY "Extra",
    SETTINGS_KEY "Log",       SETTINGS_KEY "Overwrite", SETTINGS_KEY "TimeRes",
    SETTINGS_KEY "Logappend", SETTINGS_KEY "AutoIncrement", SETTINGS_KEY "Workers",
    SETTINGS_KEY,
    "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\Partials\\",
    "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\",
    nullptr,
};

void removal_set_own_name(const char *name)
{
    strings_copy(own_name, name, sizeof own_name);
    if (fs_name_key(own_name, own_key, sizeof own_key))
        own_key[0] = 0;
}

ErrorBlock *removal_run_command(ScriptCommand command, const char *argument, size_t length)
{
    if (command == SCRIPT_KEY)
        return delete_key_path(argument, length);
    for (const CommandAction &action : command_actions) {
        if (action.command != command)
            continue;
        char name[SCRIPT_NAME_SIZE];
        if (!script_name_accept(argument, length, name))
            return nullptr;
        if (action.deferrable && is_deferred(name))
            return defer(name);
        return action.act(name);
    }
    return nullptr;
}

namespace {

// The name as the script's lines write it: full and in its long form. Empty when it is not
// known, so that no line is taken for the script.
void full_long_name(const char *name, char *buffer)
{
    DWORD length = GetFullPathNameA(name, SCRIPT_NAME_SIZE, buffer, nullptr);
    if (length == 0 || length >= SCRIPT_NAME_SIZE)
        buffer[0] = 0;
    length = GetLongPathNameA(buffer, buffer, SCRIPT_NAME_SIZE);
    if (length >= SCRIPT_NAME_SIZE)
        buffer[0] = 0;
}

// The pass a line belongs to: the registry entries and the script's own file wait for the
// entries pass.
RemovalPass pass_of(ScriptCommand command, const char *argument, size_t length,
                    const char *script)
{
    char name[SCRIPT_NAME_SIZE];
    if (command == SCRIPT_KEY)
        return REMOVAL_ENTRIES;
    char name_key[KEY_SIZE], script_key[KEY_SIZE];
    if (command == SCRIPT_FILE && script[0] && script_name_accept(argument, length, name) &&
        !fs_name_key(name, name_key, sizeof name_key) && !fs_name_key(script, script_key, sizeof script_key) &&
        strcmp(name_key, script_key) == 0)
        return REMOVAL_ENTRIES;
    return REMOVAL_OBJECTS;
}

}  // namespace

ErrorBlock *removal_run_script(const char *script_name, RemovalPass pass)
{
    char script[SCRIPT_NAME_SIZE];
    full_long_name(script_name, script);
    WIN32_FIND_DATAW data;
    ErrorBlock *e = read_entry(script_name, &data);
    if (!e && ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeHigh))
        e = syserr_from_code(ERROR_BAD_FORMAT, "FindFirstFile", nullptr);  // no script is a directory or 4 GB
    if (e)
        return e;
    DWORD size = data.nFileSizeLow;
    char *text = nullptr;
    e = mem_alloc(&text, static_cast<long>(size) + 1);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!e)
        e = xCreateFile(script_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr, &file);
    for (DWORD done = 0, got = 1; !e && done < size && got; done += got) {
        e = xReadFile(file, text + done, size - done, &got, nullptr);
        if (!e && !got)
            e = syserr_from_code(ERROR_HANDLE_EOF, "ReadFile", nullptr);  // shorter than its entry said
    }
    if (file != INVALID_HANDLE_VALUE)
        (void)xCloseHandle(file);  // the script is read whole by now
    const char *line;
    size_t line_length;
    for (size_t position = 0; !e && script_next_line(text, size, &position, &line, &line_length);) {
        const char *argument;
        size_t argument_length;
        ScriptCommand command = script_command(line, line_length, &argument, &argument_length);
        if (pass_of(command, argument, argument_length, script) == pass)
            // What a command cannot remove is noted as left, and the rest go on.
            (void)removal_run_command(command, argument, argument_length);
    }
    mem_free(&text);
    return e;
}

void removal_delete_settings(void)
{
    // The workspaces first, a key each below the settings' key, which goes only when empty.
    (void)delete_key_tree(HKEY_CURRENT_USER, "Software\\Brackenhill\\Twinfolds\\Twinfolds\\Workspaces");
    // Settings that stay are only read by a program that is gone.
    for (const char *const *path = removal_settings_paths; *path; path++)
        (void)delete_key_path(*path, strlen(*path));
}

const char *removal_deferred(void)
{
    return deferred.text ? deferred.text : "";
}

void removal_forget_deferred(void)
{
    list_forget(&deferred);
}

const char *removal_left(void)
{
    return left.text ? left.text : "";
}

void removal_forget_left(void)
{
    list_forget(&left);
}
