// Path text: joining with one separator, leaf names, extensions and the file type of a name.
// Touches no file: the only system calls are the shell's extension and leaf finders.
#include "toolkit/system/fs.h"

#include <shlwapi.h>

#include <cstring>

#include "toolkit/core/filetype.h"
#include "toolkit/system/strings.h"

ErrorBlock *fs_strcat(char *path, int size, const char *leaf)
{
    char *end = path + strlen(path);
    if (end == path || end[-1] != '\\') {
        if (end >= path + size - 1)
            return error_from_number_args(ERR_MAXSTRING, "fs_strcat");
        *end++ = '\\';
    }
    return xzstrncpyu(end, leaf, static_cast<int>(path + size - end));
}

ErrorBlock *fs_join(char *buffer, int size, const char *directory, const char *leaf)
{
    ErrorBlock *e = xzstrncpyu(buffer, directory, size);
    if (!e)
        e = fs_strcat(buffer, size, leaf);
    return e;
}

const char *fs_leaf(const char *path)
{
    // A backslash wins over a later forward slash, which wins over a drive colon.
    for (const char *separator = "\\/:"; *separator; separator++) {
        if (const char *last = strrchr(path, *separator))
            return last + 1;
    }
    return path;
}

char *fs_leaf(char *path)
{
    return const_cast<char *>(fs_leaf(static_cast<const char *>(path)));
}

int fs_ext_differs(const char *path, const char *extension)
{
    const char *dot = PathFindExtensionA(path);
    if (*dot != '.')
        return 1;
    return strcmp_ci(dot + 1, extension) != 0;
}

ErrorBlock *fs_set_ext(char *path, int size, const char *extension)
{
    char *dot = PathFindExtensionA(path);
    if (*dot == '.' && strcmp_ci(dot + 1, extension) == 0)
        return nullptr;
    size_t keep = (*dot == '.' ? dot : path + strlen(path)) - path;
    if (keep + 1 + strlen(extension) >= static_cast<size_t>(size))
        return error_from_number_args(ERR_MAXSTRING, "fs_set_ext");
    path[keep] = '.';
    strcpy(path + keep + 1, extension);
    return nullptr;
}

ErrorBlock *fs_insert_before_ext(char *path, int size, const char *text)
{
    size_t length = strlen(path);
    size_t insert = strlen(text);
    if (length + insert >= static_cast<size_t>(size))
        return error_from_number_args(ERR_MAXSTRING, "fs_insert_before_ext");
    char *dot = PathFindExtensionA(path);
    // Without an extension dot is the terminator, so the text is appended.
    memmove(dot + insert, dot, strlen(dot) + 1);
    memcpy(dot, text, insert);
    return nullptr;
}

int fs_file_type(const char *path)
{
    int32_t type = FILETYPE_DATA;
    const char *dot = PathFindExtensionA(path);
    if (*dot == '.') {
        filetype_of_extension(&type, dot + 1);
        return type;
    }
    // Names without a dot may carry the type after a comma, as in readme,fff.
    const char *comma = strrchr(path, ',');
    if (comma && comma > PathFindFileNameA(path)) {
        filetype_of_extension(&type, comma + 1);
        return type;
    }
    return FILETYPE_DATA;
}
