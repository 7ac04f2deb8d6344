// The synchronisation actions. Each action is complete in itself and keeps no state: it logs
// each step before making it, asks the progress hook before each copy or removal, and ends
// at the first error, leaving whatever was done so far (nothing is undone). Every object is
// taken literally (the run driver has resolved the roots), and links are left alone: the
// system would act on their targets.
#include "engine/actions.h"

#include <cstring>

#include "engine/progress.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "toolkit/core/filetree.h"
#include "toolkit/core/stream.h"
#include "toolkit/system/fs.h"
#include "toolkit/system/strings.h"

namespace {

bool is_log_file(const char *path)
{
    return run_state.log_path[0] && strcmp_ci(path, run_state.log_path) == 0;
}

ErrorBlock *relative_path(char *buffer, int32_t root, int32_t entry)
{
    buffer[0] = 0;
    return tree_rel_path(buffer, RUN_PATH_SIZE, root, entry);
}

// Joins root and relative and refuses a result that the filing layer could not take, before
// any step of the action is logged or made.
ErrorBlock *object_path(char *buffer, const char *root, const char *relative)
{
    ErrorBlock *e = fs_join(buffer, RUN_PATH_SIZE, root, relative);
    if (!e)
        e = fs_name_fits(buffer);
    return e;
}

// Reads the information of path into *info and sets *link when it names a link (the full
// check: the object is about to be replaced, moved or deleted), writing its "ignore:" line.
ErrorBlock *read_unless_link(const char *path, ObjectInfo *info, bool *link)
{
    *link = false;
    ErrorBlock *e = fs_read_info_raw(path, info);
    if (e || info->type == OBJECT_NOTHING || !fs_is_link(path, info->attributes))
        return e;
    *link = true;
    return path_log_ignored(run_state.log, path);
}

ErrorBlock *pass_over_link(const char *path, bool *link)
{
    ObjectInfo info;
    return read_unless_link(path, &info, link);
}

// Moves object, whose relative path in its tree is relative, to that path under the scrap
// root; an object already there is overwritten or merged into.
ErrorBlock *move_to_scrap(const char *object, const char *relative)
{
    char scrap[RUN_PATH_SIZE];
    ErrorBlock *e = object_path(scrap, run_state.scrap_root, relative);
    if (!e && run_state.log)
        e = stream_printf(run_state.log, "move:%s to %s\r\n", object, scrap);
    if (!e)
        e = transfer_object(object, scrap, true);
    return e;
}

// source and destination are RUN_PATH_SIZE buffers that the walk extends by each entry's
// name and cuts back again; info is what was last read of source. old is what is at
// destination, or null when that is still to be read. *kept is set when something at or
// below source was passed over (a link, or the log file), so that a move leaves the
// directories above it in place.
ErrorBlock *copy_object(char *source, char *destination, const ObjectInfo *info,
                        const ObjectInfo *old, bool move, bool *kept);

// fresh: destination was made by this copy, so nothing can be inside it yet.
ErrorBlock *copy_directory(char *source, char *destination, bool fresh, bool move, bool *kept)
{
    ObjectInfo nothing;
    nothing.type = OBJECT_NOTHING;
    nothing.attributes = 0;
    size_t source_length = strlen(source);
    size_t destination_length = strlen(destination);
    HANDLE saved = fs_enum_save();
    fs_enum_begin();
    ObjectInfo entry;
    int finished = 0;
    ErrorBlock *e = nullptr;
    while (!e) {
        e = fs_enum_next_raw(source, &entry, "*.*", &finished);
        if (e || finished)
            break;
        e = fs_strcat(source, RUN_PATH_SIZE, entry.name);
        if (!e)
            e = fs_strcat(destination, RUN_PATH_SIZE, entry.name);
        if (!e)
            e = copy_object(source, destination, &entry, fresh ? &nothing : nullptr, move, kept);
        source[source_length] = 0;
        destination[destination_length] = 0;
    }
    ErrorBlock *end = fs_enum_end();
    fs_enum_restore(saved);
    return e ? e : end;
}

ErrorBlock *copy_object(char *source, char *destination, const ObjectInfo *info,
                        const ObjectInfo *old, bool move, bool *kept)
{
    // Also inside a copied or moved directory: the log is open and being written.
    if (is_log_file(source)) {
        *kept = true;
        return nullptr;
    }
    // Under Wine a link to a file has no reparse attribute, and only opening it tells: a
    // move or a deletion would act on its target, but a copy only reads the target, so the
    // attribute alone keeps a copy out of linked directories.
    bool link = move ? fs_is_link(source, info->attributes)
                     : (info->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    ErrorBlock *e = link ? path_log_ignored(run_state.log, source) : nullptr;
    ObjectInfo there;
    if (!link && !old) {
        e = read_unless_link(destination, &there, &link);
        old = &there;
    }
    if (e || link) {
        *kept = true;
        return e;
    }
    bool inner_kept = false;
    if (info->type == OBJECT_DIRECTORY) {
        // Creates nothing when something of the name is there already; a file there makes
        // the first copy into it fail.
        bool created = false;
        if (old->type == OBJECT_NOTHING)
            e = fs_create_dir_raw(destination, &created);
        if (!e)
            e = copy_directory(source, destination, created, move, &inner_kept);
    } else {
        e = file_copy_over(source, destination, old);
    }
    // A moved directory is empty by now, unless something in it was passed over.
    if (inner_kept)
        *kept = true;
    else if (!e && move)
        e = fs_delete_raw(source);
    return e;
}

ErrorBlock *copy_action(int32_t root, int32_t entry, bool replace, const char *from_root,
                        const char *to_root)
{
    char relative[RUN_PATH_SIZE];
    char source[RUN_PATH_SIZE];
    char destination[RUN_PATH_SIZE];
    ObjectInfo info;
    ObjectInfo old;
    bool link = false;
    ErrorBlock *e = relative_path(relative, root, entry);
    if (!e)
        e = object_path(source, from_root, relative);
    if (!e)
        e = object_path(destination, to_root, relative);
    // Neither a link to copy nor one to copy over (or into) is touched.
    if (!e)
        e = read_unless_link(source, &info, &link);
    if (!e && !link)
        e = read_unless_link(destination, &old, &link);
    if (e || link)
        return e;
    // If the old object cannot be put aside, nothing is copied over it. What stays of it (a
    // directory that holds a link) is read again by the copy.
    bool moved = replace && run_state.scrap_root[0] && old.type != OBJECT_NOTHING;
    if (replace && run_state.scrap_root[0])
        e = move_to_scrap(destination, relative);
    if (!e)
        e = progress_step(source);
    if (!e && run_state.log)
        e = stream_printf(run_state.log, "copy:%s to %s\r\n", source, destination);
    // A source gone since it was looked at (the progress step lets the user act) is passed
    // over.
    if (!e && !is_log_file(source))
        e = fs_read_info_raw(source, &info);
    if (e || is_log_file(source) || info.type == OBJECT_NOTHING)
        return e;
    // Where something was, its directory is there.
    if (old.type == OBJECT_NOTHING)
        e = dir_create_path_raw(destination, false);
    bool kept = false;
    if (!e)
        e = copy_object(source, destination, &info, moved ? nullptr : &old, false, &kept);
    return e;
}

}  // namespace

ErrorBlock *action_copy_to_secondary(int32_t root, int32_t entry, bool replace)
{
    return copy_action(root, entry, replace, run_state.primary_root, run_state.secondary_root);
}

ErrorBlock *action_copy_to_primary(int32_t root, int32_t entry, bool replace)
{
    return copy_action(root, entry, replace, run_state.secondary_root, run_state.primary_root);
}

ErrorBlock *action_remove_secondary(int32_t root, int32_t entry)
{
    char relative[RUN_PATH_SIZE];
    char object[RUN_PATH_SIZE];
    bool link = false;
    ErrorBlock *e = relative_path(relative, root, entry);
    if (!e)
        e = object_path(object, run_state.secondary_root, relative);
    if (!e)
        e = progress_step(object);
    if (!e)
        e = pass_over_link(object, &link);
    if (e || link)
        return e;
    if (run_state.scrap_root[0])
        return move_to_scrap(object, relative);
    if (run_state.log)
        e = stream_printf(run_state.log, "remove:%s\r\n", object);
    if (!e)
        e = path_delete_tree(object, run_state.log);
    return e;
}

ErrorBlock *action_remove_partial(const char *path)
{
    ObjectInfo info;
    ErrorBlock *e = fs_read_info_raw(path, &info);
    if (e || info.type != OBJECT_FILE)
        return e;
    if (fs_is_link(path, info.attributes))
        return path_log_ignored(run_state.log, path);
    if (run_state.log)
        e = stream_printf(run_state.log, "remove:%s\r\n", path);
    if (!e)
        e = file_delete_partial(path);
    return e;
}

ErrorBlock *transfer_object(const char *source, const char *destination, bool move)
{
    if (is_log_file(source))
        return nullptr;
    // Under Wine the rename would move a link's target; the copy looks at each object.
    bool link = false;
    ErrorBlock *e = move ? pass_over_link(source, &link) : nullptr;
    if (!e && !link)
        e = dir_create_path_raw(destination, false);
    if (e || link)
        return e;
    // A failed rename (another volume, an existing destination) is dropped: the copy that
    // deletes as it goes does the move instead.
    if (move && !fs_rename_raw(source, destination))
        return nullptr;
    return copy_tree(source, destination, move);
}

ErrorBlock *copy_tree(const char *source, const char *destination, bool move)
{
    char from[RUN_PATH_SIZE];
    char to[RUN_PATH_SIZE];
    ObjectInfo info;
    bool kept = false;
    ErrorBlock *e = xzstrncpy(from, source, sizeof from);
    if (!e)
        e = xzstrncpy(to, destination, sizeof to);
    if (e || is_log_file(from))
        return e;
    // The object named whole gets the full link check, whether copied or moved.
    bool link = false;
    e = read_unless_link(from, &info, &link);
    if (e || link || info.type == OBJECT_NOTHING)
        return e;
    return copy_object(from, to, &info, nullptr, move, &kept);
}
