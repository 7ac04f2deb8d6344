// Directory scanning. One enumeration pass collects a directory's entries, one sort orders
// them, and only then are names stored and records added, in name order: the name handles
// then rise with the records' positions, so the tree and the counterpart lists, which free
// their names last record first, always free the newest handle first and no text moves.
#include "engine/scan.h"

#include <algorithm>
#include <cstring>

#include "engine/names.h"
#include "engine/run.h"
#include "toolkit/core/memory.h"
#include "toolkit/system/fs.h"
#include "toolkit/system/strings.h"

namespace {

const long COLLECTION_FIRST = 1024;
const long LIST_CHUNK = 16 * static_cast<long>(sizeof(TreeEntry));

TreeEntry **counterpart_list;  // the list that list_add grows, while scan_counterpart runs

// Scans never overlap, so one collection serves them all; its blocks are kept from one scan
// to the next, and a directory no larger than one read before takes no memory from the heap.
ScanListing collection;

// The collection's blocks double when full, so collecting stays linear in the entry count.
template <typename T> ErrorBlock *room(T **block, long minimum)
{
    long size;
    block_size(block, &size);
    return block_extend(block, minimum, std::max(size, COLLECTION_FIRST));
}

ErrorBlock *collect_one(ScanListing *c, const ObjectInfo *info)
{
    long size = static_cast<long>(strlen(info->name)) + 1;
    ErrorBlock *e = room(&c->items, (c->count + 1) * static_cast<long>(sizeof(ScanItem)));
    if (!e)
        e = room(&c->texts, c->text_used + size);
    if (e)
        return e;
    memcpy(c->texts + c->text_used, info->name, static_cast<size_t>(size));
    uint32_t flags = info->name_lossy ? ENTRY_LOSSY_NAME
                     : fs_name_forbidden(info->name) ? ENTRY_FORBIDDEN_NAME : 0;
    c->items[c->count++] = {static_cast<int32_t>(c->text_used), flags, info->type, info->length,
                            info->load, info->exec, info->attributes};
    c->text_used += size;
    return nullptr;
}

// One fresh enumeration of path, closed before returning; an enumeration the caller had
// open is saved and restored around it. The roots are resolved, so names are taken literally.
ErrorBlock *collect(const char *path, ScanListing *c)
{
    HANDLE saved = fs_enum_save();
    fs_enum_begin();
    ErrorBlock *e = nullptr;
    for (;;) {
        ObjectInfo info;
        int finished;
        e = fs_enum_next_raw(path, &info, "*.*", &finished);
        if (e || finished)
            break;
        if (info.type == OBJECT_NOTHING)
            continue;
        e = collect_one(c, &info);
        if (e)
            break;
    }
    ErrorBlock *end = fs_enum_end();
    fs_enum_restore(saved);
    return e ? e : end;
}

// The name is stored before the room is made, so that a failure leaves no nameless record.
ErrorBlock *add_item(int32_t root, int32_t dir, int32_t index, ScanAdd add, const ScanItem *item,
                     const char *name)
{
    uint32_t handle;
    ErrorBlock *e = name_store(name, &handle);
    if (e)
        return e;
    TreeEntry *record;
    e = add(root, dir, index, &record);
    if (e) {
        name_free(handle);
        return e;
    }
    *record = {handle,
               item->flags,
               static_cast<int32_t>(item->length),
               item->type == OBJECT_DIRECTORY ? CHILDREN_UNSCANNED : CHILDREN_FILE,
               item->load,
               item->exec,
               item->attributes};
    return nullptr;
}

ErrorBlock *tree_add(int32_t root, int32_t dir, int32_t index, TreeEntry **record_out)
{
    ErrorBlock *e = tree_insert_entry(root, index, dir);
    if (!e)
        *record_out = tree_entry(root, index);
    return e;
}

ErrorBlock *list_add(int32_t root, int32_t dir, int32_t index, TreeEntry **record_out)
{
    ErrorBlock *e = block_extend(counterpart_list, (index + 1) * static_cast<long>(sizeof(TreeEntry)),
                                 LIST_CHUNK);
    if (e)
        return e;
    TreeEntry *record = *counterpart_list + index;
    memset(record, 0, sizeof *record);
    *record_out = record;
    return nullptr;
}

// Collects the entries of path into c from its start, sorted by name and marked.
ErrorBlock *collect_sorted(const char *path, ScanListing *c)
{
    c->count = 0;
    c->text_used = 0;
    ErrorBlock *e = collect(path, c);
    if (!e) {
        const char *texts = c->texts;
        std::sort(c->items, c->items + c->count, [texts](const ScanItem &a, const ScanItem &b) {
            return strcmp_ci(texts + a.text, texts + b.text) < 0;
        });
        // Names equal but for case (a case-sensitive file system holds them) lie side by
        // side now. The system opens one of them for either name.
        for (int32_t i = 1; i < c->count; i++) {
            if (strcmp_ci(texts + c->items[i - 1].text, texts + c->items[i].text) == 0) {
                c->items[i - 1].flags |= ENTRY_CASE_TWIN;
                c->items[i].flags |= ENTRY_CASE_TWIN;
            }
        }
    }
    return e;
}

}  // namespace

