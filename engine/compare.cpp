// The comparison: a non-recursive pre-order walk over the secondary tree that merges each
// directory's children with the sorted list of its primary counterpart, one step per name,
// and acts on each step by the tables of decide.h. File pairs of a Compare run are read in
// fixed chunks, so files of any size are compared in bounded memory.
#include "engine/compare.h"

#include <cstring>

#include "engine/actions.h"
#include "engine/decide.h"
#include "engine/names.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/scan.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/timefmt.h"

namespace {

const uint32_t CHUNK = 64 * 1024;


// One directory's merge: the position on its children in the tree, the index into the
// primary item list, and the directory's relative path and primary path, made once, from
// which the paths of its entries are made by adding their names.
struct Merge {
    Run *run;
    int32_t root;
    int32_t dir;
    TreeEntry *list;   // its name handles pass to the children made from it
    int32_t count;
    int32_t item;      // next primary item
    int32_t child;     // index of the current child in the tree
    int32_t examined;  // children passed so far
    int32_t tested;    // the item whose standing and full path are cached, -1 for none
    MergeStanding tested_standing;
    char relative_dir[RUN_PATH_SIZE];
    char primary_dir[RUN_PATH_SIZE];
    char item_path[RUN_PATH_SIZE];  // primary_dir and a separator, then the tested item's name
    int item_leaf;                  // where the name goes; 0 until the first item is tested
};

bool is_directory(const TreeEntry *entry)
{
    return entry->child_count != CHILDREN_FILE;
}

// The entry and the records of its subtree.
int32_t entry_span(TreeStore *store, int32_t root, int32_t index)
{
    return 1 + (tree_entry(store, root, index)->child_count > 0 ? tree_descendants(store, root, index)
                                                                : 0);
}

// The relative path of the current child, as tree_rel_path makes it: a path too long is cut
// at the end of the buffer, with its error.
[[nodiscard]] ErrorBlock *child_relative(const Merge *m, char *buffer)
{
    strcpy(buffer, m->relative_dir);
    return tree_append_name(&m->run->trees, buffer, RUN_PATH_SIZE, m->root, m->child);
}

// One report line naming the current child by its relative path. A report that cannot be
// written does not stop the walk: its errors are not the comparison's.
void report_child(const char *format, const Merge *m)
{
    if (!m->run->report)
        return;
    char relative[RUN_PATH_SIZE];
    (void)child_relative(m, relative);  // a path too long is named cut
    (void)filing_line(m->run->filing, m->run->report, format, relative);
}

// The child takes the item's catalogue data under its own name; a directory gets child
// count 0, so that the walk treats it as complete.
void take_item(TreeEntry *child, const TreeEntry *item, uint32_t flags)
{
    uint32_t name = child->name;
    *child = *item;
    child->name = name;
    child->flags = flags;
    if (is_directory(item))
        child->child_count = 0;
}

// One chunk; a disk file gives fewer bytes than asked only at its end, so a small file takes
// a single read (each read is a round trip to the Wine server).
[[nodiscard]] ErrorBlock *read_chunk(const Run *run, FilingFile *file, char *buffer, uint32_t *got_out)
{
    return run->filing->read_some(file, buffer, CHUNK, got_out);
}

// Reads both files to their ends, or to the first chunk that differs. Between two chunks
// the note hook is told, so that a large pair is no stretch without a cancel: the note's
// error goes to *stopped as well as being the result.
[[nodiscard]] ErrorBlock *contents_differ(Run *run, const char *primary, const char *secondary, bool *differ_out,
                            ErrorBlock **stopped)
{
    *differ_out = false;
    // The two files of a pair, one chunk of each at a time, in the run's buffers.
    ErrorBlock *e = run->chunks ? nullptr : mem_alloc(&run->chunks, 2 * CHUNK);
    if (e)
        return e;
    FilingFile *files[2];
    e = run->filing->open_file(primary, &files[0]);
    if (e)
        return e;
    e = run->filing->open_file(secondary, &files[1]);
    if (e)
        return run->filing->close_file(files[0], e);
    for (;;) {
        uint32_t got[2];
        e = read_chunk(run, files[0], run->chunks, &got[0]);
        if (!e)
            e = read_chunk(run, files[1], run->chunks + CHUNK, &got[1]);
        if (e)
            break;
        if (got[0] != got[1] || memcmp(run->chunks, run->chunks + CHUNK, got[0]) != 0) {
            *differ_out = true;
            break;
        }
        if (got[0] < CHUNK)
            break;
        if ((e = *stopped = progress_note(nullptr)) != nullptr)
            break;
    }
    e = run->filing->close_file(files[1], e);
    return run->filing->close_file(files[0], e);
}

// The line for a differing pair, by the sign of the time difference.
void report_difference(const Run *run, const char *relative, int64_t difference, const TreeEntry *primary,
                       const TreeEntry *secondary)
{
    ReportLine line = decide_report_line(difference);
    if (line == REPORT_TIMES_SAME) {
        (void)filing_line(run->filing, run->report, "Contents differ times the same!!!- %s    [%llu] [%llu]",
                    relative, static_cast<unsigned long long>(primary->length),
                    static_cast<unsigned long long>(secondary->length));
        return;
    }
    char format[TIME_TEXT_SIZE];
    char primary_time[TIME_TEXT_SIZE];
    char secondary_time[TIME_TEXT_SIZE];
    time_build_format(format, true, true);
    time_format(primary_time, format, fs_time_from_file_time(decide_entry_time(primary)));
    time_format(secondary_time, format, fs_time_from_file_time(decide_entry_time(secondary)));
    (void)filing_line(run->filing, run->report,
                line == REPORT_PRIMARY_OLDER ? "Primary older contents differ - %s    [%s] [%s]"
                                             : "Primary newer contents differ - %s    [%s] [%s]",
                relative, primary_time, secondary_time);
}

MergeStanding child_standing(const Merge *m)
{
    const TreeEntry *child = tree_entry(&m->run->trees, m->root, m->child);
    return decide_merge_standing(child->attributes, false, (child->flags & ENTRY_UNUSABLE) != 0);
}

// Whether an ignore rule matches the item named name in directory m as the user gave the
// primary root: a plain rule written with the root as typed (a relative path, a path
// variable, a shortcut) is matched from the start of the path, which the resolved root no
// longer begins with. Both forms are tested, so a rule holds whichever form it was written in.
bool rules_match_given(const Merge *m, const char *name)
{
    if (strcmp(m->run->primary_given, m->run->primary_root) == 0)
        return false;
    char path[RUN_PATH_SIZE];
    if (strings_copy_path(path, m->run->primary_given, sizeof path) ||
        fs_strcat(path, sizeof path, m->relative_dir) || fs_strcat(path, sizeof path, name))
        return false;
    return rules_match(path, m->run->filing->name_key);
}

// The primary item's full path and standing, once per item; a link or a path that matches
// an ignore rule is logged as passed over.
[[nodiscard]] ErrorBlock *item_standing(Merge *m, MergeStanding *standing_out)
{
    if (m->tested != m->item) {
        const TreeEntry *item = &m->list[m->item];
        // The directory's part is made once; each item then only puts its name after it.
        ErrorBlock *e = nullptr;
        if (!m->item_leaf) {
            e = strings_copy_path(m->item_path, m->primary_dir, sizeof m->item_path);
            if (!e)
                e = fs_strcat(m->item_path, sizeof m->item_path, "");
            if (!e)
                m->item_leaf = static_cast<int>(strlen(m->item_path));
        }
        if (!e)
            e = strings_copy_path(m->item_path + m->item_leaf, names_text(&m->run->trees.names, item->name),
                           static_cast<int>(sizeof m->item_path) - m->item_leaf);
        if (e)
            return e;
        m->tested = m->item;
        bool unusable = (item->flags & ENTRY_UNUSABLE) != 0;
        bool ignored = !unusable && (rules_match(m->item_path, m->run->filing->name_key) ||
                                     rules_match_given(m, names_text(&m->run->trees.names, item->name)));
        m->tested_standing = decide_merge_standing(item->attributes, ignored, unusable);
        if (m->tested_standing == STANDING_LINK || m->tested_standing == STANDING_IGNORED)
            (void)run_ignored(m->run, m->item_path);
        if (unusable) {
            // The directory's relative path and the name, as tree_rel_path joins them; a
            // path too long is cut, as the line is.
            char relative[RUN_PATH_SIZE];
            strcpy(relative, m->relative_dir);
            if (relative[0])
                // Cut as the line is.
                (void)fs_strcat(relative, sizeof relative, names_text(&m->run->trees.names, item->name));
            else
                strings_copy(relative, names_text(&m->run->trees.names, item->name), sizeof relative);
            actions_leave(m->run, m->item_path, relative, item->flags);
        }
    }
    *standing_out = m->tested_standing;
    return nullptr;
}

void next_child(Merge *m)
{
    m->child += entry_span(&m->run->trees, m->root, m->child);
    m->examined++;
}

// The item is consumed and the child passed, with its subtree.
void pass_both(Merge *m)
{
    m->item++;
    next_child(m);
}

// The child stays as it is and the walk will not enter it; a name that cannot be used
// exactly is noted, a link logged as passed over.
void leave_child(Merge *m)
{
    TreeEntry *child = tree_entry(&m->run->trees, m->root, m->child);
    child->flags |= ENTRY_IGNORED;
    uint32_t flags = child->flags;
    bool link = fs_link_attribute(child->attributes);
    if (flags & ENTRY_UNUSABLE) {
        char path[RUN_PATH_SIZE];
        char relative[RUN_PATH_SIZE];
        // A path too long is named cut, as the line is.
        (void)tree_full_path(&m->run->trees, path, sizeof path, m->root, m->child);
        (void)child_relative(m, relative);
        actions_leave(m->run, path, relative, flags);
    } else if (m->run->log && link) {
        char path[RUN_PATH_SIZE];
        if (!tree_full_path(&m->run->trees, path, sizeof path, m->root, m->child))
            (void)run_ignored(m->run, path);
    }
    next_child(m);
}

// A name only on the primary becomes a new child marked for copying; no file is touched.
// The child takes over the item's name handle rather than a copy of it: freeing the list
// afterwards would otherwise free older handles under newer ones, moving the name store's
// text once per entry, which costs time in proportion to the size of the directory.
[[nodiscard]] ErrorBlock *insert_item(Merge *m)
{
    TreeEntry *item = &m->list[m->item];
    ErrorBlock *e = tree_insert_entry(&m->run->trees, m->root, m->child, m->dir);
    if (e)
        return e;
    TreeEntry *child = tree_entry(&m->run->trees, m->root, m->child);
    child->name = item->name;
    item->name = 0;  // handle 0 is never freed
    take_item(child, item, ENTRY_COPY);
    if (m->run->compare)
        report_child("Extra on primary - %s", m);
    pass_both(m);
    return nullptr;
}

// A directory copied back stays in the tree for the walk to enter, unless it went away
// before it could be copied: the action passes over a vanished source, and so does the walk.
[[nodiscard]] ErrorBlock *secondary_gone(const Merge *m, bool *gone_out)
{
    char path[RUN_PATH_SIZE];
    int type = OBJECT_NOTHING;
    ErrorBlock *e = tree_full_path(&m->run->trees, path, sizeof path, m->root, m->child);
    if (!e)
        e = m->run->filing->object_type(path, &type);
    *gone_out = type == OBJECT_NOTHING;
    return e;
}

// A name only on the secondary: reported, copied back, or taken away.
[[nodiscard]] ErrorBlock *extra_on_secondary(Merge *m)
{
    if (m->run->compare) {
        report_child("Extra on secondary - %s", m);
        tree_remove_entry(&m->run->trees, m->root, m->child);
        return nullptr;
    }
    if (m->run->extra) {
        ErrorBlock *e = actions_copy_to_primary(m->run, m->root, m->child, false);
        bool gone = false;
        if (!e && is_directory(tree_entry(&m->run->trees, m->root, m->child)))
            e = secondary_gone(m, &gone);
        if (!e && gone)
            tree_remove_entry(&m->run->trees, m->root, m->child);
        else if (!e)
            next_child(m);
        return e;
    }
    ErrorBlock *e = actions_remove_secondary(m->run, m->root, m->child);
    if (!e)
        tree_remove_entry(&m->run->trees, m->root, m->child);
    return e;
}

[[nodiscard]] ErrorBlock *file_pair(Merge *m)
{
    const TreeEntry *item = &m->list[m->item];
    if (m->run->compare) {
        // The primary file by the item's own name, whose full path the ignore test made.
        char relative[RUN_PATH_SIZE];
        if (!child_relative(m, relative))
            return compare_contents(m->run, relative, m->item_path,
                                    tree_entry(&m->run->trees, m->root, m->child), item);
        return nullptr;
    }
    TreeEntry *child = tree_entry(&m->run->trees, m->root, m->child);
    int64_t difference = decide_time_difference(decide_entry_time(child), decide_entry_time(item), m->run->time_resolution);
    switch (decide_file_pair(difference, child->length == item->length, m->run->overwrite, m->run->newer)) {
    case FILE_REPLACE:
        take_item(child, item, ENTRY_COPY | ENTRY_REPLACE);
        return nullptr;
    case FILE_COPY_BACK:
        return actions_copy_to_primary(m->run, m->root, m->child, true);
    case FILE_NOTHING:
        break;
    }
    return nullptr;
}

// A file on one side and a directory on the other: the secondary object goes first, and the
// primary object is copied in the second pass without a further move to scrap.
[[nodiscard]] ErrorBlock *clash(Merge *m)
{
    ErrorBlock *e = m->run->compare ? nullptr : actions_remove_secondary(m->run, m->root, m->child);
    if (e)
        return e;
    take_item(tree_entry(&m->run->trees, m->root, m->child), &m->list[m->item], ENTRY_COPY);
    if (m->run->compare)
        report_child("File/Directory same name - %s", m);
    return nullptr;
}

// One step of the merge: the current child against the current item, either of which may
// be used up.
[[nodiscard]] ErrorBlock *merge_step(Merge *m)
{
    bool have_child = m->examined < tree_child_count(&m->run->trees, m->root, m->dir);
    bool have_item = m->item < m->count;
    MergeStanding item_stands = STANDING_PLAIN;
    ErrorBlock *e = have_item ? item_standing(m, &item_stands) : nullptr;
    if (e)
        return e;
    MergeStanding child_stands = have_child ? child_standing(m) : STANDING_PLAIN;
    MergeOrder order = ORDER_ITEM_FIRST;
    MergeKinds kinds = KINDS_ANY;
    if (have_child && have_item) {
        const TreeEntry *child = tree_entry(&m->run->trees, m->root, m->child);
        const TreeEntry *item = &m->list[m->item];
        const NameStore *names = &m->run->trees.names;
        order = decide_merge_order(strcmp(names_key(names, child->name), names_key(names, item->name)));
        kinds = decide_merge_kinds(is_directory(child), is_directory(item));
    } else if (have_child) {
        order = ORDER_CHILD_FIRST;
    }
    switch (decide_merge(order, child_stands, item_stands, kinds)) {
    case MERGE_SKIP_ITEM:
        m->item++;
        break;
    case MERGE_PASS_CHILD:
        leave_child(m);
        break;
    case MERGE_LEAVE:
        m->item++;
        leave_child(m);
        break;
    case MERGE_EXTRA_SECONDARY:
        e = extra_on_secondary(m);
        break;
    case MERGE_EXTRA_PRIMARY:
        e = insert_item(m);
        break;
    case MERGE_FILES:
        e = file_pair(m);
        if (!e)
            pass_both(m);
        break;
    case MERGE_CLASH:
        e = clash(m);
        if (!e)
            pass_both(m);
        break;
    case MERGE_DIRECTORIES:
        pass_both(m);
        break;
    }
    return e;
}

[[nodiscard]] ErrorBlock *merge(Run *run, int32_t root, int32_t dir, TreeEntry *list, int32_t count, const char *known)
{
    Merge m = {run, root, dir, list, count, 0, dir + 1, 0, -1, STANDING_PLAIN, "", "", "", 0};
    ErrorBlock *e = strings_copy_path(m.primary_dir, run->primary_root, sizeof m.primary_dir);
    if (!e && dir >= 0)
        e = tree_rel_path(&run->trees, m.primary_dir, sizeof m.primary_dir, root, dir, known);
    if (!e && dir >= 0)
        e = tree_rel_path(&run->trees, m.relative_dir, sizeof m.relative_dir, root, dir, known);
    // The child count is read at every step: a step may insert or remove a child. The steps
    // are noted as the listing's entries are, so that a cancel ends a huge directory's merge.
    for (int32_t steps = 1;
         !e && (m.examined < tree_child_count(&run->trees, root, dir) || m.item < count); steps++) {
        e = merge_step(&m);
        if (!e && (steps & (PROGRESS_NOTE_EVERY - 1)) == 0)
            e = progress_note(nullptr);
    }
    return e;
}

// The second pass: the copies to the secondary, in name order, after every removal and copy
// back of the directory.
[[nodiscard]] ErrorBlock *copy_marked(Run *run, int32_t root, int32_t dir)
{
    ErrorBlock *e = nullptr;
    int32_t index = dir + 1;
    for (int32_t n = tree_child_count(&run->trees, root, dir); !e && n > 0; n--) {
        uint32_t flags = tree_entry(&run->trees, root, index)->flags;
        if (flags & ENTRY_COPY)
            e = actions_copy_to_secondary(run, root, index, (flags & ENTRY_REPLACE) != 0);
        index += entry_span(&run->trees, root, index);
    }
    return e;
}

// The walk's stacks, one per quantity: the directory, its children still to visit, the
// index of the next of them, and the length of the walk's path above the directory.
struct WalkStacks {
    TreeStack dirs;
    TreeStack remaining;
    TreeStack positions;
    TreeStack lengths;
};

// The relative path of the directory the walk is in, made a name at a time as the walk goes
// down and cut back as it comes up, so that no directory's path is looked up by a walk over
// the records before it, which in a directory of many subdirectories costs time in
// proportion to their number. Below a name that does not fit, the lookup is made after all
// and fails as it does.
struct WalkPath {
    char text[RUN_PATH_SIZE];
    int32_t cut_depth;  // the stack depth from which text is not the path; 0 while it is
};

[[nodiscard]] ErrorBlock *push_level(WalkStacks *s, int32_t dir, int32_t children, int32_t position,
                       int32_t length)
{
    ErrorBlock *e = tree_stack_push(&s->dirs, dir);
    if (!e)
        e = tree_stack_push(&s->remaining, children);
    if (!e)
        e = tree_stack_push(&s->positions, position);
    if (!e)
        e = tree_stack_push(&s->lengths, length);
    return e;
}

void pop_level(WalkStacks *s)
{
    tree_stack_pop(&s->dirs);
    tree_stack_pop(&s->remaining);
    tree_stack_pop(&s->positions);
    tree_stack_pop(&s->lengths);
}

// Enters directory child: extends the path by its name, compares it and pushes its level.
[[nodiscard]] ErrorBlock *enter_directory(Run *run, WalkStacks *s, WalkPath *path, int32_t root, int32_t child)
{
    int32_t length = static_cast<int32_t>(strlen(path->text));
    if (!path->cut_depth && tree_append_name(&run->trees, path->text, sizeof path->text, root, child))
        path->cut_depth = s->dirs.depth + 1;
    char shown[RUN_PATH_SIZE];
    ErrorBlock *e = nullptr;
    if (progress_noting() && !path->cut_depth &&
        !fs_join(shown, sizeof shown, run->secondary_root, path->text))
        e = progress_note(shown);
    if (!e)
        e = compare_directory(run, root, child, path->cut_depth ? nullptr : path->text);
    if (!e)
        e = push_level(s, child, tree_child_count(&run->trees, root, child), child + 1, length);
    return e;
}

// Leaves the directory at the top of the stack: its subtree leaves the tree, its next
// sibling follows it at once, and the path loses its name.
void leave_directory(TreeStore *store, WalkStacks *s, WalkPath *path, int32_t root)
{
    int32_t dir = *tree_stack_top(&s->dirs);
    int32_t length = *tree_stack_top(&s->lengths);
    pop_level(s);
    if (dir < 0)
        return;
    tree_collapse(store, root, dir, nullptr);
    *tree_stack_top(&s->positions) = dir + 1;
    path->text[length] = 0;
    if (path->cut_depth > s->dirs.depth)
        path->cut_depth = 0;
}

}  // namespace

