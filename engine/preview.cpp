// The preview's filing. The changes a run would make are kept as a list in the order they
// were asked for: an object gone, an object made (a directory, or a copy of a file, with what
// reading it would give), an object moved here from another place. A read of a path looks
// for the latest change at the path or at a directory above it: none leaves it to the filing
// underneath; a move sends the read on to the old place, as it was before the move. A
// directory's listing is what is there underneath (or at the old place, or nothing for one
// made), less and plus the changes of its entries since then.
#include "engine/preview.h"

#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "toolkit/base/strings.h"

namespace {

enum ChangeKind {
    CHANGE_GONE,
    CHANGE_MADE,   // what reading it gives is kept in Noted::made
    CHANGE_MOVED,  // from is where the object was
};

struct Change {
    ChangeKind kind;
    std::string path;
    std::string from;
    int32_t made;  // CHANGE_MADE: the index of what reading it gives in Noted::made
};

struct Noted {
    const Filing *base;
    std::vector<Change> changes;
    std::vector<ObjectInfo> made;  // kept apart: most changes are moves and deletions
    // The changes by the key of their path, and by the key of the directory they lie in.
    std::unordered_map<std::string, std::vector<int32_t>> at;
    std::unordered_map<std::string, std::vector<int32_t>> in;
    std::unordered_set<std::string> dropped;  // partial copies whose record would be dropped
    FsCopyHook hook;
};

Noted noted;
Filing preview_filing;

// A path without the backslash at its end (a root keeps its own).
std::string normal(const char *path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '\\' && !(p.size() == 3 && p[1] == ':'))
        p.pop_back();
    return p;
}

// Paths are compared ignoring case, as the system does.
std::string key_of(const std::string &path)
{
    // A key takes at most half as many bytes again as the path.
    std::string key(path.size() + path.size() / 2 + 1, '\0');
    if (noted.base->name_key(path.c_str(), &key[0], static_cast<int>(key.size())))
        return path;  // cannot happen at that size; the path itself still keys it exactly
    key.resize(strlen(key.c_str()));
    return key;
}

// The directory that holds path; false for a root.
bool parent_of(const std::string &path, std::string *parent)
{
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos || cut + 1 == path.size())
        return false;
    bool drive_root = cut == 2 && path[1] == ':';
    *parent = path.substr(0, cut == 0 || drive_root ? cut + 1 : cut);
    return true;
}

std::string leaf_of(const std::string &path)
{
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void note(ChangeKind kind, const std::string &path, const ObjectInfo *info, const std::string &from)
{
    int32_t index = static_cast<int32_t>(noted.changes.size());
    Change change = {kind, path, from, -1};
    if (info) {
        change.made = static_cast<int32_t>(noted.made.size());
        noted.made.push_back(*info);
        strings_copy(noted.made.back().name, leaf_of(path).c_str(), sizeof info->name);
    }
    noted.changes.push_back(change);
    noted.at[key_of(path)].push_back(index);
    std::string parent;
    if (parent_of(path, &parent))
        noted.in[key_of(parent)].push_back(index);
}

// The latest change before index before at path or above it: its index (-1: none) and the
// path it was made at.
int32_t covering(const std::string &path, int32_t before, std::string *where)
{
    int32_t best = -1;
    std::string p = path;
    for (;;) {
        auto found = noted.at.find(key_of(p));
        if (found != noted.at.end()) {
            for (auto i = found->second.rbegin(); i != found->second.rend(); ++i) {
                if (*i < before) {
                    if (*i > best) {
                        best = *i;
                        *where = p;
                    }
                    break;
                }
            }
        }
        if (!parent_of(p, &p))
            return best;
    }
}

// What a read of path gives after the changes before index before.
[[nodiscard]] ErrorBlock *look(const std::string &path, int32_t before, ObjectInfo *info, std::string *real)
{
    std::string where;
    int32_t index = covering(path, before, &where);
    if (index < 0) {
        if (real)
            *real = path;
        return noted.base->read_info_raw(path.c_str(), info);
    }
    const Change &change = noted.changes[static_cast<size_t>(index)];
    if (change.kind == CHANGE_MOVED)
        return look(change.from + path.substr(where.size()), index, info, real);
    memset(info, 0, sizeof *info);
    info->type = OBJECT_NOTHING;
    // What a change made holds only what later changes put in it, and they are closer.
    if (change.kind == CHANGE_MADE && where.size() == path.size())
        *info = noted.made[static_cast<size_t>(change.made)];
    if (real)
        real->clear();
    return nullptr;
}

[[nodiscard]] ErrorBlock *collect(void *context, const ObjectInfo *info, bool *)
{
    static_cast<std::vector<ObjectInfo> *>(context)->push_back(*info);
    return nullptr;
}

// The entries of the directory at path after the changes before index before, in the order
// the filing underneath gives them, then those made since.
[[nodiscard]] ErrorBlock *listing(const std::string &path, int32_t before, std::vector<ObjectInfo> *out)
{
    std::string where;
    int32_t index = covering(path, before, &where);
    ErrorBlock *e = nullptr;
    if (index < 0) {
        e = noted.base->enumerate(path.c_str(), collect, out);
    } else {
        const Change &change = noted.changes[static_cast<size_t>(index)];
        if (change.kind == CHANGE_MOVED)
            e = listing(change.from + path.substr(where.size()), index, out);
        else if (change.kind != CHANGE_MADE || where.size() != path.size()
                 || noted.made[static_cast<size_t>(change.made)].type != OBJECT_DIRECTORY)
            return error_from_format(3, "The directory %s is not there", path.c_str());
    }
    auto entries = noted.in.find(key_of(path));
    if (e || entries == noted.in.end())
        return e;
    for (int32_t i : entries->second) {
        if (i <= index || i >= before)
            continue;
        const Change &change = noted.changes[static_cast<size_t>(i)];
        std::string name = leaf_of(change.path);
        std::string name_key = key_of(name);
        for (size_t k = 0; k < out->size(); k++) {
            if (key_of((*out)[k].name) == name_key) {
                out->erase(out->begin() + static_cast<long>(k));
                break;
            }
        }
        if (change.kind == CHANGE_GONE)
            continue;
        ObjectInfo info;
        if (change.kind == CHANGE_MADE)
            info = noted.made[static_cast<size_t>(change.made)];
        else if ((e = look(change.from, i, &info, nullptr)) != nullptr)
            return e;
        strings_copy(info.name, name.c_str(), sizeof info.name);
        if (info.type != OBJECT_NOTHING)
            out->push_back(info);
    }
    return nullptr;
}

[[nodiscard]] ErrorBlock *read_raw(const char *name, ObjectInfo *info)
{
    return look(normal(name), INT_MAX, info, nullptr);
}

[[nodiscard]] ErrorBlock *read_info(const char *name, ObjectInfo *info)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = noted.base->canonicalise(name, work, sizeof work);
    return e ? e : read_raw(work, info);
}

