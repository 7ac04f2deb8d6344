// The comparison of one pair of roots: the walk over the secondary tree, the merge of each
// directory with its primary counterpart, and the byte comparison of file pairs in a Compare
// run. It reads the run record of the current pair and changes the file system only through
// the actions.
#ifndef TF_ENGINE_COMPARE_H
#define TF_ENGINE_COMPARE_H

#include <cstdint>

#include "engine/tree.h"
#include "toolkit/base/error.h"

struct Run;

// Compares the whole pair whose secondary tree is root, its top level already scanned
// (scan_root). Each directory is compared before it is entered and collapsed once it has
// been left, so the tree holds only the top level and the children of the directories on
// the current path.
[[nodiscard]] ErrorBlock *compare_walk_tree(Run *run, int32_t root);

// Compares directory dir of the secondary tree (-1: the top level) with its primary
// counterpart, scanning it first when it is unscanned. In a Synchronise run the copies to
// the secondary follow in a second pass over the children. Links on either side are left
// alone with their namesakes; leftovers of interrupted copies are deleted where they lie
// (passed over in a Compare run). Both are logged by their full paths. known is dir's
// relative path when the caller holds it (see tree_rel_path).
[[nodiscard]] ErrorBlock *compare_directory(Run *run, int32_t root, int32_t dir, const char *known = nullptr);

// The content comparison of a secondary file, named by its relative path, with the primary
// item of the same name at primary_path, in a Compare run: writes at most one report line. A
// pair of different lengths differs without being read; a file that cannot be read gives no
// line. The result is null, or the cancel that the note hook gave between two chunks.
[[nodiscard]] ErrorBlock *compare_contents(Run *run, const char *relative, const char *primary_path,
                             const TreeEntry *secondary, const TreeEntry *item);

#endif
