// The comparison's decisions as data: what one step of a directory merge does with the
// current secondary child and primary item, what a Synchronise run does with a file pair, and
// which line a Compare run writes for a differing pair. Pure code: no file system.
#ifndef TF_ENGINE_DECIDE_H
#define TF_ENGINE_DECIDE_H

#include <cstdint>

#include "engine/tree.h"
#include "toolkit/base/fs_paths.h"

// Which name comes first in a merge step; a list that is used up counts as the child first.
enum MergeOrder {
    ORDER_CHILD_FIRST,  // the name is only on the secondary
    ORDER_ITEM_FIRST,   // the name is only on the primary
    ORDER_SAME,
};

// What one side of a merge step is, apart from its name and kind.
enum MergeStanding {
    STANDING_ANY,      // table rows only: the row holds whatever the standing
    STANDING_PLAIN,
    STANDING_IGNORED,  // a primary item whose full path matches an ignore rule
    STANDING_LINK,     // carries FS_ATTRIBUTE_LINK (fs_link_attribute): its contents live
                       // elsewhere, so it is never entered, copied, moved or removed
    STANDING_UNUSABLE, // a name the program cannot use exactly (ENTRY_UNUSABLE)
};

// The kinds of a same-named pair.
enum MergeKinds {
    KINDS_ANY,          // table rows only: the row holds whatever the kinds
    KINDS_FILES,
    KINDS_DIRECTORIES,
    KINDS_MIXED,        // one file and one directory
};

enum MergeAction {
    MERGE_SKIP_ITEM,        // consume the item, keep the child
    MERGE_PASS_CHILD,       // mark the child ENTRY_IGNORED and move past it, keep the item
    MERGE_LEAVE,            // consume the item, mark the child ENTRY_IGNORED, move on
    MERGE_EXTRA_SECONDARY,  // the child is only on the secondary
    MERGE_EXTRA_PRIMARY,    // the item is only on the primary: insert it as a new child
    MERGE_FILES,            // both files: compare or decide the pair, consume the item
    MERGE_CLASH,            // a file and a directory: the child takes the item's data
    MERGE_DIRECTORIES,      // both directories: consume the item, the walk enters it later
};

// A name that cannot be used exactly says nothing reliable about the object, so it comes
// first; then a link is a link, before a rule. ignored is false for a secondary child: only
// primary paths are tested against the rules.
MergeStanding decide_merge_standing(uint32_t attributes, bool ignored, bool unusable);
MergeOrder decide_merge_order(int name_comparison);
MergeKinds decide_merge_kinds(bool child_is_directory, bool item_is_directory);
MergeAction decide_merge(MergeOrder order, MergeStanding child, MergeStanding item, MergeKinds kinds);

// The time of an entry: its file time, 100 ns units since 1601.
int64_t decide_entry_time(const TreeEntry *entry);
// The difference of a pair of entry times (secondary minus primary), taken as 0 when it lies
// strictly within the resolution, in centiseconds; a resolution of 0 or below asks for
// exactly equal times, as the file system holds them.
int64_t decide_time_difference(int64_t secondary_time, int64_t primary_time, int32_t resolution);

// What a Synchronise run does with a same-named file pair.
enum FileAction {
    FILE_NOTHING,
    FILE_REPLACE,    // mark the child to be copied from the primary, old secondary to scrap
    FILE_COPY_BACK,  // copy the secondary file over the primary at once
};

// difference is the result of decide_time_difference.
FileAction decide_file_pair(int64_t difference, bool lengths_equal, bool overwrite, bool newer);

// The line of a Compare run for a pair whose contents differ, by the sign of the difference.
enum ReportLine {
    REPORT_PRIMARY_OLDER,  // secondary newer
    REPORT_PRIMARY_NEWER,
    REPORT_TIMES_SAME,     // carries the two lengths instead of the times
};

ReportLine decide_report_line(int64_t difference);

#endif
