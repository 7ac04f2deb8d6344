// The directory tree store: a table of roots, each holding its tree as one flat pre-order
// array of fixed-size, pointer-free TreeEntry records, plus the integer work stacks that
// walks over such arrays keep. Pure code: no file system, no windows.
#ifndef TF_ENGINE_TREE_H
#define TF_ENGINE_TREE_H

#include <cstdint>

#include "engine/names.h"
#include "toolkit/base/error.h"

// TreeEntry flags, set by the comparison.
enum {
    ENTRY_COPY = 4,      // to be copied from the primary in the second pass
    ENTRY_REPLACE = 16,  // before that copy, move the secondary object to scrap
    ENTRY_IGNORED = 32,  // left alone: not entered by the walk, nothing copied over it
};

// TreeEntry flags set by the scanner on names that the program cannot use exactly and on
// objects it cannot read: such an entry, and its namesake on the other side, are left alone.
enum {
    ENTRY_LOSSY_NAME = 64,       // the code page cannot give the name exactly: "?" stands in its place
    ENTRY_FORBIDDEN_NAME = 128,  // a name Windows does not allow (fs_name_forbidden)
    ENTRY_CASE_TWIN = 256,       // another name of its directory differs from it only in case
    ENTRY_SPECIAL = 512,         // neither a file nor a directory (ObjectInfo's special)
    ENTRY_UNUSABLE = ENTRY_LOSSY_NAME | ENTRY_FORBIDDEN_NAME | ENTRY_CASE_TWIN | ENTRY_SPECIAL,
};

// Child counts below zero.
enum {
    CHILDREN_FILE = -1,
    CHILDREN_UNSCANNED = -2,  // a directory whose children are not in the array
};

struct TreeEntry {
    uint32_t name;        // handle in the name store
    uint32_t flags;
    int32_t child_count;  // direct children, which follow at once; or a CHILDREN_ value
    uint32_t attributes;
    uint64_t length;      // the whole file size
    int64_t written;      // the last-write time as the file system holds it (a file time,
                          // fs.h): whole, so that every time it can hold compares in order
};
static_assert(sizeof(TreeEntry) == 32, "TreeEntry records are moved as eight words");

enum {
    ROOT_IN_USE = 1,
};

struct TreeRoot {
    const char *root_path;  // not owned: the caller keeps it alive while the root is in use
    uint32_t flags;
    TreeEntry *entries;     // memory block
    int32_t total;          // records at all levels
    int32_t top_count;      // records at the top level
};

// A stack of integers for walking the pre-order array without recursion, one stack per
// quantity (directory index, children at that level, position within it). It grows with the
// depth (mem_block_grow). A zeroed TreeStack is a valid empty stack.
// A store keeps its own stacks for tree_rel_path, so a walk that builds paths as it goes
// keeps separate ones.
struct TreeStack {
    int32_t *levels;  // memory block; levels[0] is the bottom
    int32_t depth;
};

// One tree store: the root table, the work stacks of its path lookup and the name store
// that its records' names live in. A run holds its own, so two runs never share one. A
// zeroed store holds nothing and is not yet set up.
struct TreeStore {
    TreeRoot *roots;  // memory block
    int32_t root_count;
    TreeStack path_dirs;       // the directories containing the target of a path lookup
    TreeStack path_remaining;  // and the children still to come at each of their levels
    NameStore names;
};

// Sets up the root table, the store's work stacks and the name store; no root is in use.
// A store set up before is emptied first.
[[nodiscard]] ErrorBlock *tree_init(TreeStore *store);
// Gives back every block of the store, the names' included; the store is zeroed.
void tree_release(TreeStore *store);

// Roots are named by their index in the root table.
[[nodiscard]] ErrorBlock *tree_root_alloc(TreeStore *store, int32_t *root_out);
// Frees the names of all records (last to first) and the entry block; the root becomes free.
void tree_root_free(TreeStore *store, int32_t root);
// Valid until the next tree_root_alloc.
TreeRoot *tree_root(TreeStore *store, int32_t root);
// Valid until the next insertion into the root.
TreeEntry *tree_entry(TreeStore *store, int32_t root, int32_t index);

// The child count of dir, or the top count for dir -1.
int32_t tree_child_count(TreeStore *store, int32_t root, int32_t dir);
// Records in the subtree below index, the entry itself not counted.
int32_t tree_descendants(TreeStore *store, int32_t root, int32_t index);
// The directory holding index; -1 at the top level or when index is not in the tree.
int32_t tree_parent(TreeStore *store, int32_t root, int32_t index);

// Appends the relative path of index (names joined with "\", no trailing separator) to the
// text in buffer, first adding a "\" when buffer is not empty and does not end in "\" or "/".
// size is the buffer's size in bytes; a path that does not fit is cut there and error 30 is
// returned. Nothing is appended for an index outside the tree. The path is looked up by a
// walk over the records before index, whose cost grows with their number; a caller that
// holds the path already passes it as known, which gives the same result without the walk.
[[nodiscard]] ErrorBlock *tree_rel_path(TreeStore *store, char *buffer, int size, int32_t root,
                                        int32_t index, const char *known = nullptr);
// Appends the leaf name of index alone, with the separator rule of tree_rel_path: a walk
// that holds a directory's relative path makes its children's paths this way, without the
// lookup from the start of the array that tree_rel_path makes.
[[nodiscard]] ErrorBlock *tree_append_name(TreeStore *store, char *buffer, int size, int32_t root,
                                           int32_t index);
// The root path, then for index 0 or more its relative path (known as for tree_rel_path).
[[nodiscard]] ErrorBlock *tree_full_path(TreeStore *store, char *buffer, int size, int32_t root,
                                         int32_t index, const char *known = nullptr);
// The same under another base than the root's path: the same relative path in another tree.
[[nodiscard]] ErrorBlock *tree_path_under(TreeStore *store, char *buffer, int size, const char *base,
                                          int32_t root, int32_t index, const char *known = nullptr);

// Makes room for one zeroed record at position as a child of parent (-1: the top level),
// raising the parent's child count and the total. The parent must precede position. On
// failure nothing is inserted.
[[nodiscard]] ErrorBlock *tree_insert_entry(TreeStore *store, int32_t root, int32_t position,
                                            int32_t parent);
// Removes the entry at position and its subtree, with their names.
void tree_remove_entry(TreeStore *store, int32_t root, int32_t position);
// Removes the subtree below a scanned directory and marks it unscanned; removed_out (may be
// null) receives the number of records removed, 0 for -1, a file or an unscanned directory.
void tree_collapse(TreeStore *store, int32_t root, int32_t dir, int32_t *removed_out);


[[nodiscard]] ErrorBlock *tree_stack_init(TreeStack *stack);
void tree_stack_free(TreeStack *stack);
[[nodiscard]] ErrorBlock *tree_stack_push(TreeStack *stack, int32_t value);
// The value removed, or -1 for an empty stack.
int32_t tree_stack_pop(TreeStack *stack);
// The top value in place, null for an empty stack; valid until the next push.
int32_t *tree_stack_top(TreeStack *stack);

#endif