ErrorBlock *compare_contents(Run *run, const char *relative, const char *primary_path,
                             const TreeEntry *secondary, const TreeEntry *item)
{
    // Lengths that differ make a difference without reading a byte; this also reports a
    // shorter file that equals the start of the longer one.
    if (secondary->length == item->length) {
        char secondary_path[RUN_PATH_SIZE];
        bool differ = false;
        ErrorBlock *stopped = nullptr;
        ErrorBlock *e = fs_join(secondary_path, sizeof secondary_path, run->secondary_root, relative);
        if (!e)
            e = contents_differ(run, primary_path, secondary_path, &differ, &stopped);
        if (e || !differ)
            return stopped;
    }
    int64_t difference = decide_time_difference(decide_entry_time(secondary), decide_entry_time(item), run->time_resolution);
    report_difference(run, relative, difference, item, secondary);
    return nullptr;
}

ErrorBlock *compare_directory(Run *run, int32_t root, int32_t dir, const char *known)
{
    TreeEntry *list = nullptr;
    int32_t count = 0;
    ErrorBlock *e = nullptr;
    if (tree_child_count(&run->trees, root, dir) == CHILDREN_UNSCANNED)
        e = scan_directory(run, root, dir, known);
    if (!e)
        e = scan_counterpart(run, root, dir, &list, &count, known);
    if (!e)
        e = merge(run, root, dir, list, count, known);
    if (!e && !run->compare)
        e = copy_marked(run, root, dir);
    scan_list_free(run, &list, &count);
    return e;
}

