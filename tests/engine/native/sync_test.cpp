// Whole runs of the engine on real directories through the POSIX filing: what a Synchronise
// run leaves in the three trees and writes to its log, and what a Compare run reports, for
// the merges that decide them and for the names and objects the program leaves alone (a Linux
// file system holds names Windows refuses, names that differ only in case, and FIFOs).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "app/errors.h"
#include "toolkit/base/filing.h"
#include "toolkit/base/fs_paths.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "posix_fixture.h"
#include "toolkit/base/timefmt.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;
using fixture::NEW_TIME;
using fixture::OLD_TIME;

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
    std::vector<std::string> rules;      // ignore rules
};

// 80 CJK characters, 240 bytes of UTF-8: a Linux file system holds 255 to a name.
const std::string CJK_80 = [] {
    std::string name;
    for (int i = 0; i < 80; i++)
        name += "漢";
    return name;
}();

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
    {"NamesOfEveryScriptAreMirrored", 0, true,
     {{"日本語.txt", "j"}, {"Ελληνικά", DIR_MARK}, {"Ελληνικά\\κείμενο.txt", "g"}, {"Привет мир", "r"},
      {"עברית", "h"}, {"emoji 😀.txt", "e"}, {"straße", "s1"}, {"STRASSE", "s2"}, {"\u00e9", "p"},
      {"e\u0301", "d"}, {CJK_80, "c"}, {"k.txt", "k"}},
     PLAIN, {}, -1,
     {{"日本語.txt", "j"}, {"Ελληνικά", DIR_MARK}, {"Ελληνικά\\κείμενο.txt", "g"}, {"Привет мир", "r"},
      {"עברית", "h"}, {"emoji 😀.txt", "e"}, {"straße", "s1"}, {"STRASSE", "s2"}, {"\u00e9", "p"},
      {"e\u0301", "d"}, {CJK_80, "c"}, {"k.txt", "k"}},
     {{"日本語.txt", "j"}, {"Ελληνικά", DIR_MARK}, {"Ελληνικά\\κείμενο.txt", "g"}, {"Привет мир", "r"},
      {"עברית", "h"}, {"emoji 😀.txt", "e"}, {"straße", "s1"}, {"STRASSE", "s2"}, {"\u00e9", "p"},
      {"e\u0301", "d"}, {CJK_80, "c"}, {"k.txt", "k"}},
     {},
     // In the order of the names' upper-case forms; "ß" has none of its own.
     {"copy:{P}\\emoji 😀.txt to {S}\\emoji 😀.txt", "copy:{P}\\e\u0301 to {S}\\e\u0301",
      "copy:{P}\\STRASSE to {S}\\STRASSE", "copy:{P}\\straße to {S}\\straße",
      "copy:{P}\\\u00e9 to {S}\\\u00e9", "copy:{P}\\Ελληνικά to {S}\\Ελληνικά",
      "copy:{P}\\Привет мир to {S}\\Привет мир", "copy:{P}\\עברית to {S}\\עברית",
      "copy:{P}\\日本語.txt to {S}\\日本語.txt", "copy:{P}\\" + CJK_80 + " to {S}\\" + CJK_80}},
    {"NamesBeyondAsciiDifferingOnlyInCaseAreLeftAlone", 0, true,
     {{"k.txt", "k"}, {"ΣΟΦΊΑ", "upper"}}, {{"k.txt", "k"}, {"Été.txt", "upper"}, {"été.txt", "lower"}}, {},
     ERR_MIRROR_INCOMPLETE,
     {{"k.txt", "k"}, {"ΣΟΦΊΑ", "upper"}},
     {{"k.txt", "k"}, {"Été.txt", "upper"}, {"été.txt", "lower"}, {"ΣΟΦΊΑ", "upper"}}, {},
     {"leave:{S}\\Été.txt (another name in its directory differs from it only in case)",
      "leave:{S}\\été.txt (another name in its directory differs from it only in case)",
      "copy:{P}\\ΣΟΦΊΑ to {S}\\ΣΟΦΊΑ"}},
    {"IgnoreRulesMatchLettersOfEveryScriptIgnoringCase", 0, true,
     {{"k.txt", "k"}, {"Привет мир", "r"}, {"Ökonomie.txt", "o"}, {"日本.txt", "j"}}, PLAIN, {}, -1,
     {{"k.txt", "k"}, {"Привет мир", "r"}, {"Ökonomie.txt", "o"}, {"日本.txt", "j"}},
     {{"k.txt", "k"}, {"日本.txt", "j"}}, {},
     {"ignore:{P}\\Ökonomie.txt", "ignore:{P}\\Привет мир", "copy:{P}\\日本.txt to {S}\\日本.txt"},
     {}, {"...\\ПРИВЕТ*", "...öKON?MIE.TXT", "...\\日.txt"}},
    {"CompareReportsNamesOfEveryScript", RUN_COMPARE, true,
     {{"k.txt", "k"}, {"日本語.txt", "new"}, {"Ελληνικά", DIR_MARK}, {"Ελληνικά\\Ωμέγα.txt", "w"}},
     {{"k.txt", "k"}, {"日本語.txt", "old"}, {"emoji 😀.txt", "e"}, {"Été.txt", "E"}, {"été.txt", "e"}}, {}, -1,
     {{"k.txt", "k"}, {"日本語.txt", "new"}, {"Ελληνικά", DIR_MARK}, {"Ελληνικά\\Ωμέγα.txt", "w"}},
     {{"k.txt", "k"}, {"日本語.txt", "old"}, {"emoji 😀.txt", "e"}, {"Été.txt", "E"}, {"été.txt", "e"}}, {},
     {"Extra on secondary - emoji 😀.txt",
      "Left alone - Été.txt (another name in its directory differs from it only in case)",
      "Left alone - été.txt (another name in its directory differs from it only in case)",
      "Extra on primary - Ελληνικά",
      "Primary newer contents differ - 日本語.txt    [2021-01-01 00:00:00] [2020-01-01 00:00:00]"}},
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
        ASSERT_TRUE(fixture::engine_ready());
    }
    void TearDown() override
    {
        fixture::remove_tree(base_);
        fixture::remove_tree(report_);
        fixture::engine_done();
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
    for (const std::string &rule : c.rules)
        ASSERT_EQ(rules_add(rule.c_str()), nullptr);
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
    // What a Synchronise leaves the same on both sides has the one time too.
    for (const auto &item : c.secondary_after) {
        auto there = c.primary_after.find(item.first);
        struct stat primary_status, secondary_status;
        if (c.options & RUN_COMPARE || item.second == DIR_MARK || there == c.primary_after.end() ||
            there->second != item.second)
            continue;
        ASSERT_EQ(stat(fixture::native_path(root("P") + "\\" + item.first).c_str(), &primary_status), 0);
        ASSERT_EQ(stat(fixture::native_path(root("S") + "\\" + item.first).c_str(), &secondary_status), 0);
        EXPECT_EQ(primary_status.st_mtim.tv_sec, secondary_status.st_mtim.tv_sec) << item.first;
        EXPECT_EQ(primary_status.st_mtim.tv_nsec / 100, secondary_status.st_mtim.tv_nsec / 100) << item.first;
    }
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

// A path counts in characters: one of 259 Greek letters (518 bytes and more) is mirrored
// whole, a directory of them copied under a partial name of its length; one more character is
// refused, naming the path. (A Linux name holds 255 bytes: the path takes three of them.)
TEST_F(SyncRun, APathOf259CharactersOfAnyScriptIsMirrored)
{
    std::string directory;
    for (int i = 0; i < 100; i++)
        directory += "Ω";
    const std::string inner = directory + "\\" + directory;
    for (size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        std::string file;
        for (size_t i = root("P").size() + 1 + 201 + 1; i < 259 + extra; i++)
            file += "λ";
        const std::string relative = inner + "\\" + file;
        ASSERT_EQ(fs_name_chars((root("P") + "\\" + relative).c_str()), 259 + extra);
        fixture::make_tree(root("P"), {{directory, DIR_MARK}, {inner, DIR_MARK}, {relative, "g"}});
        ASSERT_EQ(fixture::read_file(root("P") + "\\" + relative), "g");
        ::Run run;
        run_init(&run, filing_system(), 0, 0);
        ErrorBlock *e = run_lists(&run, root("P").c_str(), root("S").c_str(), "", nullptr);
        run_free(&run);
        if (extra == 0) {
            EXPECT_EQ(e, nullptr) << e->text;
            EXPECT_EQ(fixture::tree_listing(root("S")),
                      (Listing{{directory, DIR_MARK}, {inner, DIR_MARK}, {relative, "g"}}));
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->number, ERR_MAXSTRING);
            EXPECT_NE(std::string(e->text).find("is longer than the 259 characters Windows allows"),
                      std::string::npos) << e->text;
            EXPECT_EQ(fixture::tree_listing(root("S")), (Listing{}));
        }
        fixture::remove_tree(root("P"));
        fixture::remove_tree(root("S"));
    }
}

