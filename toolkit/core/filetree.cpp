// Whole-path and whole-tree operations on top of the filing layer. The tree deletion walks
// with the filing layer's single directory enumeration, saving and restoring it around each
// level so that callers in the middle of an enumeration of their own are not disturbed.
#include "toolkit/core/filetree.h"

#include <cstring>

#include "toolkit/system/fs.h"
#include "toolkit/system/strings.h"
#include "toolkit/system/syscalls.h"

namespace {

// path is a MAX_PATH buffer that the walk extends by each entry's name and cuts back again.
ErrorBlock *delete_tree(char *path)
{
    ObjectInfo info;
    ErrorBlock *e = fs_read_info(path, &info);
    if (e || info.type == OBJECT_NOTHING)
        return e;
    if (info.type == OBJECT_DIRECTORY) {
        size_t length = strlen(path);
        HANDLE saved = fs_enum_save();
        fs_enum_begin();
        ObjectInfo entry;
        int finished = 0;
        while (!e) {
            e = fs_enum_next(path, &entry, "*.*", &finished);
            if (e || finished)
                break;
            e = fs_strcat(path, MAX_PATH, entry.name);
            if (!e)
                e = delete_tree(path);
            path[length] = 0;
        }
        ErrorBlock *end = fs_enum_end();
        fs_enum_restore(saved);
        if (!e)
            e = end;
    }
    if (!e)
        e = fs_delete(path);
    return e;
}

}  // namespace

ErrorBlock *dir_create_path(const char *path, bool include_last)
{
    char work[MAX_PATH];
    int type = OBJECT_NOTHING;
    ErrorBlock *e = fs_canonicalise(path, work, sizeof work);
    if (!e && include_last)
        e = fs_object_type_raw(work, &type);
    if (e || type != OBJECT_NOTHING)
        return e;

    // Back to the deepest directory on the path that exists; a separator at the very start
    // has nothing before it to test.
    int length = static_cast<int>(strlen(work));
    int start = 0;
    for (int i = length - 1; i > 0 && !start && !e; i--) {
        if (work[i] != '\\')
            continue;
        work[i] = 0;
        e = fs_object_type_raw(work, &type);
        work[i] = '\\';
        if (type != OBJECT_NOTHING)
            start = i;
    }
    // Then forwards, creating each level below it.
    for (int i = start + 1; i < length && !e; i++) {
        if (work[i] != '\\')
            continue;
        work[i] = 0;
        e = fs_create_dir(work);
        work[i] = '\\';
    }
    // A path ending in a separator has had its last level made by the walk.
    if (!e && include_last && work[length - 1] != '\\')
        e = fs_create_dir(work);
    return e;
}

ErrorBlock *path_delete_tree(const char *path)
{
    char work[MAX_PATH];
    ErrorBlock *e = xzstrncpy(work, path, sizeof work);
    if (!e)
        e = delete_tree(work);
    return e;
}

ErrorBlock *file_copy(const char *source, const char *destination)
{
    char from[MAX_PATH];
    char to[MAX_PATH];
    ErrorBlock *e = fs_canonicalise(source, from, sizeof from);
    if (!e)
        e = fs_canonicalise(destination, to, sizeof to);
    if (!e)
        e = xCopyFile(from, to, FALSE);
    return e;
}
