// The removal's actions. Names are used exactly as the script writes them: no path variables,
// no shortcut resolution. A name that holds the program's own file goes on the deferred list
// instead, for the temporary copy to remove once this process has ended.
#include "uninstall/removal.h"

#include <windows.h>

#include <cstring>

#include "toolkit/core/memory.h"
#include "toolkit/system/registry.h"
#include "toolkit/system/strings.h"
#include "toolkit/system/syscalls.h"
#include "uninstall/sys_uninstall.h"

namespace {

char own_name[SCRIPT_NAME_SIZE];
char *deferred;  // memory block, null while empty
size_t deferred_length;

bool is_deferred(const char *name)
{
    return own_name[0] && script_is_deferred(own_name, name);
}

// Adds a whole name, once: the same directory named by two lines is removed once.
ErrorBlock *defer(const char *name)
{
    for (size_t i = 0; i < deferred_length;) {
        const char *start = deferred + i + 1;
        const char *end = strchr(start, '"');
        if (static_cast<size_t>(end - start) == strlen(name) &&
            strncmp_ci(start, name, static_cast<int>(end - start)) == 0)
            return nullptr;
        i = static_cast<size_t>(end - deferred) + 2;
    }
    size_t length = strlen(name);
    size_t added = length + 2 + (deferred_length ? 1 : 0);
    ErrorBlock *e = mem_resize(&deferred, static_cast<long>(deferred_length + added + 1));
    if (e)
        return e;
    char *at = deferred + deferred_length;
    if (deferred_length)
        *at++ = ' ';
    *at++ = '"';
    memcpy(at, name, length);
    at[length] = '"';
    at[length + 1] = 0;
    deferred_length += added;
    return nullptr;
}

// The catalogue entry of the name itself, read with a single search; an error when there is
// nothing of that name.
ErrorBlock *read_entry(const char *name, WIN32_FIND_DATAA *data)
{
    HANDLE find;
    ErrorBlock *e = xFindFirstFile(name, data, &find);
    if (!e)
        xFindClose(find);
    return e;
}

// Removes the object named in the buffer (SCRIPT_NAME_SIZE bytes) with everything in it.
// The name is extended in place and cut back; a name that would not fit stops the walk, so
// nothing is ever done to a cut name, and the first error keeps every directory above it.
// Links are left alone: the system would act on what they lead to, not on the link.
ErrorBlock *remove_tree(char *name)
{
    WIN32_FIND_DATAA data;
    ErrorBlock *e = read_entry(name, &data);
    if (e || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return e;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return xDeleteFile(name);
    size_t length = strlen(name);
    if (length + sizeof "\\*.*" > SCRIPT_NAME_SIZE)
        return error_from_number_args(ERR_MAXSTRING, "remove_tree");
    strcpy(name + length, "\\*.*");
    HANDLE find;
    e = xFindFirstFile(name, &data, &find);
    name[length] = 0;
    if (e)
        return e;
    for (int end = 0; !e && !end; e = xFindNextFile(find, &data, &end)) {
        const char *leaf = data.cFileName;
        if (strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
            continue;
        if (length + 1 + strlen(leaf) >= SCRIPT_NAME_SIZE) {
            e = error_from_number_args(ERR_MAXSTRING, "remove_tree");
            break;
        }
        name[length] = '\\';
        strcpy(name + length + 1, leaf);
        e = remove_tree(name);
        name[length] = 0;
        if (e)
            break;
    }
    xFindClose(find);
    return e ? e : xRemoveDirectory(name);
}

ErrorBlock *delete_file(char *name)
{
    return xDeleteFile(name);
}

ErrorBlock *remove_directory(char *name)
{
    return xRemoveDirectory(name);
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

// A registry value ("ROOT\key\value") or key ("ROOT\key\"), deleted one key at a time.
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

// Every value the program's settings table stores, "Logappend" included, then its key and the
// product's key; the maker's key stays.
const char *const removal_settings_paths[] = {
    SETTINGS_KEY "Primary",   SETTINGS_KEY "Secondary", SETTINGS_KEY "Scrap",
    SETTINGS_KEY "LogFile",   SETTINGS_KEY "Newer",     SETTINGS_KEY "Extra",
    SETTINGS_KEY "Log",       SETTINGS_KEY "Overwrite", SETTINGS_KEY "TimeRes",
    SETTINGS_KEY "Logappend", SETTINGS_KEY,             "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\",
    nullptr,
};

void removal_set_own_name(const char *name)
{
    zstrncpy(own_name, name, sizeof own_name);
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

ErrorBlock *removal_run_script(const char *script_name)
{
    WIN32_FIND_DATAA data;
    ErrorBlock *e = read_entry(script_name, &data);
    if (e || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeHigh)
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
            e = error_from_number(ERR_READ);  // shorter than its catalogue entry said
    }
    if (file != INVALID_HANDLE_VALUE)
        xCloseHandle(file);
    const char *line;
    size_t line_length;
    for (size_t position = 0; !e && script_next_line(text, size, &position, &line, &line_length);) {
        const char *argument;
        size_t argument_length;
        ScriptCommand command = script_command(line, line_length, &argument, &argument_length);
        removal_run_command(command, argument, argument_length);
    }
    mem_free(&text);
    return e;
}

void removal_delete_settings(void)
{
    for (const char *const *path = removal_settings_paths; *path; path++)
        delete_key_path(*path, strlen(*path));
}

const char *removal_deferred(void)
{
    return deferred ? deferred : "";
}

void removal_forget_deferred(void)
{
    mem_free(&deferred);
    deferred_length = 0;
}