// The time the scrap history's filing gives for the next run's folder name.
std::string history_stamp;

const Filing history_filing = [] {
    Filing f = *filing_system();
    f.now_sortable = [](char *text) { strcpy(text, history_stamp.c_str()); };
    return f;
}();

class ScrapHistory : public SyncRun {
protected:
    // One Synchronise with scrap history of primary a.txt holding text over whatever the
    // secondary holds, its time a second later for each later version ("v1", "v2").
    void run_with(const std::string &text, const std::string &stamp)
    {
        uint64_t version = static_cast<uint64_t>(text.back() - '0');
        fixture::make_tree(root("P"), {{"a.txt", text}}, NEW_TIME + version * 10000000ULL);
        history_stamp = stamp;
        ::Run run;
        run_init(&run, &history_filing, RUN_SCRAP_HISTORY | RUN_APPEND, 0);  // one log of every run
        ErrorBlock *e = run_lists(&run, root("P").c_str(), root("S").c_str(), root("SC").c_str(),
                                  root("log.txt").c_str());
        run_free(&run);
        EXPECT_EQ(e, nullptr) << e->text;
    }

    // The "Scrap folder" lines of the log's headers, the scrap root written as {X}.
    std::vector<std::string> folder_lines() const
    {
        std::vector<std::string> out;
        for (const std::string &line : fixture::lines_of(fixture::read_file(root("log.txt"), ""))) {
            if (line.rfind("Scrap folder ", 0) == 0)
                out.push_back("Scrap folder {X}" + line.substr(13 + root("SC").size()));
        }
        return out;
    }
};

