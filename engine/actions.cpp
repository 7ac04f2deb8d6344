// The synchronisation actions. Each action is complete in itself and keeps no state: it logs
// each step before making it, asks the progress hook before each copy or removal, and ends
// at the first error, leaving whatever was done so far (nothing is undone). Every object is
// taken literally (the run driver has resolved the roots), and links are left alone: the
// system would act on their targets. In the scrap directory a link, or an object of the
// other kind where a move must put something, stops the move.
#include "engine/actions.h"

#include <cstring>

#include "engine/copiers.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "engine/scan.h"
#include "engine/tree.h"
#include "toolkit/base/strings.h"

namespace {

bool is_log_file(Run *run, const char *path)
{
    return run->log_path[0] && run_path_nesting(path, run->log_path, run->filing) == PATH_SAME;
}

[[nodiscard]] ErrorBlock *relative_path(Run *run, char *buffer, int32_t root, int32_t entry)
{
    buffer[0] = 0;
    return tree_rel_path(&run->trees, buffer, RUN_PATH_SIZE, root, entry);
}

// Joins root and relative and refuses a result that the filing layer could not take, before
// any step of the action is logged or made.
[[nodiscard]] ErrorBlock *object_path(char *buffer, const char *root, const char *relative)
{
    ErrorBlock *e = fs_join(buffer, RUN_PATH_SIZE, root, relative);
    if (!e)
        e = fs_name_fits(buffer);
    return e;
}

// Reads the information of path into *info and sets *link when it names a link (the full
// check: the object is about to be replaced, moved or deleted), writing its "ignore:" line.
[[nodiscard]] ErrorBlock *read_unless_link(Run *run, const char *path, ObjectInfo *info, bool *link)
{
    *link = false;
    ErrorBlock *e = run->filing->read_info_raw(path, info);
    if (e || info->type == OBJECT_NOTHING || !run->filing->is_link(path, info->attributes))
        return e;
    *link = true;
    return run_ignored(run, path);
}

[[nodiscard]] ErrorBlock *pass_over_link(Run *run, const char *path, bool *link)
{
    ObjectInfo info;
    return read_unless_link(run, path, &info, link);
}

// What a scrap error shows of a path: the rest of its text leaves this much room.
const size_t SCRAP_SHOWN_HEAD = 60;
const size_t SCRAP_SHOWN_TAIL = 100;

const char *kind_name(int type)
{
    return type == OBJECT_DIRECTORY ? "directory" : "file";
}

// found ("link", "file", "directory") is at path in the scrap directory, where an object of
// kind type must go.
[[nodiscard]] ErrorBlock *scrap_in_the_way(const char *path, const char *found, int type)
{
    char shown[fs_shown_size(SCRAP_SHOWN_HEAD, SCRAP_SHOWN_TAIL)];
    fs_shown_name(path, SCRAP_SHOWN_HEAD, SCRAP_SHOWN_TAIL, shown);
    return error_from_format(0, "The scrap directory holds a %s %s where a %s must go: move it away.",
                             found, shown, kind_name(type));
}

// Reads into *there what is at path in the scrap directory, where an object of kind type is
// to go (a directory, on the way to the object moved): nothing, or that kind and no link.
// Under Wine a move, copy or deletion at a link acts on its target outside the scrap
// directory; an object of the other kind would be lost under what replaces it. A link to a
// directory has the reparse attribute (under Wine too); only a file needs the full test.
[[nodiscard]] ErrorBlock *scrap_look(Run *run, const char *path, int type, ObjectInfo *there)
{
    ErrorBlock *e = run->filing->read_info_raw(path, there);
    if (e || there->type == OBJECT_NOTHING)
        return e;
    bool link = there->type == OBJECT_DIRECTORY ? fs_link_attribute(there->attributes)
                                                : run->filing->is_link(path, there->attributes);
    if (link)
        return scrap_in_the_way(path, "link", type);
    if (there->type != type)
        return scrap_in_the_way(path, kind_name(there->type), type);
    return nullptr;
}

// Before an object of kind type is moved to destination under the scrap root, each component
// below the root that is there is looked at once (scrap_look): the directories on the way,
// then destination itself, whose record ends in *there. What lies below the first missing
// one the move makes itself; the walk of a directory looks at each object it meets.
[[nodiscard]] ErrorBlock *scrap_check_path(Run *run, const char *destination, int type, ObjectInfo *there)
{
    there->type = OBJECT_NOTHING;
    const char *scrap = run->scrap_root;
    size_t root = strlen(scrap);
    bool separated = root && scrap[root - 1] == '\\';
    // Only a destination below the root, whose path starts with the root's own text.
    if (!root || run_path_nesting(destination, scrap, run->filing) != PATH_INSIDE)
        return nullptr;
    char path[RUN_PATH_SIZE];
    ErrorBlock *e = strings_copy_checked(path, destination, sizeof path);
    for (size_t i = separated ? root : root + 1; !e; i++) {
        char c = path[i];
        if (c != '\\' && c)
            continue;
        path[i] = 0;
        e = scrap_look(run, path, c ? OBJECT_DIRECTORY : type, there);
        path[i] = c;
        if (!c || there->type == OBJECT_NOTHING)
            break;
    }
    return e;
}

// Moves object to its path scrap under the scrap root, counted for the progress window.
[[nodiscard]] ErrorBlock *put_in_scrap(Run *run, const char *object, const char *scrap)
{
    ErrorBlock *e = actions_transfer_object(run, object, scrap, true);
    if (!e)
        progress_counts.scrapped++;
    return e;
}

// Before the first object of a run that would be overwritten or deleted with no scrap
// directory to keep it, the loss hook asks once whether to go on; a refusal ends the run
// there, with nothing yet lost.
[[nodiscard]] ErrorBlock *agree_loss(Run *run)
{
    if (run->loss_agreed)
        return nullptr;
    run->loss_agreed = true;
    return progress_ask_loss();
}

// Moves object, whose relative path in its tree is relative, to that path under the scrap
// root; an object already there is overwritten or merged into.
[[nodiscard]] ErrorBlock *move_to_scrap(Run *run, const char *object, const char *relative)
{
    char scrap[RUN_PATH_SIZE];
    ErrorBlock *e = object_path(scrap, run->scrap_root, relative);
    if (!e && run->log)
        e = filing_line(run->filing, run->log, "move:%s to %s", object, scrap);
    if (!e)
        e = put_in_scrap(run, object, scrap);
    return e;
}

// A directory copied whole to where nothing is gets filled under its partial name
// (fs_partial_name) in the same parent and goes into place by one rename when complete, so
// that a run killed part-way leaves no part-written file under a real name. Nothing else is
// inside it: each file is one copy (fs_copy_raw) and each directory one CreateDirectory,
// with no temporaries and no look-ups. The walk builds the real names all the same, and each
// call gets the name under the partial directory.
struct Partial {
    char real[RUN_PATH_SIZE];  // the directory's own name, the start of every name below it
    size_t real_length;
    char path[RUN_PATH_SIZE];  // its partial name
    bool filling;              // until it is renamed into place, or taken away
};

// The name under the partial directory of destination, a real name below it; false when it
// does not fit a working copy.
bool name_in_partial(const Partial *partial, const char *destination, char *buffer)
{
    size_t head = strlen(partial->path);
    const char *tail = destination + partial->real_length;
    if (head + strlen(tail) >= FS_PATH_SIZE)
        return false;
    memcpy(buffer, partial->path, head);
    strcpy(buffer + head, tail);
    return true;
}

// A partial directory that cannot be renamed stays recorded, for the next run to take away.
[[nodiscard]] ErrorBlock *partial_into_place(Run *run, Partial *partial)
{
    partial->filling = false;
    ErrorBlock *e = run->filing->rename(partial->path, partial->real);
    if (!e)
        e = run->filing->partials_drop(partial->path);
    return e;
}

// One copy or move of an object and everything below it. The walk extends source and
// destination by each entry's name and cuts them back again.
struct CopyWalk {
    char source[RUN_PATH_SIZE];
    char destination[RUN_PATH_SIZE];
    bool move;
    Partial *partial;  // the partial directory that destination lies in, or null
    bool kept;         // something at or below the current object was passed over (a link, the
                       // log file, a name left alone): a move leaves the directories above it
    Run *run;
};

// info is what was last read of the walk's source; old is what is at its destination, or
// null when that is still to be read.
[[nodiscard]] ErrorBlock *copy_object(CopyWalk *walk, const ObjectInfo *info, const ObjectInfo *old);

// fresh: destination was made by this copy, so nothing can be inside it yet. The whole
// directory is listed first: a name that differs from another only in case is known only
// once every name has been seen. Names that cannot be used exactly stay where they are.
[[nodiscard]] ErrorBlock *copy_directory(CopyWalk *walk, bool fresh)
{
    char *source = walk->source;
    char *destination = walk->destination;
    ObjectInfo nothing;
    nothing.type = OBJECT_NOTHING;
    nothing.attributes = 0;
    size_t source_length = strlen(source);
    size_t destination_length = strlen(destination);
    ScanListing listing = {};
    ErrorBlock *e = scan_listing(walk->run, source, &listing);
    for (int32_t i = 0; !e && i < listing.count; i++) {
        const ScanItem *item = &listing.items[i];
        const char *name = listing.texts + item->text;
        e = fs_strcat(source, RUN_PATH_SIZE, name);
        if (!e)
            e = fs_strcat(destination, RUN_PATH_SIZE, name);
        if (!e && (item->flags & ENTRY_UNUSABLE)) {
            walk->kept = true;
            actions_leave(walk->run, source, nullptr, item->flags);
        } else if (!e) {
            // A cancel stops the copy here, before the next file.
            if (item->type == OBJECT_FILE)
                e = progress_note(source);
            ObjectInfo entry = {item->type, item->length, 0, 0, item->attributes, 0, "", false,
                                item->written, false};
            if (!e)
                e = strings_copy_checked(entry.name, name, sizeof entry.name);
            if (!e)
                e = copy_object(walk, &entry, fresh ? &nothing : nullptr);
        }
        source[source_length] = 0;
        destination[destination_length] = 0;
    }
    scan_listing_free(&listing);
    return e;
}

// Makes the partial directory of partial->real under the first unused name, recorded before
// it is made. partial->filling stays false when every name is taken: the directory is then
// made under its real name.
[[nodiscard]] ErrorBlock *begin_partial(Run *run, Partial *partial)
{
    partial->filling = false;
    ErrorBlock *e = nullptr;
    for (uint32_t attempt = 0; !e && !partial->filling; attempt++) {
        if (!fs_partial_name(partial->path, sizeof partial->path, partial->real, attempt))
            return nullptr;
        e = run->filing->partials_add(partial->path, nullptr);
        if (!e)
            e = run->filing->create_dir(partial->path, &partial->filling);
        if (!e && !partial->filling)
            e = run->filing->partials_drop(partial->path);
    }
    return e;
}

// The lines of an object left where it is, with the reason: the log's, and the report's
// when relative (its relative path) is given. Errors of the streams are reported when the
// run driver closes them.
void leave_lines(Run *run, const char *path, const char *relative, const char *reason)
{
    if (run->log)
        (void)filing_line(run->filing, run->log, "leave:%s (%s)", path, reason);
    if (run->compare && relative)
        (void)filing_line(run->filing, run->report, "Left alone - %s (%s)", relative, reason);
}

// The objects a deletion has been told of so far, for the run it is part of.
struct DeleteWatch {
    Run *run;
    uint32_t seen;
};

// A directory of many thousand objects takes seconds to delete: a cancel ends the deletion
// at the next note.
[[nodiscard]] ErrorBlock *note_deleting(void *context, const char *path)
{
    auto *watch = static_cast<DeleteWatch *>(context);
    return (++watch->seen & (PROGRESS_NOTE_EVERY - 1)) == 0 ? progress_note(path) : nullptr;
}

// Deletes path with everything in it, read-only objects too, passing unusable (when set) what
// it leaves. A cancel stops it at once; the log then names the object, of which the rest
// stays under its own name for the next run to take away.
[[nodiscard]] ErrorBlock *delete_whole(Run *run, const char *path, FilingUnusable unusable)
{
    DeleteWatch watch = {run, 0};
    uint32_t stops = progress_note_stops();
    ErrorBlock *e = run->filing->delete_tree(path, run->log, true, unusable, note_deleting, &watch);
    if (e && progress_note_stops() != stops) {
        static ErrorBlock cancel;  // the log line's write may fill the block the cancel is in
        e = error_hold(&cancel, e);
        leave_lines(run, path, nullptr, "its removal was cancelled part-way: the next Synchronise removes the rest");
    }
    return e;
}

// A file of a directory copied whole that a copier found something in its way of under the
// partial name: a case twin, as copy_into_partial tells, left alone once the copies have
// ended.
[[nodiscard]] ErrorBlock *copy_in_the_way(void *context, const char *source, const char *)
{
    auto *walk = static_cast<CopyWalk *>(context);
    walk->kept = true;
    actions_leave(walk->run, source, nullptr, ENTRY_CASE_TWIN);
    return nullptr;
}

// A failed copy takes its partial directory away, read-only copies too; one that cannot be
// deleted stays recorded, for the next run to take away.
void partial_drop_tree(Run *run, Partial *partial)
{
    partial->filling = false;
    DeleteWatch watch = {run, 0};
    if (!run->filing->delete_tree(partial->path, nullptr, true, nullptr, note_deleting, &watch))
        (void)run->filing->partials_drop(partial->path);  // a record kept is a leftover found again
}

// The copy of a directory to destination, where nothing is. The directory arrives whole under
// its real name or not at all: a failure part-way (a path too deep, a locked file, a full
// disk) takes the partial directory away, and the source is untouched, so the next run copies
// it again. A cancel, between two files or inside one, returns at once: deleting thousands of
// files would hold it up for seconds, so the partial directory stays recorded and the next
// run takes it away before it copies the directory again. So does a rename into place that
// fails. The first error is the result.
[[nodiscard]] ErrorBlock *copy_fresh_directory(CopyWalk *walk)
{
    Partial partial;
    ErrorBlock *e = strings_copy_checked(partial.real, walk->destination, sizeof partial.real);
    partial.real_length = strlen(partial.real);
    if (!e)
        e = begin_partial(walk->run, &partial);
    bool created = partial.filling;
    if (!e && !partial.filling)
        e = walk->run->filing->create_dir(walk->destination, &created);
    uint32_t stops = progress_note_stops();
    walk->partial = &partial;
    if (!e)
        e = copy_directory(walk, created);
    walk->partial = nullptr;
    // What the copiers were handed ends before the directory goes into place or away.
    e = copiers_finish(walk->run, e, copy_in_the_way, walk);
    if (partial.filling) {
        if (!e) {
            e = partial_into_place(walk->run, &partial);
        } else if (progress_note_stops() == stops) {
            static ErrorBlock failure;  // the deletion's calls fill the same error block
            e = error_hold(&failure, e);
            partial_drop_tree(walk->run, &partial);
        }
    }
    return e;
}

// One object by one call under the partial directory. Something already in its way there is
// an object copied before it under a name the system takes for the same: under Wine the
// system's case rule, wider than the listing's, can fold two names of a case-sensitive
// directory into one. The object is then left alone as a case twin, and the copy goes on
// under the partial name, so that nothing but a complete directory ever has the real name.
// A name that does not fit there does not fit under the real name either (the two are as
// long): the error names it, and the directory is not put into place half made.
[[nodiscard]] ErrorBlock *copy_into_partial(CopyWalk *walk, const ObjectInfo *info)
{
    char inside[FS_PATH_SIZE];
    if (!name_in_partial(walk->partial, walk->destination, inside))
        return fs_name_fits(walk->destination);
    ErrorBlock *e;
    bool done = false;
    if (info->type == OBJECT_DIRECTORY) {
        e = walk->run->filing->create_dir(inside, &done);
        if (!e && done)
            e = copy_directory(walk, true);
    } else if (info->length <= COPIERS_LONGEST && copiers_count(walk->run) > 1) {
        // With several copiers a small file is handed to one, and the walk goes on.
        return copiers_give(walk->run, walk->source, inside, walk->destination, info->length);
    } else {
        // An error names the user's destination, not its place under the partial name.
        e = walk->run->filing->copy_new(walk->source, inside, walk->destination);
        done = !fs_error_exists(e);
        if (!done)
            e = nullptr;
    }
    if (e || done)
        return e;
    walk->kept = true;
    actions_leave(walk->run, walk->source, nullptr, ENTRY_CASE_TWIN);
    return nullptr;
}

// The system refuses to overwrite or delete a read-only file. The run may change the bit of
// what it must replace or take away (the secondary's objects, what it put in scrap, and the
// primary's when an option asks for them to be replaced), so the bit is cleared first.
bool read_only_file(const ObjectInfo *info)
{
    return info->type == OBJECT_FILE && (info->attributes & FS_ATTRIBUTE_READ_ONLY);
}

// A file copied over old at destination; a read-only one that the copy could not replace
// gets its bit back.
[[nodiscard]] ErrorBlock *replace_file(Run *run, const char *source, const char *destination, const ObjectInfo *old)
{
    if (!read_only_file(old))
        return run->filing->copy_over(source, destination, old);
    ObjectInfo writable = *old;
    writable.attributes &= ~static_cast<uint32_t>(FS_ATTRIBUTE_READ_ONLY);
    ErrorBlock *e = run->filing->set_attributes(destination, writable.attributes);
    if (!e)
        e = run->filing->copy_over(source, destination, &writable);
    if (e) {
        static ErrorBlock failure;  // the restoring call fills the same block
        e = error_hold(&failure, e);
        (void)run->filing->set_attributes(destination, old->attributes);  // the copy's error counts
    }
    return e;
}

// The source of a move once it has been copied.
[[nodiscard]] ErrorBlock *delete_moved(Run *run, const char *source, const ObjectInfo *info)
{
    ErrorBlock *e = nullptr;
    if (read_only_file(info))
        e = run->filing->set_attributes(source, info->attributes & ~static_cast<uint32_t>(FS_ATTRIBUTE_READ_ONLY));
    if (!e)
        e = run->filing->remove(source);
    return e;
}

// The copy of one object whose destination has been looked at (old).
[[nodiscard]] ErrorBlock *make_copy(CopyWalk *walk, const ObjectInfo *info, const ObjectInfo *old)
{
    ErrorBlock *e = nullptr;
    if (walk->partial && walk->partial->filling)
        return copy_into_partial(walk, info);
    if (info->type != OBJECT_DIRECTORY)
        return replace_file(walk->run, walk->source, walk->destination, old);
    // Not inside another: one partial directory holds a whole copy.
    if (old->type == OBJECT_NOTHING && !walk->move && !walk->partial)
        return copy_fresh_directory(walk);
    // Creates nothing when something of the name is there already; a file there makes the
    // first copy into it fail.
    bool created = false;
    if (old->type == OBJECT_NOTHING)
        e = walk->run->filing->create_dir(walk->destination, &created);
    if (!e)
        e = copy_directory(walk, created);
    return e;
}

[[nodiscard]] ErrorBlock *copy_object(CopyWalk *walk, const ObjectInfo *info, const ObjectInfo *old)
{
    const char *source = walk->source;
    // Also inside a copied or moved directory: the log is open and being written.
    if (is_log_file(walk->run, source)) {
        walk->kept = true;
        return nullptr;
    }
    // Under Wine a link to a file has no reparse attribute, and only opening it tells: a
    // move or a deletion would act on its target, but a copy only reads the target, so the
    // attribute alone keeps a copy out of linked directories.
    bool link = walk->move ? walk->run->filing->is_link(source, info->attributes)
                           : fs_link_attribute(info->attributes);
    ErrorBlock *e = link ? run_ignored(walk->run, source) : nullptr;
    ObjectInfo there;
    if (!link && !old) {
        // A move goes into the scrap directory, where a link or an object in the way stops it.
        e = walk->move ? scrap_look(walk->run, walk->destination, info->type, &there)
                       : read_unless_link(walk->run, walk->destination, &there, &link);
        old = &there;
    }
    if (e || link) {
        walk->kept = true;
        return e;
    }
    // A read-only directory that moves gives up its entries only once it loses the bit (a
    // Unix mode under Wine); its copy in scrap keeps its other attributes.
    if (walk->move && info->type == OBJECT_DIRECTORY && (info->attributes & FS_ATTRIBUTE_READ_ONLY))
        e = walk->run->filing->set_attributes(source, info->attributes & ~static_cast<uint32_t>(FS_ATTRIBUTE_READ_ONLY));
    bool kept_before = walk->kept;
    walk->kept = false;
    if (!e)
        e = make_copy(walk, info, old);
    bool inner_kept = walk->kept;
    walk->kept = kept_before || inner_kept;
    // A moved directory is empty by now, unless something in it was passed over.
    if (!inner_kept && !e && walk->move)
        e = delete_moved(walk->run, source, info);
    return e;
}

// A file put in the place of old at destination in the order that keeps a version there
// whatever stops the run: the new copy complete under its partial name, then the old object
// to scrap (when scrap is given; else the rename replaces it), then the copy renamed into
// place. A complete copy's record names its place, so that a run stopped between the last
// two steps has it put there by the next (actions_clear_partials). A failed copy or move
// leaves the old object where it was and takes the partial copy away.
[[nodiscard]] ErrorBlock *replace_in_order(Run *run, const char *source, const char *destination, const char *scrap,
                             const ObjectInfo *old)
{
    char partial[FS_PATH_SIZE];
    ErrorBlock *e = run->filing->copy_partial(source, destination, partial);
    if (e)
        return e;
    bool unlocked = !scrap && read_only_file(old);
    if (scrap)
        e = run->filing->partials_add(partial, destination);
    if (!e && scrap)
        e = put_in_scrap(run, destination, scrap);
    // With the old object in scrap, a copy that cannot be renamed stays, recorded with its
    // place, for the next run to put there.
    if (!e && scrap) {
        e = run->filing->rename(partial, destination);
        return e ? e : run->filing->partials_drop(partial);
    }
    if (!e && unlocked)
        e = run->filing->set_attributes(destination, old->attributes & ~static_cast<uint32_t>(FS_ATTRIBUTE_READ_ONLY));
    if (!e)
        return run->filing->place_partial(partial, source, destination);
    // The clean-up's calls fill the same error block: the first error is held meanwhile.
    static ErrorBlock failure;
    e = error_hold(&failure, e);
    run->filing->drop_partial(partial);
    if (unlocked)
        (void)run->filing->set_attributes(destination, old->attributes);  // the copy's error counts
    return e;
}

// The copy or move of source, read into info, and everything below it to destination, where
// old is (null: still to be read).
[[nodiscard]] ErrorBlock *copy_whole(Run *run, const char *source, const char *destination, bool move,
                       const ObjectInfo *info, const ObjectInfo *old)
{
    CopyWalk walk = {};
    walk.run = run;
    walk.move = move;
    ErrorBlock *e = strings_copy_checked(walk.source, source, sizeof walk.source);
    if (!e)
        e = strings_copy_checked(walk.destination, destination, sizeof walk.destination);
    if (!e)
        e = copy_object(&walk, info, old);
    return e;
}

[[nodiscard]] ErrorBlock *copy_action(Run *run, int32_t root, int32_t entry, bool replace, const char *from_root,
                        const char *to_root)
{
    char relative[RUN_PATH_SIZE];
    char scrap[RUN_PATH_SIZE];
    CopyWalk walk = {};
    walk.run = run;
    char *source = walk.source;
    char *destination = walk.destination;
    ObjectInfo info;
    ObjectInfo old;
    bool link = false;
    bool to_scrap = replace && run->scrap_root[0];
    ErrorBlock *e = relative_path(run, relative, root, entry);
    if (!e)
        e = object_path(source, from_root, relative);
    if (!e)
        e = object_path(destination, to_root, relative);
    if (!e && to_scrap)
        e = object_path(scrap, run->scrap_root, relative);
    // Neither a link to copy nor one to copy over (or into) is touched.
    if (!e)
        e = read_unless_link(run, source, &info, &link);
    if (!e && !link)
        e = read_unless_link(run, destination, &old, &link);
    if (e || link)
        return e;
    bool replacing = replace && old.type != OBJECT_NOTHING;
    e = progress_step(source);
    if (!e && replacing && !to_scrap)
        e = agree_loss(run);
    if (!e && to_scrap && run->log)
        e = filing_line(run->filing, run->log, "move:%s to %s", destination, scrap);
    // What stops the move to scrap stops it before anything is copied.
    ObjectInfo there;
    if (!e && to_scrap && old.type != OBJECT_NOTHING)
        e = scrap_check_path(run, scrap, old.type, &there);
    if (!e && run->log)
        e = filing_line(run->filing, run->log, "copy:%s to %s", source, destination);
    // A source gone since it was looked at (the progress step lets the user act) is passed
    // over. Its type tells, which under Wine is a look-up in the process, not a search on the
    // server; a source that has changed its kind is read again whole.
    int type = OBJECT_NOTHING;
    if (!e && !is_log_file(run, source))
        e = run->filing->object_type(source, &type);
    if (!e && type != OBJECT_NOTHING && type != info.type)
        e = run->filing->read_info_raw(source, &info);
    if (e || is_log_file(run, source) || type == OBJECT_NOTHING || info.type == OBJECT_NOTHING)
        return e;
    // A file replaces the old object only once its copy is complete.
    if (replacing && info.type == OBJECT_FILE)
        return replace_in_order(run, source, destination, to_scrap ? scrap : nullptr, &old);
    // A directory in the place of a file (the source changed its kind since the scan) goes
    // in after the old object: it cannot be renamed over one. If the old object cannot be
    // put aside, nothing is copied over it; what stays of it (a directory that holds a link)
    // is read again by the copy.
    if (to_scrap)
        e = put_in_scrap(run, destination, scrap);
    // Where something was, its directory is there.
    if (!e && old.type == OBJECT_NOTHING)
        e = run->filing->create_path(destination, false, true);
    if (!e)
        e = copy_object(&walk, &info, to_scrap && old.type != OBJECT_NOTHING ? nullptr : &old);
    return e;
}

// An object that a deletion leaves because its name cannot be used exactly or it is not a
// file or directory.
void leave_unusable(void *context, const char *path, const ObjectInfo *info)
{
    actions_leave(static_cast<DeleteWatch *>(context)->run, path, nullptr,
                 info->special      ? ENTRY_SPECIAL
                 : info->name_lossy ? ENTRY_LOSSY_NAME
                                    : ENTRY_FORBIDDEN_NAME);
}

// Deletes the partial copy at path, a file or a directory with everything in it, writing
// "remove:" for it; a link is left alone with an "ignore:" line.
[[nodiscard]] ErrorBlock *remove_partial(Run *run, const char *path)
{
    ObjectInfo info;
    ErrorBlock *e = run->filing->read_info_raw(path, &info);
    if (e || info.type == OBJECT_NOTHING)
        return e;
    if (run->filing->is_link(path, info.attributes))
        return run_ignored(run, path);
    if (run->log)
        e = filing_line(run->filing, run->log, "remove:%s", path);
    // Everything in a partial directory is a copy, read-only files as well.
    if (!e)
        e = delete_whole(run, path, nullptr);
    return e;
}

// A recorded partial copy left by an interrupted run: a complete copy whose old object had
// gone to scrap goes into its place, where nothing has come since; anything else goes.
[[nodiscard]] ErrorBlock *clear_partial(Run *run, const char *path, const char *final)
{
    int type = OBJECT_NOTHING;
    int there = OBJECT_NOTHING;
    ErrorBlock *e = final[0] ? run->filing->object_type(path, &type) : nullptr;
    if (!e && type == OBJECT_FILE)
        e = run->filing->object_type(final, &there);
    if (e || type != OBJECT_FILE || there != OBJECT_NOTHING)
        return e ? e : remove_partial(run, path);
    if (run->log)
        e = filing_line(run->filing, run->log, "move:%s to %s", path, final);
    if (!e)
        e = run->filing->rename(path, final);
    return e;
}

// Whether path lies inside one of the current pair's roots. A partial copy an interrupted
// run left in its own scrap folder belongs to the pair's scrap directory.
bool in_pair(Run *run, const char *path)
{
    const char *roots[] = {run->primary_root, run->secondary_root, run->scrap_root,
                           run->scrap_directory};
    for (const char *root : roots) {
        if (root[0] && run_path_nesting(path, root, run->filing) == PATH_INSIDE)
            return true;
    }
    return false;
}

}  // namespace

