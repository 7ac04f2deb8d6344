// The comparison's decision tables, row by row: the merge step over (order, the standings of
// child and item, kinds) and the standing of an entry, the time difference under the
// resolution, the file-pair outcome of a Synchronise run over (difference, lengths, overwrite,
// newer), and the line of a differing pair in a Compare run.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "engine/decide.h"
#include "toolkit/base/filing.h"
#include "toolkit/base/strings.h"

namespace {

const char *merge_name(MergeAction a)
{
    static const char *const names[] = {"skip item",          "pass child",       "leave",
                                        "extra on secondary",
                                        "extra on primary",   "files",            "clash",
                                        "directories"};
    return names[a];
}

}  // namespace

TEST(Decide, MergeTable)
{
    const MergeStanding PLAIN = STANDING_PLAIN, IGNORED = STANDING_IGNORED, LINK = STANDING_LINK,
                        UNUSABLE = STANDING_UNUSABLE;
    struct Case {
        MergeOrder order;
        MergeStanding child;
        MergeStanding item;
        MergeKinds kinds;
        MergeAction expected;
    } cases[] = {
        // A name on one side only: the kinds of the pair do not matter.
        {ORDER_CHILD_FIRST, PLAIN, PLAIN, KINDS_ANY, MERGE_EXTRA_SECONDARY},
        {ORDER_CHILD_FIRST, PLAIN, PLAIN, KINDS_FILES, MERGE_EXTRA_SECONDARY},
        {ORDER_CHILD_FIRST, PLAIN, PLAIN, KINDS_MIXED, MERGE_EXTRA_SECONDARY},
        // The child that comes first is acted on by its own standing: the item after it may
        // be the namesake of a later child, which an ignored or linked item protects then.
        {ORDER_CHILD_FIRST, PLAIN, IGNORED, KINDS_ANY, MERGE_EXTRA_SECONDARY},
        {ORDER_CHILD_FIRST, PLAIN, IGNORED, KINDS_DIRECTORIES, MERGE_EXTRA_SECONDARY},
        {ORDER_ITEM_FIRST, PLAIN, PLAIN, KINDS_ANY, MERGE_EXTRA_PRIMARY},
        {ORDER_ITEM_FIRST, PLAIN, PLAIN, KINDS_DIRECTORIES, MERGE_EXTRA_PRIMARY},
        {ORDER_ITEM_FIRST, LINK, PLAIN, KINDS_ANY, MERGE_EXTRA_PRIMARY},
        {ORDER_ITEM_FIRST, PLAIN, IGNORED, KINDS_ANY, MERGE_SKIP_ITEM},
        {ORDER_ITEM_FIRST, PLAIN, IGNORED, KINDS_MIXED, MERGE_SKIP_ITEM},
        // The same name on both sides.
        {ORDER_SAME, PLAIN, PLAIN, KINDS_FILES, MERGE_FILES},
        {ORDER_SAME, PLAIN, PLAIN, KINDS_DIRECTORIES, MERGE_DIRECTORIES},
        {ORDER_SAME, PLAIN, PLAIN, KINDS_MIXED, MERGE_CLASH},
        // An ignored item leaves its same-named child alone, whatever the kinds.
        {ORDER_SAME, PLAIN, IGNORED, KINDS_FILES, MERGE_LEAVE},
        {ORDER_SAME, PLAIN, IGNORED, KINDS_DIRECTORIES, MERGE_LEAVE},
        {ORDER_SAME, PLAIN, IGNORED, KINDS_MIXED, MERGE_LEAVE},
        // A link on the secondary alone is neither extra nor copied back; on the primary alone
        // it is not copied; beside a namesake of either kind it leaves the secondary alone.
        {ORDER_CHILD_FIRST, LINK, PLAIN, KINDS_ANY, MERGE_PASS_CHILD},
        {ORDER_CHILD_FIRST, LINK, IGNORED, KINDS_ANY, MERGE_PASS_CHILD},
        {ORDER_CHILD_FIRST, PLAIN, LINK, KINDS_ANY, MERGE_EXTRA_SECONDARY},
        {ORDER_ITEM_FIRST, PLAIN, LINK, KINDS_ANY, MERGE_SKIP_ITEM},
        {ORDER_ITEM_FIRST, LINK, LINK, KINDS_ANY, MERGE_SKIP_ITEM},
        {ORDER_SAME, LINK, PLAIN, KINDS_FILES, MERGE_LEAVE},
        {ORDER_SAME, LINK, PLAIN, KINDS_DIRECTORIES, MERGE_LEAVE},
        {ORDER_SAME, LINK, PLAIN, KINDS_MIXED, MERGE_LEAVE},
        {ORDER_SAME, PLAIN, LINK, KINDS_DIRECTORIES, MERGE_LEAVE},
        {ORDER_SAME, PLAIN, LINK, KINDS_MIXED, MERGE_LEAVE},
        {ORDER_SAME, LINK, LINK, KINDS_DIRECTORIES, MERGE_LEAVE},
        // A name that cannot be used exactly is left alone on its side, and so is its
        // namesake on the other, whatever either is.
        {ORDER_CHILD_FIRST, UNUSABLE, PLAIN, KINDS_ANY, MERGE_PASS_CHILD},
        {ORDER_CHILD_FIRST, UNUSABLE, UNUSABLE, KINDS_ANY, MERGE_PASS_CHILD},
        {ORDER_CHILD_FIRST, PLAIN, UNUSABLE, KINDS_ANY, MERGE_EXTRA_SECONDARY},
        {ORDER_ITEM_FIRST, PLAIN, UNUSABLE, KINDS_ANY, MERGE_SKIP_ITEM},
        {ORDER_ITEM_FIRST, UNUSABLE, UNUSABLE, KINDS_ANY, MERGE_SKIP_ITEM},
        {ORDER_ITEM_FIRST, UNUSABLE, PLAIN, KINDS_ANY, MERGE_EXTRA_PRIMARY},
        {ORDER_SAME, UNUSABLE, PLAIN, KINDS_FILES, MERGE_LEAVE},
        {ORDER_SAME, UNUSABLE, PLAIN, KINDS_MIXED, MERGE_LEAVE},
        {ORDER_SAME, PLAIN, UNUSABLE, KINDS_FILES, MERGE_LEAVE},
        {ORDER_SAME, PLAIN, UNUSABLE, KINDS_DIRECTORIES, MERGE_LEAVE},
        {ORDER_SAME, UNUSABLE, UNUSABLE, KINDS_FILES, MERGE_LEAVE},
        {ORDER_SAME, UNUSABLE, LINK, KINDS_DIRECTORIES, MERGE_LEAVE},
    };
    for (const Case &c : cases) {
        MergeAction got = decide_merge(c.order, c.child, c.item, c.kinds);
        EXPECT_EQ(got, c.expected) << "order " << c.order << " child " << c.child << " item " << c.item
                                   << " kinds " << c.kinds << ": " << merge_name(got);
    }
}

