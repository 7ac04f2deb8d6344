// Names as the user writes them: path variables in angle brackets (environment variables or
// registry values), doubled "<<" for a literal bracket, dropped quotes, and shortcut files
// replaced by their targets. A result that does not fit its buffer is an error, never cut.
#include "toolkit/services/fs.h"

#include <cstring>

#include "toolkit/services/registry.h"
#include "toolkit/services/shell.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syserr.h"

namespace {

// Variable names are expanded from a copy this size, since the output goes to the caller's
// buffer in place of the bracketed text.
const int VARIABLE_SIZE = 1024;

// Expands "%NAME%..." into output (room bytes). Returns the expansion's length with its
// terminator, or 0 when it failed or did not fit.
int environment_expand(const char *variable, char *output, int room)
{
    DWORD needed = ExpandEnvironmentStringsA(variable, output, room);
    if (needed == 0 || needed > static_cast<DWORD>(room))
        return 0;
    return static_cast<int>(strlen(output)) + 1;
}

// Expands the length characters of a variable name into output. Returns the length of the
// expansion with its terminator, or 0 when the variable gives nothing.
int variable_expand(const char *text, size_t length, char *output, int room)
{
    if (length >= VARIABLE_SIZE || room <= 0)
        return 0;
    char variable[VARIABLE_SIZE];
    memcpy(variable, text, length);
    variable[length] = 0;
    if (variable[0] == '%')
        return environment_expand(variable, output, room);
    int stored = 0;
    // A value that cannot be read gives nothing.
    (void)reg_read_path_value(variable, output, room, &stored);
    return stored;
}

}  // namespace

ErrorBlock *fs_canonicalise(const char *name, char *buffer, int size)
{
    if (size <= 0)
        return fs_too_long(name);
    int out = 0;
    const char *in = name ? name : "";
    while (*in) {
        if (*in == '"') {
            in++;
            continue;
        }
        if (in[0] == '<' && in[1] == '<') {
            in++;
        } else if (*in == '<') {
            // The shortest bracketed text that expands is the variable; a ">" inside a
            // registry path lets a longer text be tried.
            const char *close = in;
            int stored = 0;
            while (!stored && (close = strchr(close + 1, '>')))
                stored = variable_expand(in + 1, close - in - 1, buffer + out, size - out);
            if (stored) {
                out += static_cast<int>(strnlen(buffer + out, stored));
                in = close + 1;
                if (out < size)
                    continue;
                buffer[size - 1] = 0;
                return fs_too_long(name);
            }
        }
        if (out >= size - 1) {
            buffer[out] = 0;
            return fs_too_long(name);
        }
        buffer[out++] = *in++;
    }
    buffer[out] = 0;

    if (!fs_ext_differs(buffer, "lnk")) {
        char target[FS_PATH_SIZE];
        shell_resolve_link(buffer, target, sizeof target);
        if (target[0] && strings_copy_path(buffer, target, size))
            return fs_too_long(name);
    }
    return nullptr;
}

ErrorBlock *fs_full_path(const char *name, char *buffer, int size)
{
    DWORD length = GetFullPathNameA(name, size, buffer, nullptr);
    // A result that does not fit leaves the buffer unwritten: report it rather than leave
    // the caller with a stale or empty path.
    if (length == 0)
        return syserr_from_last("GetFullPathName", "%s", name);
    if (length >= static_cast<DWORD>(size)) {
        if (size > 0)
            buffer[0] = 0;
        return error_from_number_args(ERR_MAXSTRING, "fs_full_path");
    }
    return nullptr;
}