ErrorBlock *actions_copy_to_secondary(Run *run, int32_t root, int32_t entry, bool replace)
{
    return copy_action(run, root, entry, replace, run->primary_root, run->secondary_root);
}

ErrorBlock *actions_copy_to_primary(Run *run, int32_t root, int32_t entry, bool replace)
{
    return copy_action(run, root, entry, replace, run->secondary_root, run->primary_root);
}

ErrorBlock *actions_remove_secondary(Run *run, int32_t root, int32_t entry)
{
    char relative[RUN_PATH_SIZE];
    char object[RUN_PATH_SIZE];
    bool link = false;
    ErrorBlock *e = relative_path(run, relative, root, entry);
    if (!e)
        e = object_path(object, run->secondary_root, relative);
    if (!e)
        e = progress_step(object);
    if (!e)
        e = pass_over_link(run, object, &link);
    if (e || link)
        return e;
    if (run->scrap_root[0])
        return move_to_scrap(run, object, relative);
    e = agree_loss(run);
    if (!e && run->log)
        e = filing_line(run->filing, run->log, "remove:%s", object);
    // Read-only files too: the run takes away what the primary does not have.
    if (!e)
        e = delete_whole(run, object, leave_unusable);
    if (!e)
        progress_counts.removed++;
    return e;
}