[[nodiscard]] ErrorBlock *object_type(const char *name, int *type_out)
{
    ObjectInfo info;
    ErrorBlock *e = read_raw(name, &info);
    *type_out = e ? OBJECT_NOTHING : info.type;
    return e;
}

// Only what is there underneath can be a link: nothing the preview makes is one.
bool is_link(const char *name, uint32_t attributes)
{
    ObjectInfo info;
    std::string real;
    if (look(normal(name), INT_MAX, &info, &real) || real.empty())
        return false;
    return noted.base->is_link(real.c_str(), attributes);
}

[[nodiscard]] ErrorBlock *enumerate(const char *directory, FsVisit visit, void *context)
{
    std::vector<ObjectInfo> entries;
    ErrorBlock *e = listing(normal(directory), INT_MAX, &entries);
    bool stop = false;
    for (size_t i = 0; !e && !stop && i < entries.size(); i++)
        e = visit(context, &entries[i], &stop);
    return e;
}

[[nodiscard]] ErrorBlock *exists_error(const char *call, const char *name)
{
    return error_from_format(FS_ERROR_ALREADY_EXISTS, "%s %s: something is there already", call, name);
}

void note_directory(const std::string &path)
{
    ObjectInfo info = {};
    info.type = OBJECT_DIRECTORY;
    info.attributes = 0x10;
    note(CHANGE_MADE, path, &info, "");
}

[[nodiscard]] ErrorBlock *create_dir(const char *name, bool *created_out)
{
    if (created_out)
        *created_out = false;
    ObjectInfo there;
    ErrorBlock *e = fs_name_fits(name);
    if (!e)
        e = read_raw(name, &there);
    if (e || there.type == OBJECT_DIRECTORY)
        return e;
    if (there.type != OBJECT_NOTHING)
        return exists_error("CreateDirectory", name);
    note_directory(normal(name));
    if (created_out)
        *created_out = true;
    return nullptr;
}

