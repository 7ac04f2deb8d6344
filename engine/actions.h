// The synchronisation actions, the only engine code that changes what is in the trees (the run
// driver besides creates a missing secondary root and writes the log and the report): copying
// one object of the secondary tree from the primary or back to it, and taking one off the
// secondary. Whatever an action would overwrite or delete goes first to the same relative
// path under the pair's scrap directory when one is set. The actions work on the run record they are given.
#ifndef TF_ENGINE_ACTIONS_H
#define TF_ENGINE_ACTIONS_H

#include <cstdint>

#include "toolkit/base/error.h"

struct Run;

// entry is the index of a record of the tree root; replace moves the object now at the
// destination to scrap once the new copy is complete under its partial name, and then puts
// the copy in its place.
[[nodiscard]] ErrorBlock *actions_copy_to_secondary(Run *run, int32_t root, int32_t entry, bool replace);
[[nodiscard]] ErrorBlock *actions_copy_to_primary(Run *run, int32_t root, int32_t entry, bool replace);
[[nodiscard]] ErrorBlock *actions_remove_secondary(Run *run, int32_t root, int32_t entry);
// Notes an object left alone because its name cannot be used exactly or it is not a file or
// directory (flags holds its ENTRY_UNUSABLE marks): it makes the pair's mirror incomplete
// (run->left_alone) and gets a line with the reason, "leave:%s (%s)" by its full path in
// the log and, when relative is given, "Left alone - %s (%s)" by its relative path in a
// Compare run's report.
void actions_leave(Run *run, const char *path, const char *relative, uint32_t flags);
// Takes away the partial copies that the record (partials.h) holds inside the current pair's
// roots, left by a run interrupted in the middle of a copy, each with a "remove:" line and
// its record; a complete copy of a replaced file whose old object went to scrap is renamed
// into its place instead, with a "move:" line, when nothing is there. Links are left alone
// with an "ignore:" line. Partial copies in other trees stay recorded.
[[nodiscard]] ErrorBlock *actions_clear_partials(Run *run);

// Copies or moves one file or directory tree, creating the directories above destination.
// A move is a rename where the system allows one, else a copy that deletes as it goes. The
// run's log file is never the source of either; a missing source is no error. Links are
// passed over with an "ignore:" line, at the top and at every level below: a directory of a
// move that still holds one stays where it was. A move goes into the scrap directory: a link
// there, or an object of the other kind, on the way to destination, at it or at any level
// below it, ends the move with an error naming that object before anything is made there
// (the scrap holds what earlier runs put aside, and the system would act through a link).
[[nodiscard]] ErrorBlock *actions_transfer_object(Run *run, const char *source, const char *destination, bool move);
// The copy of actions_transfer_object: files replace files of the same name (filetree_copy: never left
// part-written), directories are merged. A directory copied where nothing is, is filled
// under its partial name (recorded) and renamed into place once complete.
[[nodiscard]] ErrorBlock *actions_copy_tree(Run *run, const char *source, const char *destination, bool move);

#endif
