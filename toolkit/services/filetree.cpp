// Whole-path and whole-tree operations on top of the filing layer. The tree deletion walks
// with the filing layer's single directory enumeration, saving and restoring it around each
// level so that callers in the middle of an enumeration of their own are not disturbed.
#include "toolkit/services/filetree.h"

#include <cstring>

#include "toolkit/services/stream.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/partials.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/syscalls.h"
#include "toolkit/services/syserr.h"

namespace {

struct DeleteWalk {
    char *path;  // a FS_LONG_PATH_SIZE buffer
    Stream *log;
    bool read_only_too;
    PathUnusableHandler unusable;
    PathDeletingHandler deleting;
    bool kept;  // a link or an unusable name was passed over at or below path: the
                // directories above it stay
};

ErrorBlock *delete_object(DeleteWalk *walk);

ErrorBlock *delete_entry(void *context, const ObjectInfo *entry, bool *)
{
    auto *walk = static_cast<DeleteWalk *>(context);
    size_t length = strlen(walk->path);
    ErrorBlock *e = fs_strcat(walk->path, FS_LONG_PATH_SIZE, entry->name);
    if (!e && walk->deleting)
        e = walk->deleting(walk->path);
    if (!e && (entry->name_lossy || fs_name_forbidden(entry->name) || entry->special)) {
        walk->kept = true;
        if (walk->unusable)
            walk->unusable(walk->path, entry);
    } else if (!e) {
        e = delete_object(walk);
    }
    walk->path[length] = 0;
    return e;
}

// walk->path is a FS_LONG_PATH_SIZE buffer: it holds any path that fits a working copy with
// one more leaf after it, so that a path grown too long is named whole by the error of the
// call it would go to. The walk extends it by each entry's name and cuts it back again.
ErrorBlock *delete_object(DeleteWalk *walk)
{
    const char *path = walk->path;
    ObjectInfo info;
    ErrorBlock *e = fs_read_info_raw(path, &info);
    if (e || info.type == OBJECT_NOTHING)
        return e;
    // Deleting a link would delete its target under Wine; entering one would empty it.
    if (fs_is_link(path, info.attributes)) {
        walk->kept = true;
        return filetree_log_ignored(walk->log, path);
    }
    // A read-only directory neither gives up its entries (a Unix mode under Wine) nor goes.
    if (walk->read_only_too && info.type == OBJECT_DIRECTORY && (info.attributes & FS_ATTRIBUTE_READ_ONLY))
        e = xSetFileAttributes(path, info.attributes & ~static_cast<DWORD>(FS_ATTRIBUTE_READ_ONLY));
    bool kept_above = walk->kept;
    walk->kept = false;
    if (!e && info.type == OBJECT_DIRECTORY)
        e = fs_enum_each_raw(path, "*.*", delete_entry, walk);
    bool inner_kept = walk->kept;
    walk->kept = kept_above || inner_kept;
    if (inner_kept)
        return e;
    if (!e && walk->read_only_too && info.type == OBJECT_FILE && (info.attributes & FS_ATTRIBUTE_READ_ONLY))
        e = xSetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    if (!e)
        e = fs_delete_raw(path);
    return e;
}

// Deletes what a failed copy wrote at written (and its record, when it is a recorded partial
// copy) and returns the copy's error e. The clean-up's calls fill the same error blocks, so e
// is held here meanwhile.
ErrorBlock *copy_failed(ErrorBlock *e, const char *written, bool recorded)
{
    static thread_local ErrorBlock failure;  // copies fail side by side on the copiers
    e = error_hold(&failure, e);
    if (recorded)
        filetree_drop_partial(written);
    else
        (void)filetree_delete_partial(written);  // the copy's error is the one to tell
    return e;
}

}  // namespace

ErrorBlock *filetree_create_path(const char *path, bool include_last)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = fs_canonicalise(path, work, sizeof work);
    if (!e)
        e = filetree_create_path_raw(work, include_last);
    return e;
}

ErrorBlock *filetree_create_path_raw(const char *path, bool include_last)
{
    // Checked whole first: the levels of a path too long would fit and be made in vain.
    char work[FS_PATH_SIZE];
    int type = OBJECT_NOTHING;
    ErrorBlock *e = fs_name_fits(path);
    if (!e)
        e = strings_copy_checked(work, path, sizeof work);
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
        e = fs_create_dir_raw(work);
        work[i] = '\\';
    }
    // A path ending in a separator has had its last level made by the walk.
    if (!e && include_last && work[length - 1] != '\\')
        e = fs_create_dir_raw(work);
    return e;
}

ErrorBlock *filetree_delete(const char *path, Stream *log, bool read_only_too,
                             PathUnusableHandler unusable, PathDeletingHandler deleting)
{
    char work[FS_LONG_PATH_SIZE];
    DeleteWalk walk = {work, log, read_only_too, unusable, deleting, false};
    ErrorBlock *e = fs_name_fits(path);
    if (!e)
        e = strings_copy_checked(work, path, sizeof work);
    if (!e)
        e = delete_object(&walk);
    return e;
}

