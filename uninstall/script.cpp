// The removal script's text: splitting it into lines, recognising the commands, and deciding
// which names and registry paths a line may act on. A relative name would resolve against
// whatever the current directory happens to be and a wildcard or a root could reach far
// beyond the product, so only plain absolute names below a root pass.
#include "uninstall/script.h"

#include <cstring>

#include "toolkit/base/strings.h"

namespace {

struct CommandPrefix {
    const char *prefix;
    ScriptCommand command;
};

// Tested in this order.
const CommandPrefix command_prefixes[] = {
    {"file:", SCRIPT_FILE}, {"dir:", SCRIPT_DIR}, {"dirw:", SCRIPT_DIRW},
    {"key:", SCRIPT_KEY},   {"link:", SCRIPT_LINK},
};

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the root part of an absolute name ("C:\" or "\\server\share\"), or 0 when
// the name is not absolute. A name that is only the root also gives 0.
size_t root_length(const char *name, size_t length)
{
    if (length >= 3 && is_letter(name[0]) && name[1] == ':' && is_separator(name[2]))
        return 3;
    if (length < 2 || !is_separator(name[0]) || !is_separator(name[1]))
        return 0;
    // The server and the share are two parts of the root.
    size_t i = 2;
    for (int part = 0; part < 2; part++) {
        size_t start = i;
        while (i < length && !is_separator(name[i]))
            i++;
        if (i == start || i == length)
            return 0;
        i++;
    }
    return i;
}

// Every part from start on is non-empty and ends in neither a dot nor a space.
bool parts_sound(const char *text, size_t start, size_t length)
{
    size_t part = start;
    for (size_t i = start; i <= length; i++) {
        if (i < length && !is_separator(text[i]))
            continue;
        if (i == part || text[i - 1] == '.' || text[i - 1] == ' ')
            return false;
        part = i + 1;
    }
    return true;
}

}  // namespace

bool script_next_line(const char *text, size_t length, size_t *position, const char **line,
                      size_t *line_length)
{
    size_t i = *position;
    while (i < length && static_cast<unsigned char>(text[i]) < 32)
        i++;
    size_t start = i;
    while (i < length && static_cast<unsigned char>(text[i]) >= 32)
        i++;
    *position = i;
    *line = text + start;
    *line_length = i - start;
    return i > start;
}

ScriptCommand script_command(const char *line, size_t length, const char **argument,
                             size_t *argument_length)
{
    for (const CommandPrefix &p : command_prefixes) {
        size_t n = strlen(p.prefix);
        if (length >= n && strings_compare_ci_n(line, p.prefix, static_cast<int>(n)) == 0) {
            *argument = line + n;
            *argument_length = length - n;
            return p.command;
        }
    }
    *argument = line + length;
    *argument_length = 0;
    return SCRIPT_NONE;
}

bool script_name_accept(const char *argument, size_t length, char *buffer)
{
    if (length > 0 && argument[length - 1] == '\\')
        length--;
    if (length >= SCRIPT_NAME_SIZE || fs_text_chars(argument, length) >= FS_PATH_CHARS ||
        memchr(argument, 0, length))
        return false;
    // The server and share names of a network root are parts too: \\.\ and \\App\..\ are
    // no roots.
    size_t root = root_length(argument, length);
    size_t parts = root == 3 ? 3 : 2;
    if (root == 0 || root >= length || !parts_sound(argument, parts, length))
        return false;
    // Wildcards and the other characters a name cannot hold; a colon only after a drive
    // letter (elsewhere it would name a stream of a file).
    for (size_t i = 0; i < length; i++) {
        if (strchr("*?\"<>|", argument[i]) || (argument[i] == ':' && i != 1))
            return false;
    }
    memcpy(buffer, argument, length);
    buffer[length] = 0;
    return true;
}

bool script_key_accept(const char *argument, size_t length, ScriptKeyPath *path)
{
    if (length >= SCRIPT_NAME_SIZE || fs_text_chars(argument, length) >= FS_PATH_CHARS ||
        memchr(argument, 0, length))
        return false;
    const char *end = argument + length;
    const char *first = static_cast<const char *>(memchr(argument, '\\', length));
    if (!first)
        return false;
    const char *last = end - 1;
    while (*last != '\\')
        last--;
    // The key lies between the first and the last backslash, and needs every part.
    if (last == first)
        return false;
    size_t key_length = static_cast<size_t>(last - first - 1);
    for (size_t i = 0; i <= key_length; i++) {
        bool boundary = i == key_length || first[1 + i] == '\\';
        if (boundary && (i == 0 || first[i] == '\\'))
            return false;
    }
    size_t root_length = static_cast<size_t>(first - argument);
    memcpy(path->root, argument, root_length);
    path->root[root_length] = 0;
    memcpy(path->key, first + 1, key_length);
    path->key[key_length] = 0;
    size_t value_length = static_cast<size_t>(end - last - 1);
    memcpy(path->value, last + 1, value_length);
    path->value[value_length] = 0;
    return true;
}

bool script_is_deferred(const char *own_name, const char *name)
{
    size_t length = strlen(name);
    if (length > 0 && name[length - 1] == '\\')
        length--;
    size_t own_length = strlen(own_name);
    if (length == 0 || length > own_length ||
        strings_compare_ci_n(own_name, name, static_cast<int>(length)) != 0)
        return false;
    // Whole parts only: C:\App is not a leading part of C:\Apple\Uninstall.exe.
    return length == own_length || own_name[length] == '\\';
}
