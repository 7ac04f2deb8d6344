// The comparison's decision tables. The merge table is searched top down and the first row
// that fits decides; the file-pair table reads the same way, so each can be checked against
// its rows one by one.
#include "engine/decide.h"

namespace {

struct MergeRow {
    MergeOrder order;
    MergeStanding child;
    MergeStanding item;
    MergeKinds kinds;
    MergeAction action;
};

// Unusable names, links and ignored items come before everything else: none is ever acted
// on, and each protects a same-named entry on the other side. The side whose name comes first
// is the one acted on, by its own standing alone: an item that comes after the child may
// still be the namesake of a later child, which it must protect then.
const MergeRow MERGE_TABLE[] = {
    {ORDER_CHILD_FIRST, STANDING_UNUSABLE, STANDING_ANY,    KINDS_ANY,         MERGE_PASS_CHILD},
    {ORDER_CHILD_FIRST, STANDING_LINK,    STANDING_ANY,     KINDS_ANY,         MERGE_PASS_CHILD},
    {ORDER_CHILD_FIRST, STANDING_PLAIN,   STANDING_ANY,     KINDS_ANY,         MERGE_EXTRA_SECONDARY},
    {ORDER_ITEM_FIRST,  STANDING_ANY,     STANDING_UNUSABLE, KINDS_ANY,        MERGE_SKIP_ITEM},
    {ORDER_ITEM_FIRST,  STANDING_ANY,     STANDING_IGNORED, KINDS_ANY,         MERGE_SKIP_ITEM},
    {ORDER_ITEM_FIRST,  STANDING_ANY,     STANDING_LINK,    KINDS_ANY,         MERGE_SKIP_ITEM},
    {ORDER_ITEM_FIRST,  STANDING_ANY,     STANDING_PLAIN,   KINDS_ANY,         MERGE_EXTRA_PRIMARY},
    {ORDER_SAME,        STANDING_UNUSABLE, STANDING_ANY,    KINDS_ANY,         MERGE_LEAVE},
    {ORDER_SAME,        STANDING_ANY,     STANDING_UNUSABLE, KINDS_ANY,        MERGE_LEAVE},
    {ORDER_SAME,        STANDING_ANY,     STANDING_IGNORED, KINDS_ANY,         MERGE_LEAVE},
    {ORDER_SAME,        STANDING_LINK,    STANDING_ANY,     KINDS_ANY,         MERGE_LEAVE},
    {ORDER_SAME,        STANDING_ANY,     STANDING_LINK,    KINDS_ANY,         MERGE_LEAVE},
    {ORDER_SAME,        STANDING_PLAIN,   STANDING_PLAIN,   KINDS_FILES,       MERGE_FILES},
    {ORDER_SAME,        STANDING_PLAIN,   STANDING_PLAIN,   KINDS_MIXED,       MERGE_CLASH},
    {ORDER_SAME,        STANDING_PLAIN,   STANDING_PLAIN,   KINDS_DIRECTORIES, MERGE_DIRECTORIES},
};

bool fits(MergeStanding row, MergeStanding value)
{
    return row == STANDING_ANY || row == value;
}

enum Sign { NEGATIVE, ZERO, POSITIVE };

Sign sign_of(int64_t value)
{
    return value < 0 ? NEGATIVE : value > 0 ? POSITIVE : ZERO;
}

enum Switch { OFF, ON, EITHER };

bool fits(Switch row, bool value)
{
    return row == EITHER || (row == ON) == value;
}

struct FileRow {
    Sign difference;
    Switch lengths_equal;
    Switch overwrite;
    Switch newer;
    FileAction action;
};

// Overwrite comes before newer: with both on, a newer secondary file is replaced.
const FileRow FILE_TABLE[] = {
    {NEGATIVE, EITHER, EITHER, EITHER, FILE_REPLACE},
    {ZERO,     OFF,    EITHER, EITHER, FILE_REPLACE},
    {ZERO,     ON,     EITHER, EITHER, FILE_NOTHING},
    {POSITIVE, EITHER, ON,     EITHER, FILE_REPLACE},
    {POSITIVE, EITHER, OFF,    ON,     FILE_COPY_BACK},
    {POSITIVE, EITHER, OFF,    OFF,    FILE_NOTHING},
};

}  // namespace

MergeOrder decide_merge_order(int name_comparison)
{
    return name_comparison < 0 ? ORDER_CHILD_FIRST : name_comparison > 0 ? ORDER_ITEM_FIRST : ORDER_SAME;
}

MergeKinds decide_merge_kinds(bool child_is_directory, bool item_is_directory)
{
    if (child_is_directory != item_is_directory)
        return KINDS_MIXED;
    return child_is_directory ? KINDS_DIRECTORIES : KINDS_FILES;
}

MergeStanding decide_merge_standing(uint32_t attributes, bool ignored, bool unusable)
{
    if (unusable)
        return STANDING_UNUSABLE;
    if (fs_link_attribute(attributes))
        return STANDING_LINK;
    if (ignored)
        return STANDING_IGNORED;
    return STANDING_PLAIN;
}

MergeAction decide_merge(MergeOrder order, MergeStanding child, MergeStanding item, MergeKinds kinds)
{
    for (const MergeRow &row : MERGE_TABLE) {
        if (row.order == order && fits(row.child, child) && fits(row.item, item) &&
            (row.kinds == KINDS_ANY || row.kinds == kinds))
            return row.action;
    }
    // Only a question with STANDING_ANY or KINDS_ANY for a plain same-named pair reaches
    // here; it has no row.
    return MERGE_SKIP_ITEM;
}

int64_t decide_entry_time(const TreeEntry *entry)
{
    return entry->written;
}

int64_t decide_time_difference(int64_t secondary_time, int64_t primary_time, int32_t resolution)
{
    int64_t difference = secondary_time - primary_time;
    // Widened first: -INT32_MIN does not fit 32 bits, nor a resolution in file-time units.
    int64_t r = int64_t{resolution} * FS_FILE_TIME_PER_CENTISECOND;
    if (difference > -r && difference < r)
        return 0;
    return difference;
}

FileAction decide_file_pair(int64_t difference, bool lengths_equal, bool overwrite, bool newer)
{
    Sign sign = sign_of(difference);
    for (const FileRow &row : FILE_TABLE) {
        if (row.difference == sign && fits(row.lengths_equal, lengths_equal) &&
            fits(row.overwrite, overwrite) && fits(row.newer, newer))
            return row.action;
    }
    return FILE_NOTHING;
}

ReportLine decide_report_line(int64_t difference)
{
    return difference > 0 ? REPORT_PRIMARY_OLDER : difference < 0 ? REPORT_PRIMARY_NEWER : REPORT_TIMES_SAME;
}