ErrorBlock *scan_listing(const char *path, ScanListing *listing)
{
    return collect_sorted(path, listing);
}

void scan_listing_free(ScanListing *listing)
{
    block_free(&listing->items);
    block_free(&listing->texts);
    listing->count = 0;
    listing->text_used = 0;
}

ErrorBlock *scan_entries(int32_t root, int32_t dir, int32_t *position, ScanAdd add,
                         const char *known)
{
    ScanListing &c = collection;
    char path[1024];
    ErrorBlock *e = tree_full_path(path, sizeof path, root, dir, known);
    if (!e)
        e = collect_sorted(path, &c);
    int32_t index = *position;
    for (int32_t i = 0; !e && i < c.count; i++) {
        e = add_item(root, dir, index, add, &c.items[i], c.texts + c.items[i].text);
        if (!e)
            index++;
    }
    *position = index;
    return e;
}

ErrorBlock *scan_directory(int32_t root, int32_t dir, const char *known)
{
    // The inserted children count up from 0.
    if (dir >= 0)
        tree_entry(root, dir)->child_count = 0;
    int32_t position = dir + 1;
    ErrorBlock *e = scan_entries(root, dir, &position, tree_add, known);
    // Children added before the failure leave with their names, so the tree stays whole
    // and dir is unscanned again (child count -2).
    if (e && dir >= 0)
        tree_collapse(root, dir, nullptr);
    return e;
}

ErrorBlock *scan_root(const char *path, int32_t *root_out)
{
    *root_out = -1;
    ErrorBlock *e = tree_root_alloc(root_out);
    if (!e) {
        tree_root(*root_out)->root_path = path;
        e = scan_directory(*root_out, -1);
    }
    return e;
}

ErrorBlock *scan_counterpart(int32_t root, int32_t dir, TreeEntry **list, int32_t *count,
                             const char *known)
{
    // The secondary tree's relative path of dir, under the primary root instead.
    const char *secondary_root = tree_root(root)->root_path;
    tree_root(root)->root_path = run_state.primary_root;
    counterpart_list = list;
    ErrorBlock *e = scan_entries(root, dir, count, list_add, known);
    counterpart_list = nullptr;
    tree_root(root)->root_path = secondary_root;
    return e;
}

void scan_list_free(TreeEntry **list, int32_t *count)
{
    for (int32_t i = *count - 1; i >= 0; i--)
        name_free((*list)[i].name);
    block_free(list);
    *count = 0;
}

ErrorBlock *primary_not_empty(void)
{
    HANDLE saved = fs_enum_save();
    fs_enum_begin();
    ObjectInfo info;
    int finished;
    // A primary that holds only partial copies (files or directories) is empty: they are no
    // part of the tree.
    ErrorBlock *e;
    do
        e = fs_enum_next_raw(run_state.primary_root, &info, "*.*", &finished);
    while (!e && !finished && fs_is_partial_name(info.name));
    ErrorBlock *end = fs_enum_end();
    fs_enum_restore(saved);
    if (!e)
        e = end;
    if (!e && finished)
        e = error_from_number(ERR_PRIMARY_EMPTY);
    return e;
}