TEST(Decide, StandingOfAnEntry)
{
    // An unusable name wins over everything; the reparse bit over a rule.
    struct Case {
        uint32_t attributes;
        bool ignored;
        bool unusable;
        MergeStanding expected;
    } cases[] = {
        {0x20, false, false, STANDING_PLAIN},   {0x10, false, false, STANDING_PLAIN},
        {0x410, false, false, STANDING_LINK},   {0x420, false, false, STANDING_LINK},
        {FS_ATTRIBUTE_LINK, true, false, STANDING_LINK},
        {0x20, true, false, STANDING_IGNORED},  {0x3F, false, false, STANDING_PLAIN},
        {0x20, false, true, STANDING_UNUSABLE},
        {FS_ATTRIBUTE_LINK, true, true, STANDING_UNUSABLE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide_merge_standing(c.attributes, c.ignored, c.unusable), c.expected)
            << std::hex << c.attributes << " ignored " << c.ignored << " unusable " << c.unusable;
}

TEST(Decide, OrderAndKindsOfAPair)
{
    // Names are ordered by their keys, the upper-case forms the system gives, so "_" sorts
    // after the letters and a difference of case alone is the same name.
    struct Case {
        const char *child;
        const char *item;
        MergeOrder expected;
    } cases[] = {
        {"a", "b", ORDER_CHILD_FIRST},   {"B", "a", ORDER_ITEM_FIRST},
        {"Readme.TXT", "readme.txt", ORDER_SAME}, {"_x", "z", ORDER_ITEM_FIRST},
        {"ab", "abc", ORDER_CHILD_FIRST},
#ifdef _WIN32
        // The Windows test programs run in code page 1252.
        {"\xC9t\xE9", "\xE9T\xC9", ORDER_SAME}, {"stra\xDF" "e", "STRASSE", ORDER_ITEM_FIRST},
#else
        {"Été", "éTÉ", ORDER_SAME}, {"straße", "STRASSE", ORDER_ITEM_FIRST},
        {"e\u0301", "\u00e9", ORDER_CHILD_FIRST}, {"привет", "ПРИВЕТ", ORDER_SAME},
#endif
    };
    auto key = [](const char *name) {
        char text[FS_LEAF_SIZE * 2];
        EXPECT_EQ(filing_system()->name_key(name, text, sizeof text), nullptr) << name;
        return std::string(text);
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide_merge_order(key(c.child).compare(key(c.item))), c.expected) << c.child << " / " << c.item;

    EXPECT_EQ(decide_merge_kinds(false, false), KINDS_FILES);
    EXPECT_EQ(decide_merge_kinds(true, true), KINDS_DIRECTORIES);
    EXPECT_EQ(decide_merge_kinds(true, false), KINDS_MIXED);
    EXPECT_EQ(decide_merge_kinds(false, true), KINDS_MIXED);
}

TEST(Decide, TimeDifferenceUnderTheResolution)
{
    // Times are file times (100 ns units), the resolution centiseconds.
    const int64_t CS = FS_FILE_TIME_PER_CENTISECOND;
    struct Case {
        int64_t secondary;
        int64_t primary;
        int32_t resolution;
        int64_t expected;
    } cases[] = {
        {500, 500, 0, 0},       {501, 500, 0, 1},        {499, 500, 0, -1},
        {500 * CS + 9 * CS + CS - 1, 500 * CS, 10, 0},   {491 * CS - CS + 1, 500 * CS, 10, 0},  // strictly inside
        {510 * CS, 500 * CS, 10, 10 * CS}, {490 * CS, 500 * CS, 10, -10 * CS},                  // on the edge counts
        {503, 500, -5, 3},      {497, 500, -5, -3},      // 0 or below: exact times
        {1, 0, INT32_MIN, 1},   {0, 1, INT32_MAX, 0},
        {0, INT32_MAX * CS - 1, INT32_MAX, 0},           // the resolution widened before it is scaled
        // Times far apart do not wrap.
        {INT64_MAX / 2, 0, 200, INT64_MAX / 2}, {0, INT64_MAX / 2, 200, -(INT64_MAX / 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide_time_difference(c.secondary, c.primary, c.resolution), c.expected)
            << c.secondary << " - " << c.primary << " at " << c.resolution;
}

TEST(Decide, FilePairOfEntriesComparesWholeTimesAndSizes)
{
    // Entries as the scanner fills them, through the same steps as the walk: times past the
    // 40 bits of a centisecond stamp (mid-2248), a change inside one centisecond and sizes
    // past 32 bits.
    const int64_t Y2020 = 132223104000000000LL;  // 2020-01-01 00:00 UTC as a file time
    const int64_t Y2300 = 220582656000000000LL;  // 2300-01-01
    const int64_t MS = 10000;
    const uint64_t BIG = (uint64_t{1} << 32) + 5;
    struct Case {
        int64_t primary_time;
        int64_t secondary_time;
        uint64_t primary_length;
        uint64_t secondary_length;
        int32_t resolution;
        bool newer;
        FileAction expected;
    } cases[] = {
        {Y2300, Y2020, 5, 5, 200, true, FILE_REPLACE},      // the primary is newer
        {Y2300, Y2020, 5, 5, 200, false, FILE_REPLACE},
        {Y2020, Y2300, 5, 5, 200, true, FILE_COPY_BACK},    // the secondary is newer
        {Y2020, Y2300, 5, 5, 200, false, FILE_NOTHING},
        {Y2020 + 4 * MS, Y2020, 5, 5, 0, false, FILE_REPLACE},  // 4 ms later, same centisecond
        {Y2020, Y2020 + 4 * MS, 5, 5, 0, true, FILE_COPY_BACK},
        {Y2020 + 4 * MS, Y2020, 5, 5, 1, true, FILE_NOTHING},   // closer than 1 cs: equal
        {Y2020 + 10 * MS, Y2020, 5, 5, 1, false, FILE_REPLACE}, // 1 cs apart: not closer
        {Y2020, Y2020, 5, BIG, 0, false, FILE_REPLACE},
        {Y2020, Y2020, BIG, 5, 200, true, FILE_REPLACE},
        {Y2020, Y2020, BIG, BIG, 0, false, FILE_NOTHING},
    };
    for (const Case &c : cases) {
        TreeEntry primary = {};
        TreeEntry secondary = {};
        primary.written = c.primary_time;
        primary.length = c.primary_length;
        secondary.written = c.secondary_time;
        secondary.length = c.secondary_length;
        int64_t difference = decide_time_difference(decide_entry_time(&secondary), decide_entry_time(&primary), c.resolution);
        EXPECT_EQ(decide_file_pair(difference, secondary.length == primary.length, false, c.newer), c.expected)
            << c.primary_time << " / " << c.secondary_time << ", " << c.primary_length << " / "
            << c.secondary_length << " at " << c.resolution << " newer " << c.newer;
    }
}

TEST(Decide, FilePairTable)
{
    // Every combination; the difference is already reduced by the resolution.
    struct Case {
        int64_t difference;
        bool lengths_equal;
        bool overwrite;
        bool newer;
        FileAction expected;
    } cases[] = {
        // Primary newer: always replaced.
        {-1, true, false, false, FILE_REPLACE},   {-1, false, false, false, FILE_REPLACE},
        {-1, true, true, false, FILE_REPLACE},    {-1, true, false, true, FILE_REPLACE},
        {-1, false, true, true, FILE_REPLACE},    {-0x100000000LL, true, false, false, FILE_REPLACE},
        // Same time: the lengths decide.
        {0, false, false, false, FILE_REPLACE},   {0, false, true, true, FILE_REPLACE},
        {0, true, false, false, FILE_NOTHING},    {0, true, true, false, FILE_NOTHING},
        {0, true, false, true, FILE_NOTHING},     {0, true, true, true, FILE_NOTHING},
        // Secondary newer: overwrite before newer.
        {1, true, true, false, FILE_REPLACE},     {1, false, true, false, FILE_REPLACE},
        {1, true, true, true, FILE_REPLACE},      {1, false, true, true, FILE_REPLACE},
        {1, true, false, true, FILE_COPY_BACK},   {1, false, false, true, FILE_COPY_BACK},
        {1, true, false, false, FILE_NOTHING},    {1, false, false, false, FILE_NOTHING},
        {0x100000000LL, true, false, true, FILE_COPY_BACK},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decide_file_pair(c.difference, c.lengths_equal, c.overwrite, c.newer), c.expected)
            << "d " << c.difference << " equal " << c.lengths_equal << " overwrite " << c.overwrite
            << " newer " << c.newer;
}

TEST(Decide, FilePairFromTimesAndResolution)
{
    // Times within the resolution with equal lengths are left alone; with different
    // lengths the primary is copied over.
    const int32_t r = 200;
    const int64_t CS = FS_FILE_TIME_PER_CENTISECOND;
    EXPECT_EQ(decide_file_pair(decide_time_difference(1150 * CS, 1000 * CS, r), true, false, true), FILE_NOTHING);
    EXPECT_EQ(decide_file_pair(decide_time_difference(1150 * CS, 1000 * CS, r), false, false, true), FILE_REPLACE);
    EXPECT_EQ(decide_file_pair(decide_time_difference(1200 * CS, 1000 * CS, r), true, false, true), FILE_COPY_BACK);
    EXPECT_EQ(decide_file_pair(decide_time_difference(800 * CS, 1000 * CS, r), true, false, true), FILE_REPLACE);
}

TEST(Decide, ReportLineFollowsTheSignOfTheDifference)
{
    EXPECT_EQ(decide_report_line(1), REPORT_PRIMARY_OLDER);
    EXPECT_EQ(decide_report_line(0xFFFFFFFFFFLL), REPORT_PRIMARY_OLDER);
    EXPECT_EQ(decide_report_line(-1), REPORT_PRIMARY_NEWER);
    EXPECT_EQ(decide_report_line(0), REPORT_TIMES_SAME);
    EXPECT_EQ(decide_report_line(decide_time_difference(1100 * FS_FILE_TIME_PER_CENTISECOND,
                                              1000 * FS_FILE_TIME_PER_CENTISECOND, 101)),
              REPORT_TIMES_SAME);
}
