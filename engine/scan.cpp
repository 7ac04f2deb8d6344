// Directory scanning. One enumeration pass collects a directory's entries, one sort orders
// them, and only then are names stored and records added, in name order: the name handles
// then rise with the records' positions, so the tree and the counterpart lists, which free
// their names last record first, always free the newest handle first and no text moves.
#include "engine/scan.h"

#include <algorithm>
#include <cstring>

#include "engine/names.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "toolkit/base/filing.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"

namespace {

// The listing being filled and the filing that gives its names' keys.
struct Collector {
    const Filing *filing;
    ScanListing *listing;
};

// The name, then its key, in the listing's text block.
[[nodiscard]] ErrorBlock *collect_one(const Collector *collector, const ObjectInfo *info)
{
    ScanListing *c = collector->listing;
    long size = static_cast<long>(strlen(info->name)) + 1;
    long key_room = size + size / 2 + 1;
    ErrorBlock *e = mem_block_grow(&c->items, (c->count + 1) * static_cast<long>(sizeof(ScanItem)));
    if (!e)
        e = mem_block_grow(&c->texts, c->text_used + size + key_room);
    if (!e)
        e = collector->filing->name_key(info->name, c->texts + c->text_used + size, static_cast<int>(key_room));
    if (e)
        return e;
    memcpy(c->texts + c->text_used, info->name, static_cast<size_t>(size));
    uint32_t flags = info->name_lossy ? ENTRY_LOSSY_NAME
                     : fs_name_forbidden(info->name) ? ENTRY_FORBIDDEN_NAME : 0;
    if (info->special)
        flags |= ENTRY_SPECIAL;
    int32_t key = static_cast<int32_t>(c->text_used + size);
    c->items[c->count++] = {static_cast<int32_t>(c->text_used), key, flags, info->type,
                            info->attributes, info->length, info->written};
    c->text_used += size + static_cast<long>(strlen(c->texts + key)) + 1;
    return nullptr;
}

// A directory of many thousand entries takes seconds to list: a cancel ends it at the next
// note.
[[nodiscard]] ErrorBlock *collect_visit(void *context, const ObjectInfo *info, bool *)
{
    if (info->type == OBJECT_NOTHING)
        return nullptr;
    auto *collector = static_cast<const Collector *>(context);
    ErrorBlock *e = collect_one(collector, info);
    if (!e && (collector->listing->count & (PROGRESS_NOTE_EVERY - 1)) == 0)
        e = progress_note(nullptr);
    return e;
}

// One fresh enumeration of path. The roots are resolved, so names are taken literally.
[[nodiscard]] ErrorBlock *collect(const Run *run, const char *path, ScanListing *c)
{
    Collector collector = {run->filing, c};
    return run->filing->enumerate(path, collect_visit, &collector);
}

// The name is stored before the room is made, so that a failure leaves no nameless record.
[[nodiscard]] ErrorBlock *add_item(NameStore *names, ScanAdd add, void *context, int32_t index,
                                   const ScanItem *item, const char *texts)
{
    uint32_t handle;
    ErrorBlock *e = names_store_keyed(names, texts + item->text, texts + item->key, &handle);
    if (e)
        return e;
    TreeEntry *record;
    e = add(context, index, &record);
    if (e) {
        names_free(names, handle);
        return e;
    }
    *record = {handle,
               item->flags,
               item->type == OBJECT_DIRECTORY ? CHILDREN_UNSCANNED : CHILDREN_FILE,
               item->attributes,
               item->length,
               item->written};
    return nullptr;
}

// The children of a directory of the secondary tree.
struct TreeTable {
    TreeStore *store;
    int32_t root;
    int32_t dir;
};

[[nodiscard]] ErrorBlock *tree_add(void *context, int32_t index, TreeEntry **record_out)
{
    auto *table = static_cast<TreeTable *>(context);
    ErrorBlock *e = tree_insert_entry(table->store, table->root, index, table->dir);
    if (!e)
        *record_out = tree_entry(table->store, table->root, index);
    return e;
}

// A counterpart list: context is its anchor.
[[nodiscard]] ErrorBlock *list_add(void *context, int32_t index, TreeEntry **record_out)
{
    auto **list = static_cast<TreeEntry **>(context);
    ErrorBlock *e = mem_block_grow(list, (index + 1) * static_cast<long>(sizeof(TreeEntry)));
    if (e)
        return e;
    TreeEntry *record = *list + index;
    memset(record, 0, sizeof *record);
    *record_out = record;
    return nullptr;
}

// Collects the entries of path into c from its start, sorted by name and marked.
[[nodiscard]] ErrorBlock *collect_sorted(const Run *run, const char *path, ScanListing *c)
{
    c->count = 0;
    c->text_used = 0;
    ErrorBlock *e = collect(run, path, c);
    if (!e) {
        const char *texts = c->texts;
        // Names of one key (case twins) in the order of their bytes, whatever the listing's.
        std::sort(c->items, c->items + c->count, [texts](const ScanItem &a, const ScanItem &b) {
            int order = strcmp(texts + a.key, texts + b.key);
            return order < 0 || (order == 0 && strcmp(texts + a.text, texts + b.text) < 0);
        });
        // Names equal but for case (a case-sensitive file system holds them) lie side by
        // side now. The system opens one of them for either name.
        for (int32_t i = 1; i < c->count; i++) {
            if (strcmp(texts + c->items[i - 1].key, texts + c->items[i].key) == 0) {
                c->items[i - 1].flags |= ENTRY_CASE_TWIN;
                c->items[i].flags |= ENTRY_CASE_TWIN;
            }
        }
    }
    return e;
}

}  // namespace

