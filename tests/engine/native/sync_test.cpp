// Whole runs of the engine on real directories through the POSIX filing: what a Synchronise
// run leaves in the three trees and writes to its log, and what a Compare run reports, for
// the merges that decide them and for the names and objects the program leaves alone (a Linux
// file system holds names Windows refuses, names that differ only in case, and FIFOs).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/errors.h"
#include "toolkit/base/filing.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "posix_fixture.h"
#include "toolkit/base/timefmt.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;

// 2020 and 2021 as file times: a primary file that differs from its secondary namesake is
// newer, every other file of the trees is as old as the rest.
const uint64_t OLD_TIME = 132223104000000000ULL;
const uint64_t NEW_TIME = 132539328000000000ULL;

struct Case {
    const char *name;
    RunOptions options;
    bool with_scrap;
    Listing primary;
    Listing secondary;
    std::vector<std::string> fifos;  // made in the secondary, relative paths
    int32_t result;                  // the run's error number, -1 for none
    Listing primary_after;
    Listing secondary_after;
    Listing scrap_after;
    // The log's action lines, or the report's lines after the roots for a Compare run; {P},
    // {S} and {X} stand for the roots.
    std::vector<std::string> lines;
    std::vector<std::string> read_only;  // secondary files made read-only
};

const Listing PLAIN = {{"k.txt", "k"}};

const Case cases[] = {
    {"ReplacedFileGoesToScrapBeforeTheCopy", 0, true,
     {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "old"}, {"k.txt", "k"}}, {}, -1,
     {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "old"}},
     {"move:{S}\\a.txt to {X}\\a.txt", "copy:{P}\\a.txt to {S}\\a.txt"}},
    {"ExtraFileWithoutScrapIsRemoved", 0, false,
     PLAIN, {{"extra.txt", "e"}, {"k.txt", "k"}}, {}, -1,
     PLAIN, PLAIN, {},
     {"remove:{S}\\extra.txt"}},
    {"DirectoryOnlyOnPrimaryIsCopiedWhole", 0, true,
     {{"d", DIR_MARK}, {"d\\f.txt", "f"}, {"k.txt", "k"}}, PLAIN, {}, -1,
     {{"d", DIR_MARK}, {"d\\f.txt", "f"}, {"k.txt", "k"}},
     {{"d", DIR_MARK}, {"d\\f.txt", "f"}, {"k.txt", "k"}}, {},
     {"copy:{P}\\d to {S}\\d"}},
    {"ExtraOnSecondaryCopiedBackWithExtra", RUN_EXTRA, true,
     PLAIN, {{"k.txt", "k"}, {"x.txt", "x"}}, {}, -1,
     {{"k.txt", "k"}, {"x.txt", "x"}}, {{"k.txt", "k"}, {"x.txt", "x"}}, {},
     {"copy:{S}\\x.txt to {P}\\x.txt"}},
    {"FileAgainstDirectoryTakesThePrimarysKind", 0, true,
     {{"c", "file"}, {"k.txt", "k"}}, {{"c", DIR_MARK}, {"c\\in.txt", "in"}, {"k.txt", "k"}}, {},
     -1, {{"c", "file"}, {"k.txt", "k"}}, {{"c", "file"}, {"k.txt", "k"}},
     {{"c", DIR_MARK}, {"c\\in.txt", "in"}},
     {"move:{S}\\c to {X}\\c", "copy:{P}\\c to {S}\\c"}},
    {"ReadOnlyFilesAreReplacedAndRemoved", 0, false,
     {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "old"}, {"gone.txt", "g"}, {"k.txt", "k"}},
     {}, -1, {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "new"}, {"k.txt", "k"}}, {},
     {"remove:{S}\\gone.txt", "copy:{P}\\a.txt to {S}\\a.txt"}, {"a.txt", "gone.txt"}},
    {"ReadOnlyFilesGoToScrap", 0, true,
     {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "old"}, {"gone.txt", "g"}, {"k.txt", "k"}},
     {}, -1, {{"a.txt", "new"}, {"k.txt", "k"}}, {{"a.txt", "new"}, {"k.txt", "k"}},
     {{"a.txt", "old"}, {"gone.txt", "g"}},
     {"move:{S}\\gone.txt to {X}\\gone.txt", "move:{S}\\a.txt to {X}\\a.txt",
      "copy:{P}\\a.txt to {S}\\a.txt"},
     {"a.txt", "gone.txt"}},
    {"NamesWindowsRefusesAreLeftAlone", 0, true,
     {{"k.txt", "k"}, {"p:q", "p"}}, {{"k.txt", "k"}, {"tail.", "t"}}, {}, ERR_MIRROR_INCOMPLETE,
     {{"k.txt", "k"}, {"p:q", "p"}}, {{"k.txt", "k"}, {"tail.", "t"}}, {},
     {"leave:{P}\\p:q (Windows does not allow the name)",
      "leave:{S}\\tail. (Windows does not allow the name)"}},
    {"NamesDifferingOnlyInCaseAreLeftAlone", 0, true,
     PLAIN, {{"A.txt", "upper"}, {"a.txt", "lower"}, {"k.txt", "k"}}, {}, ERR_MIRROR_INCOMPLETE,
     PLAIN, {{"A.txt", "upper"}, {"a.txt", "lower"}, {"k.txt", "k"}}, {},
     {"leave:{S}\\A.txt (another name in its directory differs from it only in case)",
      "leave:{S}\\a.txt (another name in its directory differs from it only in case)"}},
    {"FifoIsLeftAlone", 0, true,
     PLAIN, PLAIN, {"fifo"}, ERR_MIRROR_INCOMPLETE,
     PLAIN, {{"fifo", fixture::SPECIAL_MARK}, {"k.txt", "k"}}, {},
     {"leave:{S}\\fifo (it is not a file or directory)"}},
    {"DirectoryHoldingAFifoStaysWhenRemoved", 0, false,
     PLAIN, {{"k.txt", "k"}, {"pipes", DIR_MARK}}, {"pipes\\fifo"}, ERR_MIRROR_INCOMPLETE,
     PLAIN, {{"k.txt", "k"}, {"pipes", DIR_MARK}, {"pipes\\fifo", fixture::SPECIAL_MARK}}, {},
     {"remove:{S}\\pipes", "leave:{S}\\pipes\\fifo (it is not a file or directory)"}},
    {"DirectoryHoldingAFifoGoesToScrapWhole", 0, true,
     PLAIN, {{"k.txt", "k"}, {"pipes", DIR_MARK}}, {"pipes\\fifo"}, -1,
     PLAIN, PLAIN, {{"pipes", DIR_MARK}, {"pipes\\fifo", fixture::SPECIAL_MARK}},
     {"move:{S}\\pipes to {X}\\pipes"}},
    {"CompareReportsAndChangesNothing", RUN_COMPARE, true,
     {{"a.txt", "new"}, {"k.txt", "k"}, {"only-p.txt", "p"}},
     {{"a.txt", "old"}, {"k.txt", "k"}, {"only-s.txt", "s"}, {"x:y", "x"}}, {}, -1,
     {{"a.txt", "new"}, {"k.txt", "k"}, {"only-p.txt", "p"}},
     {{"a.txt", "old"}, {"k.txt", "k"}, {"only-s.txt", "s"}, {"x:y", "x"}}, {},
     {"Primary newer contents differ - a.txt    [2021-01-01 00:00:00] [2020-01-01 00:00:00]",
      "Extra on primary - only-p.txt", "Extra on secondary - only-s.txt",
      "Left alone - x:y (Windows does not allow the name)"}},
};

