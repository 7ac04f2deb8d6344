// The task sprite area, which the toolkit's icons paint from for the life of the task, and
// its filling from the program's sprite resource or a sprite file.
#include "toolkit/services/sprite_task.h"

#include <windows.h>

#include "toolkit/base/memory.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/syscalls.h"

namespace {
SpriteArea *task_area;
}

SpriteArea *sprite_area_task(void)
{
    return task_area;
}

ErrorBlock *sprite_area_create(void)
{
    ErrorBlock *e = mem_block_alloc(&task_area, 256);
    if (e)
        return e;
    *task_area = {256, 0, 16, 16};
    return nullptr;
}

static ErrorBlock *load_resource(const char *name)
{
    HRSRC found;
    // A program without sprites is no error: icons that name sprites then show nothing.
    if (xFindResource(nullptr, name, "Sprites", &found))
        return nullptr;
    HGLOBAL loaded;
    DWORD size = 0;
    void *data = nullptr;
    ErrorBlock *e = xLoadResource(nullptr, found, &loaded);
    if (!e)
        e = xSizeofResource(nullptr, found, &size);
    if (!e)
        xLockResource(loaded, &data);
    if (!e && data)
        e = sprite_area_append(&task_area, data, static_cast<long>(size));
    return e;
}

static ErrorBlock *load_file(const char *directory, const char *name)
{
    char path[MAX_PATH];
    char *data = nullptr;
    uint32_t length = 0;
    ErrorBlock *e = fs_join(path, sizeof path, directory, name);
    if (!e)
        e = fs_load_alloc(path, &data, &length);
    if (e)
        return e;
    if (!data)
        return error_from_number_args(ERR_NOTFOUND, path);
    e = sprite_area_append(&task_area, data, static_cast<long>(length));
    mem_free(&data);
    return e;
}

ErrorBlock *sprite_load_all(const char *directory, const char *name)
{
    return directory ? load_file(directory, name) : load_resource(name);
}