// Three runs that each replace a.txt keep its three old versions, one folder each, named so
// that they sort in the order of the runs; a run that changes nothing makes no folder, and a
// name already taken (the run before in the same second, or a folder made by hand) is never
// merged into but numbered. Every run's header names its folder.
TEST_F(ScrapHistory, EveryRunKeepsWhatItReplacedInAFolderOfItsOwn)
{
    struct Step {
        const char *text;  // a.txt on the primary; the same as before: nothing changes
        const char *stamp;
        const char *folder;  // where the old a.txt goes, empty: nowhere
    };
    struct HistoryCase {
        const char *what;
        Listing scrap_before;
        std::vector<Step> steps;
    };
    const HistoryCase history_cases[] = {
        {"runs seconds apart, one changing nothing", {},
         {{"v1", "2026-12-19 22.41.07", "2026-12-19 22.41.07"},
          {"v2", "2026-12-19 22.41.09", "2026-12-19 22.41.09"},
          {"v2", "2026-12-19 22.41.10", ""},
          {"v3", "2026-12-20 08.00.00", "2026-12-20 08.00.00"}}},
        {"runs in one second", {},
         {{"v1", "2026-12-19 22.41.07", "2026-12-19 22.41.07"},
          {"v2", "2026-12-19 22.41.07", "2026-12-19 22.41.07 (2)"},
          {"v3", "2026-12-19 22.41.07", "2026-12-19 22.41.07 (3)"}}},
        {"a folder of the name made by hand",
         {{"2026-12-19 22.41.07", DIR_MARK}, {"2026-12-19 22.41.07\\a.txt", "mine"}},
         {{"v1", "2026-12-19 22.41.07", "2026-12-19 22.41.07 (2)"},
          {"v2", "2026-12-19 22.41.08", "2026-12-19 22.41.08"},
          {"v3", "2026-12-19 22.41.09", "2026-12-19 22.41.09"}}},
    };
    for (const HistoryCase &c : history_cases) {
        SCOPED_TRACE(c.what);
        fixture::remove_tree(base_);
        ASSERT_TRUE(fixture::make_directory(base_));
        fixture::make_tree(root("S"), {{"a.txt", "v0"}}, OLD_TIME);
        fixture::make_tree(root("SC"), c.scrap_before, OLD_TIME);
        Listing scrap = c.scrap_before;
        std::vector<std::string> folders;  // in the order of the runs
        std::vector<std::string> named;
        std::string old = "v0";
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step &step = c.steps[i];
            run_with(step.text, step.stamp);
            if (step.folder[0]) {
                scrap[step.folder] = DIR_MARK;
                scrap[std::string(step.folder) + "\\a.txt"] = old;
                folders.push_back(step.folder);
                named.push_back(std::string("Scrap folder {X}\\") + step.folder);
            } else {
                named.push_back(std::string("Scrap folder {X}\\") + step.stamp);
            }
            old = step.text;
            EXPECT_EQ(fixture::tree_listing(root("SC")), scrap) << "after run " << i + 1;
        }
        EXPECT_EQ(fixture::read_file(root("S") + "\\a.txt"), old);
        EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end()));
        EXPECT_EQ(folder_lines(), named);
    }
}