class SyncRun : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        base_ = fixture::unique_path("tf_sync_");
        ASSERT_TRUE(fixture::make_directory(base_));
        ASSERT_EQ(rules_init(), nullptr);
        time_set_formats(nullptr, nullptr);
        time_set_zone(0);
        // The application's rows, so that the texts of the engine's own errors are known.
        static ErrorTableLink link;
        static bool registered = (error_table_register(app_error_table(), &link), true);
        (void)registered;  // once per process
    }
    void TearDown() override
    {
        fixture::remove_tree(base_);
        fixture::remove_tree(report_);
        time_set_zone(TIME_ZONE_SYSTEM);
    }

    std::string root(const char *name) const
    {
        return base_ + "\\" + name;
    }

    // The lines of the log after its header, or of the report after its head and roots, with
    // the roots written as {P}, {S} and {X} and the blocks' empty lines left out.
    std::vector<std::string> lines(const std::string &file, size_t head) const
    {
        std::vector<std::string> all = fixture::lines_of(fixture::read_file(file, ""));
        std::vector<std::string> out;
        for (size_t i = head; i < all.size(); i++) {
            std::string line = all[i];
            for (const char *name : {"P", "S", "SC"}) {
                std::string at = root(name);
                std::string mark = name[1] ? "{X}" : std::string("{") + name + "}";
                for (size_t p = line.find(at + "\\"); p != std::string::npos; p = line.find(at + "\\"))
                    line.replace(p, at.size(), mark);
            }
            if (!line.empty())
                out.push_back(line);
        }
        return out;
    }

    std::string base_;
    std::string report_;
};

TEST_P(SyncRun, LeavesTheTreesAndLinesOfItsCase)
{
    const Case &c = GetParam();
    fixture::make_tree(root("P"), c.primary, OLD_TIME);
    fixture::make_tree(root("S"), c.secondary, OLD_TIME);
    for (const auto &item : c.primary) {
        auto there = c.secondary.find(item.first);
        if (item.second != DIR_MARK && there != c.secondary.end() && there->second != item.second)
            ASSERT_TRUE(fixture::set_file_time(root("P") + "\\" + item.first, NEW_TIME));
    }
    for (const std::string &file : c.read_only)
        ASSERT_EQ(chmod(fixture::native_path(root("S") + "\\" + file).c_str(), 0444), 0);
    for (const std::string &fifo : c.fifos)
        ASSERT_EQ(mkfifo(fixture::native_path(root("S") + "\\" + fifo).c_str(), 0666), 0);
    std::string log = root("log.txt");
    ::Run run;
    run_init(&run, filing_system(), c.options, 0);
    ErrorBlock *e = run_lists(&run, root("P").c_str(), root("S").c_str(),
                              c.with_scrap ? root("SC").c_str() : "",
                              c.options & RUN_COMPARE ? nullptr : log.c_str());
    run_free(&run);
    EXPECT_EQ(e ? e->number : -1, c.result) << (e ? e->text : "");
    EXPECT_EQ(fixture::tree_listing(root("P")), c.primary_after);
    EXPECT_EQ(fixture::tree_listing(root("S")), c.secondary_after);
    EXPECT_EQ(fixture::tree_listing(root("SC")), c.scrap_after);
    if (c.options & RUN_COMPARE) {
        report_ = std::string(run.report_path);
        // "Compare at", the two roots, then the lines.
        EXPECT_EQ(lines(report_, 3), c.lines);
    } else {
        // "Twinfolds at", the three roots or two, then the action lines; an incomplete
        // mirror says so in the block's last line.
        std::vector<std::string> expected = c.lines;
        if (c.result == ERR_MIRROR_INCOMPLETE && e)
            expected.push_back("error:" + std::string(e->text));
        EXPECT_EQ(lines(log, c.with_scrap ? 4 : 3), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncRun, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
