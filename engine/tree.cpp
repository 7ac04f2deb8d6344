// The directory tree store: the root table, the pre-order entry arrays with their
// insertions, removals and path lookups, and the work stacks. Records hold no pointers, so
// every change to an array is one block move of its tail.
#include "engine/tree.h"

#include <cstring>

#include "toolkit/base/memory.h"

namespace {

// The store's own stacks for the path lookup: the directories containing the target (-1 for
// the top level at the bottom) and the children still to come at each of those levels.
[[nodiscard]] ErrorBlock *push_level(TreeStore *store, int32_t dir, int32_t children)
{
    ErrorBlock *e = tree_stack_push(&store->path_dirs, dir);
    if (!e)
        e = tree_stack_push(&store->path_remaining, children);
    return e;
}

// Walks the records before index in pre-order, entering every scanned directory, so that
// path_dirs then holds the chain of directories that contain index. Records after index are
// never read.
[[nodiscard]] ErrorBlock *find_ancestors(TreeStore *store, const TreeRoot *r, int32_t index)
{
    TreeStack *path_remaining = &store->path_remaining;
    store->path_dirs.depth = 0;
    path_remaining->depth = 0;
    ErrorBlock *e = push_level(store, -1, r->top_count);
    for (int32_t i = 0; !e && i < index; i++) {
        (*tree_stack_top(path_remaining))--;
        if (r->entries[i].child_count > 0)
            e = push_level(store, i, r->entries[i].child_count);
        while (path_remaining->depth > 1 && *tree_stack_top(path_remaining) == 0) {
            tree_stack_pop(path_remaining);
            tree_stack_pop(&store->path_dirs);
        }
    }
    return e;
}

// Appends text, cutting it at the end of the buffer; operation names the overflow.
[[nodiscard]] ErrorBlock *append(char *buffer, int size, int *length, const char *text,
                   const char *operation = "tree_rel_path")
{
    int n = static_cast<int>(strlen(text));
    if (*length + n < size) {
        memcpy(buffer + *length, text, static_cast<size_t>(n) + 1);
        *length += n;
        return nullptr;
    }
    if (size > 0) {
        if (*length < size - 1)
            memcpy(buffer + *length, text, static_cast<size_t>(size - 1 - *length));
        buffer[size - 1] = 0;
        *length = size - 1;
    }
    return error_from_number_args(ERR_MAXSTRING, operation);
}

// A "\" goes between the text so far and what follows, unless the text is empty or already
// ends in a separator.
int needs_separator(const char *buffer, int length)
{
    return length > 0 && buffer[length - 1] != '\\' && buffer[length - 1] != '/';
}

[[nodiscard]] ErrorBlock *separate(char *buffer, int size, int *length)
{
    return needs_separator(buffer, *length) ? append(buffer, size, length, "\\") : nullptr;
}

// Newest first, as far as array order follows handle order, so that most frees drop the
// last name record instead of moving the text block.
void free_names(NameStore *names, const TreeEntry *entries, int32_t first, int32_t count)
{
    for (int32_t i = first + count - 1; i >= first; i--)
        names_free(names, entries[i].name);
}

// Removes count records from first on, with their names, moving the later records down.
void cut_records(TreeStore *store, TreeRoot *r, int32_t first, int32_t count)
{
    free_names(&store->names, r->entries, first, count);
    memmove(r->entries + first, r->entries + first + count,
            static_cast<size_t>(r->total - first - count) * sizeof(TreeEntry));
    r->total -= count;
}

}  // namespace

ErrorBlock *tree_init(TreeStore *store)
{
    tree_release(store);
    ErrorBlock *e = mem_block_grow(&store->roots, static_cast<long>(sizeof(TreeRoot)));
    if (!e)
        e = tree_stack_init(&store->path_dirs);
    if (!e)
        e = tree_stack_init(&store->path_remaining);
    if (!e)
        e = names_store_init(&store->names);
    return e;
}