ErrorBlock *scan_listing(const Run *run, const char *path, ScanListing *listing)
{
    return collect_sorted(run, path, listing);
}

void scan_listing_free(ScanListing *listing)
{
    mem_block_free(&listing->items);
    mem_block_free(&listing->texts);
    listing->count = 0;
    listing->text_used = 0;
}

ErrorBlock *scan_entries(Run *run, const char *base, int32_t root, int32_t dir, int32_t *position,
                         ScanAdd add, void *context, const char *known)
{
    ScanListing &c = run->listing;
    char path[RUN_PATH_SIZE];
    ErrorBlock *e = tree_path_under(&run->trees, path, sizeof path, base, root, dir, known);
    if (!e)
        e = collect_sorted(run, path, &c);
    int32_t index = *position;
    for (int32_t i = 0; !e && i < c.count; i++) {
        e = add_item(&run->trees.names, add, context, index, &c.items[i], c.texts);
        if (!e)
            index++;
    }
    *position = index;
    return e;
}

ErrorBlock *scan_directory(Run *run, int32_t root, int32_t dir, const char *known)
{
    // The inserted children count up from 0.
    if (dir >= 0)
        tree_entry(&run->trees, root, dir)->child_count = 0;
    int32_t position = dir + 1;
    TreeTable table = {&run->trees, root, dir};
    ErrorBlock *e = scan_entries(run, tree_root(&run->trees, root)->root_path, root, dir, &position,
                                 tree_add, &table, known);
    // Children added before the failure leave with their names, so the tree stays whole
    // and dir is unscanned again (child count -2).
    if (e && dir >= 0)
        tree_collapse(&run->trees, root, dir, nullptr);
    return e;
}

ErrorBlock *scan_root(Run *run, const char *path, int32_t *root_out)
{
    *root_out = -1;
    ErrorBlock *e = tree_root_alloc(&run->trees, root_out);
    if (!e) {
        tree_root(&run->trees, *root_out)->root_path = path;
        e = scan_directory(run, *root_out, -1);
    }
    return e;
}

ErrorBlock *scan_counterpart(Run *run, int32_t root, int32_t dir, TreeEntry **list, int32_t *count,
                             const char *known)
{
    // The secondary tree's relative path of dir, under the primary root instead.
    return scan_entries(run, run->primary_root, root, dir, count, list_add, list, known);
}

void scan_list_free(Run *run, TreeEntry **list, int32_t *count)
{
    for (int32_t i = *count - 1; i >= 0; i--)
        names_free(&run->trees.names, (*list)[i].name);
    mem_block_free(list);
    *count = 0;
}

namespace {

[[nodiscard]] ErrorBlock *find_content(void *context, const ObjectInfo *, bool *stop)
{
    *stop = true;
    *static_cast<bool *>(context) = true;
    return nullptr;
}

}  // namespace

ErrorBlock *scan_primary_not_empty(const Run *run)
{
    bool found = false;
    ErrorBlock *e = run->filing->enumerate(run->primary_root, find_content, &found);
    if (!e && !found)
        e = error_from_number(ERR_PRIMARY_EMPTY);
    return e;
}