ErrorBlock *compare_walk_tree(Run *run, int32_t root)
{
    TreeRoot *r = tree_root(&run->trees, root);
    for (int32_t i = 0; i < r->total; i++)
        r->entries[i].flags &= ~static_cast<uint32_t>(ENTRY_COPY | ENTRY_REPLACE | ENTRY_IGNORED);
    WalkStacks s = {};
    WalkPath path = {"", 0};
    ErrorBlock *e = tree_stack_init(&s.dirs);
    if (!e)
        e = tree_stack_init(&s.remaining);
    if (!e)
        e = tree_stack_init(&s.positions);
    if (!e)
        e = tree_stack_init(&s.lengths);
    if (!e)
        e = compare_directory(run, root, -1);
    if (!e)
        e = push_level(&s, -1, tree_child_count(&run->trees, root, -1), 0, 0);
    while (!e && s.dirs.depth > 0) {
        if (*tree_stack_top(&s.remaining) == 0) {
            leave_directory(&run->trees, &s, &path, root);
            continue;
        }
        (*tree_stack_top(&s.remaining))--;
        int32_t child = *tree_stack_top(&s.positions);
        const TreeEntry *entry = tree_entry(&run->trees, root, child);
        // Files, directories copied whole and directories left alone (links, and namesakes
        // of ignored or linked items) are passed over.
        if (is_directory(entry) && !(entry->flags & (ENTRY_COPY | ENTRY_IGNORED))) {
            e = enter_directory(run, &s, &path, root, child);
        } else {
            *tree_stack_top(&s.positions) = child + entry_span(&run->trees, root, child);
        }
    }
    tree_stack_free(&s.dirs);
    tree_stack_free(&s.remaining);
    tree_stack_free(&s.positions);
    tree_stack_free(&s.lengths);
    return e;
}