// As the filing underneath: back to the deepest directory of the path that is there, then
// each level below it made.
[[nodiscard]] ErrorBlock *create_path(const char *path, bool include_last, bool literal)
{
    char work[FS_PATH_SIZE];
    ErrorBlock *e = literal ? strings_copy_checked(work, path, sizeof work)
                            : noted.base->canonicalise(path, work, sizeof work);
    if (!e)
        e = fs_name_fits(work);
    ObjectInfo info;
    info.type = OBJECT_NOTHING;
    if (!e && include_last)
        e = read_raw(work, &info);
    if (e || info.type != OBJECT_NOTHING)
        return e;
    int length = static_cast<int>(strlen(work));
    int start = 0;
    for (int i = length - 1; i > 0 && !start && !e; i--) {
        if (work[i] != '\\')
            continue;
        work[i] = 0;
        e = read_raw(work, &info);
        work[i] = '\\';
        if (info.type != OBJECT_NOTHING)
            start = i;
    }
    for (int i = start + 1; i < length && !e; i++) {
        if (work[i] != '\\')
            continue;
        work[i] = 0;
        e = create_dir(work, nullptr);
        work[i] = '\\';
    }
    if (!e && include_last && work[length - 1] != '\\')
        e = create_dir(work, nullptr);
    return e;
}

[[nodiscard]] ErrorBlock *remove(const char *name)
{
    ErrorBlock *e = fs_name_fits(name);
    if (!e)
        note(CHANGE_GONE, normal(name), nullptr, "");
    return e;
}

// A move: the object is at its new place as it was at the old, and the old place is empty.
void note_move(const char *from, const char *to)
{
    note(CHANGE_MOVED, normal(to), nullptr, normal(from));
    note(CHANGE_GONE, normal(from), nullptr, "");
}

[[nodiscard]] ErrorBlock *rename(const char *old_name, const char *new_name)
{
    ObjectInfo there;
    ObjectInfo source;
    ErrorBlock *e = fs_name_fits(old_name);
    if (!e)
        e = fs_name_fits(new_name);
    if (!e)
        e = read_raw(new_name, &there);
    if (!e)
        e = read_raw(old_name, &source);
    if (e)
        return e;
    if (there.type != OBJECT_NOTHING)
        return exists_error("MoveFile", new_name);
    if (source.type == OBJECT_NOTHING)
        return error_from_format(2, "MoveFile %s: nothing is there", old_name);
    note_move(old_name, new_name);
    return nullptr;
}

// The attributes the run clears only let it replace or take away what it meets; what the
// preview reads of them afterwards does not change its steps.
[[nodiscard]] ErrorBlock *set_attributes(const char *name, uint32_t)
{
    return fs_name_fits(name);
}

// The tree deletion's walk, as the filing underneath makes it: links are passed over with an
// "ignore:" line, and names that cannot be used are handed to unusable, and both keep the
// directories above them.
struct DeleteWalk {
    std::string path;
    FilingStream *log;
    FilingUnusable unusable;
    FilingDeleting deleting;
    void *context;
    bool kept;
};

[[nodiscard]] ErrorBlock *delete_object(DeleteWalk *walk)
{
    ObjectInfo info;
    std::string real;
    ErrorBlock *e = look(walk->path, INT_MAX, &info, &real);
    if (e || info.type == OBJECT_NOTHING)
        return e;
    if (!real.empty() && noted.base->is_link(real.c_str(), info.attributes)) {
        walk->kept = true;
        return walk->log ? filing_line(noted.base, walk->log, "ignore:%s", walk->path.c_str()) : nullptr;
    }
    bool kept_above = walk->kept;
    walk->kept = false;
    std::vector<ObjectInfo> entries;
    if (info.type == OBJECT_DIRECTORY)
        e = listing(walk->path, INT_MAX, &entries);
    size_t length = walk->path.size();
    for (size_t i = 0; !e && i < entries.size(); i++) {
        const ObjectInfo &entry = entries[i];
        walk->path += '\\';
        walk->path += entry.name;
        e = fs_name_fits(walk->path.c_str());
        if (!e && walk->deleting)
            e = walk->deleting(walk->context, walk->path.c_str());
        if (!e && (entry.name_lossy || fs_name_forbidden(entry.name) || entry.special)) {
            walk->kept = true;
            if (walk->unusable)
                walk->unusable(walk->context, walk->path.c_str(), &entry);
        } else if (!e) {
            e = delete_object(walk);
        }
        walk->path.resize(length);
    }
    bool inner_kept = walk->kept;
    walk->kept = kept_above || inner_kept;
    if (!e && !inner_kept)
        note(CHANGE_GONE, walk->path, nullptr, "");
    return e;
}

[[nodiscard]] ErrorBlock *delete_tree(const char *path, FilingStream *log, bool, FilingUnusable unusable,
                                      FilingDeleting deleting, void *context)
{
    DeleteWalk walk = {normal(path), log, unusable, deleting, context, false};
    ErrorBlock *e = fs_name_fits(path);
    return e ? e : delete_object(&walk);
}

