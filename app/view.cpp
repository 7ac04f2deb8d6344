// View buttons: the first entry of the text, with its path variables resolved, must be an
// existing directory or file.
#include "app/view.h"

#include <cstring>

#include "toolkit/base/strings.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/shell.h"

ErrorBlock *view_open(HWND owner, const char *text)
{
    char first[1024];
    strings_copy(first, text, sizeof first);
    if (char *bar = strchr(first, '|'))
        *bar = 0;
    char path[1024];
    ObjectInfo info;
    if (!first[0] || fs_canonicalise(first, path, sizeof path) || fs_read_info(path, &info) ||
        info.type == OBJECT_NOTHING)
        return error_from_format(0, "{ENOVIEW}", first);
    return shell_execute(owner, "open", path, nullptr, nullptr);
}