void tree_release(TreeStore *store)
{
    for (int32_t i = 0; i < store->root_count; i++)
        mem_block_free(&store->roots[i].entries);
    mem_block_free(&store->roots);
    store->root_count = 0;
    tree_stack_free(&store->path_dirs);
    tree_stack_free(&store->path_remaining);
    name_store_release(&store->names);
}

ErrorBlock *tree_root_alloc(TreeStore *store, int32_t *root_out)
{
    int32_t root = 0;
    while (root < store->root_count && (store->roots[root].flags & ROOT_IN_USE))
        root++;
    if (root == store->root_count) {
        ErrorBlock *e = mem_block_grow(&store->roots,
                                   (store->root_count + 1) * static_cast<long>(sizeof(TreeRoot)));
        if (e)
            return e;
        store->root_count++;
    }
    store->roots[root] = {nullptr, ROOT_IN_USE, nullptr, 0, 0};
    *root_out = root;
    return nullptr;
}

void tree_root_free(TreeStore *store, int32_t root)
{
    if (root < 0 || root >= store->root_count || !(store->roots[root].flags & ROOT_IN_USE))
        return;
    TreeRoot *r = &store->roots[root];
    free_names(&store->names, r->entries, 0, r->total);
    mem_block_free(&r->entries);
    *r = {nullptr, 0, nullptr, 0, 0};
}

TreeRoot *tree_root(TreeStore *store, int32_t root)
{
    return &store->roots[root];
}

TreeEntry *tree_entry(TreeStore *store, int32_t root, int32_t index)
{
    return &store->roots[root].entries[index];
}

int32_t tree_child_count(TreeStore *store, int32_t root, int32_t dir)
{
    return dir < 0 ? store->roots[root].top_count : store->roots[root].entries[dir].child_count;
}

int32_t tree_descendants(TreeStore *store, int32_t root, int32_t index)
{
    const TreeRoot *r = &store->roots[root];
    // Each scanned directory passed adds its children to those still to come.
    int32_t pending = r->entries[index].child_count;
    int32_t i = index;
    while (pending > 0 && i + 1 < r->total) {
        i++;
        pending--;
        if (r->entries[i].child_count > 0)
            pending += r->entries[i].child_count;
    }
    return i - index;
}

int32_t tree_parent(TreeStore *store, int32_t root, int32_t index)
{
    const TreeRoot *r = &store->roots[root];
    if (index < 0 || index >= r->total)
        return -1;
    // Backwards from index, trees counts the whole subtrees lying between the record looked
    // at and index (index itself counted as one). The first directory with at least that
    // many children takes index as a direct child; any other record ends up as the root of
    // one subtree made of itself and its children.
    int32_t trees = 1;
    for (int32_t j = index - 1; j >= 0; j--) {
        int32_t children = r->entries[j].child_count > 0 ? r->entries[j].child_count : 0;
        if (children >= trees)
            return j;
        trees -= children - 1;
    }
    return -1;
}

ErrorBlock *tree_rel_path(TreeStore *store, char *buffer, int size, int32_t root, int32_t index,
                          const char *known)
{
    const TreeRoot *r = &store->roots[root];
    if (index < 0 || index >= r->total)
        return nullptr;
    int length = static_cast<int>(strlen(buffer));
    // A known path that does not fit takes the walk after all, for its cut text and error.
    if (known && length + needs_separator(buffer, length) + static_cast<int>(strlen(known)) < size) {
        // It fits: neither can fail.
        (void)separate(buffer, size, &length);
        (void)append(buffer, size, &length, known);
        return nullptr;
    }
    ErrorBlock *e = find_ancestors(store, r, index);
    if (!e)
        e = separate(buffer, size, &length);
    for (int32_t level = 1; !e && level < store->path_dirs.depth; level++) {
        int32_t dir = store->path_dirs.levels[level];
        e = append(buffer, size, &length, names_text(&store->names, r->entries[dir].name));
        if (!e)
            e = append(buffer, size, &length, "\\");
    }
    if (!e)
        e = append(buffer, size, &length, names_text(&store->names, r->entries[index].name));
    return e;
}