// A partial copy that an interrupted run left in its own folder (a move into scrap across
// volumes is a copy) is taken away by the next run of the pair, which has a folder of its own.
TEST_F(ScrapHistory, APartialInAnEarlierRunsFolderIsClearedByTheNext)
{
    const std::string left = root("SC") + "\\2026-12-19 22.41.07\\a.txt.partial";
    fixture::make_tree(root("SC"), {{"2026-12-19 22.41.07", DIR_MARK},
                                    {"2026-12-19 22.41.07\\a.txt.partial", "part"}}, OLD_TIME);
    ASSERT_EQ(fixture::read_file(left), "part");
    fixture::make_tree(root("S"), {{"a.txt", "v1"}}, NEW_TIME + 10000000ULL);
    const Filing *filing = filing_system();
    ASSERT_EQ(filing->partials_open("history"), nullptr);
    ASSERT_EQ(filing->partials_add(left.c_str(), nullptr), nullptr);
    ASSERT_EQ(filing->partials_close(nullptr), nullptr);
    strcpy(run_state.partials_key, "history");
    run_with("v1", "2026-12-19 22.41.08");
    run_state.partials_key[0] = 0;
    EXPECT_EQ(fixture::tree_listing(root("SC")), (Listing{{"2026-12-19 22.41.07", DIR_MARK}}));
    ASSERT_EQ(filing->partials_open("history"), nullptr);
    char path[FS_PATH_SIZE];
    char final[FS_PATH_SIZE];
    bool finished = false;
    EXPECT_EQ(filing->partials_at(0, path, sizeof path, final, sizeof final, &finished), nullptr);
    EXPECT_TRUE(finished) << path << " is still recorded";
    EXPECT_EQ(filing->partials_close(nullptr), nullptr);
}

// Without the option the old object goes to its path in the scrap directory itself, as
// before, and the header names no folder.
TEST_F(ScrapHistory, OffKeepsTheScrapAsItWas)
{
    fixture::make_tree(root("S"), {{"a.txt", "v0"}}, OLD_TIME);
    fixture::make_tree(root("P"), {{"a.txt", "v1"}}, NEW_TIME);
    ::Run run;
    run_init(&run, &history_filing, 0, 0);
    ErrorBlock *e = run_lists(&run, root("P").c_str(), root("S").c_str(), root("SC").c_str(),
                              root("log.txt").c_str());
    run_free(&run);
    EXPECT_EQ(e, nullptr) << e->text;
    EXPECT_EQ(fixture::tree_listing(root("SC")), (Listing{{"a.txt", "v0"}}));
    EXPECT_EQ(folder_lines(), std::vector<std::string>{});
}

// The system's clock gives the name in the sortable form: year first, no colon.
TEST(ScrapHistoryStamp, TheSystemsTimeNamesAFolder)
{
    char text[TIME_TEXT_SIZE];
    filing_system()->now_sortable(text);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d)")))
        << text;
}

}  // namespace