// A file copied to destination: what is there now reads as the source, as a copy keeps its
// times and attributes. The copy is counted as a complete one is.
[[nodiscard]] ErrorBlock *note_copy(const char *source, const char *destination)
{
    ObjectInfo info;
    ErrorBlock *e = fs_name_fits(source);
    if (!e)
        e = fs_name_fits(destination);
    if (!e)
        e = read_raw(source, &info);
    if (e)
        return e;
    note(CHANGE_MADE, normal(destination), &info, "");
    if (noted.hook)
        (void)noted.hook(info.length, info.length, true);  // an error after a copy is ignored
    return nullptr;
}

[[nodiscard]] ErrorBlock *copy_over(const char *source, const char *destination, const ObjectInfo *)
{
    return note_copy(source, destination);
}

[[nodiscard]] ErrorBlock *copy_new(const char *source, const char *destination, const char *named)
{
    ObjectInfo there;
    ErrorBlock *e = fs_name_fits(destination);
    if (!e)
        e = read_raw(destination, &there);
    if (!e && there.type != OBJECT_NOTHING)
        return error_from_format(FS_ERROR_FILE_EXISTS, "CopyFile %s %s: something is there already",
                                 source, named);
    return e ? e : note_copy(source, destination);
}

[[nodiscard]] ErrorBlock *copy_partial(const char *source, const char *destination, char *partial)
{
    for (uint32_t attempt = 0;; attempt++) {
        if (!fs_partial_name(partial, FS_PATH_SIZE, destination, attempt))
            return exists_error("CopyFile", destination);
        ObjectInfo there;
        ErrorBlock *e = read_raw(partial, &there);
        if (e || there.type == OBJECT_NOTHING)
            return e ? e : note_copy(source, partial);
    }
}

[[nodiscard]] ErrorBlock *place_partial(const char *partial, const char *, const char *destination)
{
    note_move(partial, destination);
    return nullptr;
}

void drop_partial(const char *partial)
{
    note(CHANGE_GONE, normal(partial), nullptr, "");
}

FsCopyHook set_copy_hook(FsCopyHook hook)
{
    FsCopyHook previous = noted.hook;
    noted.hook = hook;
    return previous;
}

// The record of partial copies is read as it is stored; what the run would add or drop is
// only noted, and a dropped entry is no longer found.
[[nodiscard]] ErrorBlock *partials_add(const char *, const char *)
{
    return nullptr;
}

[[nodiscard]] ErrorBlock *partials_drop(const char *path)
{
    noted.dropped.insert(key_of(normal(path)));
    return nullptr;
}

[[nodiscard]] ErrorBlock *partials_at(uint32_t index, char *path, int path_size, char *final, int final_size,
                                      bool *finished_out)
{
    uint32_t kept = 0;
    for (uint32_t stored = 0;; stored++) {
        ErrorBlock *e = noted.base->partials_at(stored, path, path_size, final, final_size, finished_out);
        if (e || *finished_out)
            return e;
        if (noted.dropped.count(key_of(normal(path))))
            continue;
        if (kept++ == index)
            return nullptr;
    }
}

}  // namespace

const Filing *preview_begin(const Filing *base)
{
    preview_end();
    noted.base = base;
    preview_filing = *base;
    preview_filing.read_info = read_info;
    preview_filing.read_info_raw = read_raw;
    preview_filing.object_type = object_type;
    preview_filing.is_link = is_link;
    preview_filing.enumerate = enumerate;
    preview_filing.create_dir = create_dir;
    preview_filing.create_path = create_path;
    preview_filing.remove = remove;
    preview_filing.rename = rename;
    preview_filing.set_attributes = set_attributes;
    preview_filing.delete_tree = delete_tree;
    preview_filing.copy_over = copy_over;
    preview_filing.copy_new = copy_new;
    preview_filing.copy_partial = copy_partial;
    preview_filing.place_partial = place_partial;
    preview_filing.drop_partial = drop_partial;
    preview_filing.set_copy_hook = set_copy_hook;
    preview_filing.partials_add = partials_add;
    preview_filing.partials_drop = partials_drop;
    preview_filing.partials_at = partials_at;
    // What a Preview notes is kept in one record, by the run's own thread: no copiers.
    preview_filing.threads_to_use = [] { return int32_t{1}; };
    return &preview_filing;
}

void preview_note_log(const char *path)
{
    ObjectInfo info;
    if (read_raw(path, &info) || info.type != OBJECT_NOTHING)
        return;  // a log that cannot be looked at is named by the Synchronise's open
    info = {};
    info.type = OBJECT_FILE;
    note(CHANGE_MADE, normal(path), &info, "");
}

void preview_end(void)
{
    noted.changes.clear();
    noted.made.clear();
    noted.at.clear();
    noted.in.clear();
    noted.dropped.clear();
    noted.hook = nullptr;
    noted.base = nullptr;
}
