// Loads a messages file into the store: from the program's resources or from a file.
#include "toolkit/services/messages_load.h"

#include <windows.h>

#include "toolkit/base/memory.h"
#include "toolkit/base/messages.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/syscalls.h"

static ErrorBlock *load_resource(const char *name)
{
    HRSRC found;
    // A program without a messages resource simply has no messages.
    if (xFindResource(nullptr, name, "MESSAGES", &found))
        return nullptr;
    HGLOBAL loaded;
    DWORD size;
    void *data;
    ErrorBlock *e = xLoadResource(nullptr, found, &loaded);
    if (!e)
        e = xSizeofResource(nullptr, found, &size);
    if (!e)
        xLockResource(loaded, &data);
    if (!e)
        e = messages_load_data(static_cast<const char *>(data), size);
    return e;
}

static ErrorBlock *load_file(const char *directory, const char *name)
{
    char path[FS_PATH_SIZE];
    char *data = nullptr;
    uint32_t length;
    ErrorBlock *e = fs_join(path, sizeof path, directory, name);
    // Loaded into a block of its own, sized by the same catalogue read that the load uses,
    // so a file that grows meanwhile cannot run past the store.
    if (!e)
        e = fs_load_alloc(path, &data, &length);
    if (e)
        return e;
    if (!data) {
        // With no messages yet, no token could be expanded: the text is given literally.
        if (messages_empty())
            return error_from_format(ERR_NOTFOUND, "Messages file not found.");
        return error_from_number_args(ERR_NOTFOUND, path);
    }
    e = messages_load_data(data, length);
    mem_free(&data);
    return e;
}

ErrorBlock *messages_load(const char *directory, const char *name)
{
    return directory ? load_file(directory, name) : load_resource(name);
}