ErrorBlock *tree_append_name(TreeStore *store, char *buffer, int size, int32_t root, int32_t index)
{
    const TreeRoot *r = &store->roots[root];
    if (index < 0 || index >= r->total)
        return nullptr;
    int length = static_cast<int>(strlen(buffer));
    ErrorBlock *e = separate(buffer, size, &length);
    if (!e)
        e = append(buffer, size, &length, names_text(&store->names, r->entries[index].name));
    return e;
}

ErrorBlock *tree_full_path(TreeStore *store, char *buffer, int size, int32_t root, int32_t index, const char *known)
{
    return tree_path_under(store, buffer, size, store->roots[root].root_path, root, index, known);
}

ErrorBlock *tree_path_under(TreeStore *store, char *buffer, int size, const char *base, int32_t root,
                            int32_t index, const char *known)
{
    int length = 0;
    if (size > 0)
        buffer[0] = 0;
    ErrorBlock *e = append(buffer, size, &length, base ? base : "", "tree_full_path");
    if (!e && index >= 0)
        e = tree_rel_path(store, buffer, size, root, index, known);
    return e;
}

ErrorBlock *tree_insert_entry(TreeStore *store, int32_t root, int32_t position, int32_t parent)
{
    TreeRoot *r = &store->roots[root];
    if (position < 0 || position > r->total || parent < -1 || parent >= position ||
        (parent >= 0 && r->entries[parent].child_count < 0))
        return error_from_number(ERR_CORRUPT);
    ErrorBlock *e = mem_block_grow(&r->entries, (r->total + 1) * static_cast<long>(sizeof(TreeEntry)));
    if (e)
        return e;
    if (parent < 0)
        r->top_count++;
    else
        r->entries[parent].child_count++;
    memmove(r->entries + position + 1, r->entries + position,
            static_cast<size_t>(r->total - position) * sizeof(TreeEntry));
    r->total++;
    memset(r->entries + position, 0, sizeof(TreeEntry));
    return nullptr;
}

void tree_remove_entry(TreeStore *store, int32_t root, int32_t position)
{
    TreeRoot *r = &store->roots[root];
    if (position < 0 || position >= r->total)
        return;
    int32_t parent = tree_parent(store, root, position);
    cut_records(store, r, position, 1 + tree_descendants(store, root, position));
    if (parent < 0)
        r->top_count--;
    else
        r->entries[parent].child_count--;
}

void tree_collapse(TreeStore *store, int32_t root, int32_t dir, int32_t *removed_out)
{
    TreeRoot *r = &store->roots[root];
    int32_t removed = 0;
    if (dir >= 0 && dir < r->total && r->entries[dir].child_count >= 0) {
        removed = tree_descendants(store, root, dir);
        cut_records(store, r, dir + 1, removed);
        r->entries[dir].child_count = CHILDREN_UNSCANNED;
    }
    if (removed_out)
        *removed_out = removed;
}

ErrorBlock *tree_stack_init(TreeStack *stack)
{
    stack->depth = 0;
    return mem_block_grow(&stack->levels, static_cast<long>(sizeof(int32_t)));
}

void tree_stack_free(TreeStack *stack)
{
    mem_block_free(&stack->levels);
    stack->depth = 0;
}

ErrorBlock *tree_stack_push(TreeStack *stack, int32_t value)
{
    ErrorBlock *e = mem_block_grow(&stack->levels, (stack->depth + 1) * static_cast<long>(sizeof(int32_t)));
    if (!e)
        stack->levels[stack->depth++] = value;
    return e;
}

int32_t tree_stack_pop(TreeStack *stack)
{
    return stack->depth > 0 ? stack->levels[--stack->depth] : -1;
}

int32_t *tree_stack_top(TreeStack *stack)
{
    return stack->depth > 0 ? &stack->levels[stack->depth - 1] : nullptr;
}