void actions_leave(Run *run, const char *path, const char *relative, uint32_t flags)
{
    // The first of the marks in this order gives the reason.
    static const struct {
        uint32_t flag;
        const char *reason;
    } reasons[] = {
        {ENTRY_SPECIAL, "it is not a file or directory"},
        {ENTRY_LOSSY_NAME, "the name has characters outside the program's code page"},
        {ENTRY_FORBIDDEN_NAME, "Windows does not allow the name"},
        {ENTRY_CASE_TWIN, "another name in its directory differs from it only in case"},
    };
    const char *reason = "";
    for (const auto &row : reasons) {
        if (flags & row.flag) {
            reason = row.reason;
            break;
        }
    }
    run->left_alone++;
    progress_counts.left_alone++;
    if (!run->first_left_alone[0]) {
        strings_copy(run->first_left_alone, path, RUN_PATH_SIZE);
        run->first_left_reason = reason;
    }
    leave_lines(run, path, relative, reason);
}

ErrorBlock *actions_transfer_object(Run *run, const char *source, const char *destination, bool move)
{
    if (is_log_file(run, source))
        return nullptr;
    // Under Wine the rename would move a link's target; the copy looks at each object.
    bool link = false;
    ObjectInfo info;
    ObjectInfo there;
    ErrorBlock *e = read_unless_link(run, source, &info, &link);
    if (e || link || info.type == OBJECT_NOTHING)
        return e;
    // A move goes into the scrap directory: what is on its way there is looked at first.
    if (move)
        e = scrap_check_path(run, destination, info.type, &there);
    if (!e)
        e = run->filing->create_path(destination, false, true);
    if (e)
        return e;
    // A failed rename (another volume, an existing destination) is dropped: the copy that
    // deletes as it goes does the move instead.
    if (move && !run->filing->rename(source, destination))
        return nullptr;
    return copy_whole(run, source, destination, move, &info, move ? &there : nullptr);
}

ErrorBlock *actions_copy_tree(Run *run, const char *source, const char *destination, bool move)
{
    if (is_log_file(run, source))
        return nullptr;
    // The object named whole gets the full link check, whether copied or moved.
    bool link = false;
    ObjectInfo info;
    ErrorBlock *e = read_unless_link(run, source, &info, &link);
    if (e || link || info.type == OBJECT_NOTHING)
        return e;
    return copy_whole(run, source, destination, move, &info, nullptr);
}

ErrorBlock *actions_clear_partials(Run *run)
{
    char path[RUN_PATH_SIZE];
    char final[RUN_PATH_SIZE];
    uint32_t index = 0;
    bool finished = false;
    ErrorBlock *e = nullptr;
    while (!e) {
        e = run->filing->partials_at(index, path, sizeof path, final, sizeof final, &finished);
        if (e || finished)
            break;
        // Another tree's are left for its own runs; dropping this one moves the next here.
        if (!in_pair(run, path)) {
            index++;
            continue;
        }
        e = clear_partial(run, path, final);
        if (!e)
            e = run->filing->partials_drop(path);
    }
    return e;
}