ErrorBlock *filetree_log_ignored(Stream *log, const char *path)
{
    return log ? stream_line(log, "ignore:%s", path) : nullptr;
}

ErrorBlock *filetree_copy(const char *source, const char *destination)
{
    ObjectInfo old;
    ErrorBlock *e = fs_read_info_raw(destination, &old);
    if (!e)
        e = filetree_copy_over(source, destination, &old);
    return e;
}

ErrorBlock *filetree_copy_over(const char *source, const char *destination, const ObjectInfo *old)
{
    ErrorBlock *e = fs_name_fits(source);
    if (!e)
        e = fs_name_fits(destination);
    if (e)
        return e;
    // A read-only file is not replaced: CopyFile refuses it so, but a rename over it needs
    // no write access to it under Wine, where read-only is a file's Unix mode.
    if (old->type == OBJECT_FILE && (old->attributes & FS_ATTRIBUTE_READ_ONLY))
        return syserr_from_code(ERROR_ACCESS_DENIED, "CopyFile", "%s %s", source, destination);
    char partial[FS_PATH_SIZE];
    e = filetree_copy_partial(source, destination, partial);
    if (!e)
        e = filetree_place_partial(partial, source, destination);
    return e;
}

ErrorBlock *filetree_copy_partial(const char *source, const char *destination, char *partial)
{
    ErrorBlock *e = fs_name_fits(source);
    if (!e)
        e = fs_name_fits(destination);
    if (e)
        return e;
    // A copy that fails part-way has written a prefix of the source: only the partial copy
    // ever holds that. Its name is recorded before the file is made, and a name taken by
    // another object (fs_error_exists) is left to it.
    bool created = false;
    for (uint32_t attempt = 0; !created; attempt++) {
        if (!fs_partial_name(partial, FS_PATH_SIZE, destination, attempt))
            return syserr_from_code(ERROR_FILE_EXISTS, "CopyFile", "%s %s", source, destination);
        e = partials_add(partial);
        if (e)
            return e;
        e = fs_copy_raw(source, partial, &created);
        if (!e)
            return nullptr;
        if (!created) {
            bool taken = fs_error_exists(e);
            uint32_t code = static_cast<uint32_t>(e->number);
            (void)partials_drop(partial);  // the copy's error is the one to tell
            if (!taken)
                return syserr_from_code(code, "CopyFile", "%s %s", source, destination);
        }
    }
    // Stopped by the copy hook (a cancel): its error goes back as it is.
    if (fs_copy_stopped())
        return copy_failed(e, partial, true);
    // The user asked for a copy of source to destination: the error names those two, not
    // the partial copy that the copy is made of.
    uint32_t code = static_cast<uint32_t>(e->number);
    filetree_drop_partial(partial);
    return syserr_from_code(code, "CopyFile", "%s %s", source, destination);
}

ErrorBlock *filetree_place_partial(const char *partial, const char *source, const char *destination)
{
    ErrorBlock *e = xMoveFileEx(partial, destination, MOVEFILE_REPLACE_EXISTING);
    // A name made cut goes back to the partial name, to be taken away with it.
    if (!e && (e = fs_made_whole(destination, nullptr)) != nullptr) {
        MoveFileA(destination, partial);
        return copy_failed(e, partial, true);
    }
    if (!e)
        return partials_drop(partial);
    uint32_t code = static_cast<uint32_t>(e->number);
    filetree_drop_partial(partial);
    return syserr_from_code(code, "CopyFile", "%s %s", source, destination);
}

void filetree_drop_partial(const char *partial)
{
    if (!filetree_delete_partial(partial))
        (void)partials_drop(partial);  // a record that stays is taken away by the next run
}

ErrorBlock *filetree_copy_new(const char *source, const char *destination, const char *named)
{
    ErrorBlock *e = fs_name_fits(source);
    if (!e)
        e = fs_name_fits(destination);
    if (e)
        return e;
    e = fs_copy_raw(source, destination);
    if (!e)
        return nullptr;
    // A stopped copy and a name made cut (the names fit) tell their own error.
    if (fs_copy_stopped() || e->number == ERR_MAXSTRING)
        return copy_failed(e, destination, false);
    if (!fs_error_exists(e))
        e = copy_failed(e, destination, false);
    return syserr_from_code(static_cast<uint32_t>(e->number), "CopyFile", "%s %s", source, named);
}

ErrorBlock *filetree_delete_partial(const char *path)
{
    int type = OBJECT_NOTHING;
    ErrorBlock *e = fs_object_type_raw(path, &type);
    if (e || type != OBJECT_FILE)
        return e;
    // A copy of a read-only file is read-only too, and could not be deleted as it is.
    e = xSetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    if (!e)
        e = fs_delete_raw(path);
    return e;
}
