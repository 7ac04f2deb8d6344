// A Preview and then the Synchronise on the same trees: the preview lists the Synchronise's
// log lines, in its order, counts what it does and ends as it ends, and changes nothing on
// disk, not even the secondary root or the scrap directory that the Synchronise would make.
// The trees are those where a Synchronise acts on what it changed itself earlier in the run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/errors.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "posix_fixture.h"
#include "toolkit/base/filing.h"
#include "toolkit/base/timefmt.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;
using fixture::NEW_TIME;
using fixture::OLD_TIME;

// One starting state on disk and the way to run it. The test builds the tree, then adds times,
// FIFOs, links and modes, records the partial copies, and runs a Preview followed by a
// Synchronise. Paths are relative to the test's base directory and use "\", except link targets,
// which go to symlink as they stand. The members with defaults come last so that most rows can
// leave them out.
struct Case {
    const char *name;
    RunOptions options;
    const char *scrap;  // the scrap root below the base, "" for none; a "|" list as the
                        // primary and secondary ones
    Listing tree;       // below the base: P the primary, S the secondary, SC a scrap
    // These get NEW_TIME after the whole tree was made with OLD_TIME, so a file named here is
    // newer than its namesake on the other side.
    std::vector<std::string> newer;      // files given the newer time
    std::vector<std::string> read_only;
    std::vector<std::string> fifos;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target
    const char *log = "log.txt";
    // A partial copy an interrupted run left, recorded with its place ("" for none).
    std::vector<std::pair<std::string, std::string>> partials = {};
    const char *primary = "P";
    const char *secondary = "S";
};

// A row gives no expected result: the Synchronise that follows the Preview is the expectation,
// whether it succeeds or stops with an error. To add a case, describe only its starting state,
// under a name of letters and digits that no other row has.
const Case cases[] = {
    {"CopiesReplacesAndRemovesWithScrap", 0, "SC",
     {{"log.txt", "an earlier run's"}, {"P\\a.txt", "new"}, {"P\\k.txt", "k"}, {"P\\d", DIR_MARK}, {"P\\d\\e", DIR_MARK},
      {"P\\d\\e\\f.txt", "f"}, {"P\\n.txt", "n"}, {"S\\a.txt", "old"}, {"S\\k.txt", "k"},
      {"S\\gone", DIR_MARK}, {"S\\gone\\g.txt", "g"}},
     {"P\\a.txt"}, {}, {}, {}},
    {"MissingSecondaryRootIsMadeAndFilled", 0, "SC",
     {{"P\\a.txt", "a"}, {"P\\d", DIR_MARK}, {"P\\d\\f.txt", "f"}}, {}, {}, {}, {}},
    {"WithoutScrapEverythingReplacedIsDeleted", 0, "",
     {{"P\\a.txt", "new"}, {"P\\k.txt", "k"}, {"S\\a.txt", "old"}, {"S\\k.txt", "k"},
      {"S\\gone", DIR_MARK}, {"S\\gone\\in", DIR_MARK}, {"S\\gone\\in\\g.txt", "g"}},
     {"P\\a.txt"}, {}, {"S\\gone\\in\\fifo"}, {}},
    {"FileAgainstDirectoryBothWays", 0, "SC",
     {{"P\\c", "file"}, {"P\\d", DIR_MARK}, {"P\\d\\x.txt", "x"}, {"S\\c", DIR_MARK},
      {"S\\c\\in.txt", "in"}, {"S\\d", "file"}},
     {}, {}, {}, {}},
    {"ReadOnlyFilesReplacedAndRemoved", 0, "",
     {{"P\\a.txt", "new"}, {"P\\k.txt", "k"}, {"S\\a.txt", "old"}, {"S\\gone.txt", "g"},
      {"S\\k.txt", "k"}},
     {"P\\a.txt"}, {"S\\a.txt", "S\\gone.txt"}, {}, {}},
    {"NamesLeftAloneOnBothSidesAndInCopies", 0, "SC",
     {{"P\\k.txt", "k"}, {"P\\p:q", "p"}, {"P\\d", DIR_MARK}, {"P\\d\\A.txt", "1"},
      {"P\\d\\a.txt", "2"}, {"P\\d\\ok.txt", "o"}, {"S\\k.txt", "k"}, {"S\\B.txt", "1"},
      {"S\\b.txt", "2"}, {"S\\tail.", "t"}},
     {}, {}, {"S\\fifo"}, {}},
    {"LinksArePassedOver", 0, "",
     {{"P\\k.txt", "k"}, {"P\\d", DIR_MARK}, {"P\\d\\f.txt", "f"}, {"S\\k.txt", "k"},
      {"S\\gone", DIR_MARK}, {"S\\gone\\g.txt", "g"}, {"T", DIR_MARK}, {"T\\t.txt", "t"}},
     {}, {}, {}, {{"P\\d\\to-t", "../../T"}, {"S\\gone\\to-t", "../../T"}, {"S\\top", "../T"}}},
    {"ExtraDirectoryCopiedBackIsEnteredAfterwards", RUN_EXTRA, "SC",
     {{"P\\k.txt", "k"}, {"S\\k.txt", "k"}, {"S\\x", DIR_MARK}, {"S\\x\\y", DIR_MARK},
      {"S\\x\\y\\f.txt", "f"}, {"S\\x\\C.txt", "1"}, {"S\\x\\c.txt", "2"}, {"T", DIR_MARK}},
     {}, {}, {"S\\x\\y\\fifo"}, {{"S\\x\\to-t", "../../T"}}},
    {"NewerFileCopiedBackOverTheOldPrimary", RUN_NEWER, "SC",
     {{"P\\a.txt", "old"}, {"P\\k.txt", "k"}, {"S\\a.txt", "new"}, {"S\\k.txt", "k"}},
     {"S\\a.txt"}, {}, {}, {}},
    {"ScrapAlreadyHoldingTheObjectsIsMergedInto", 0, "SC",
     {{"P\\a.txt", "new"}, {"P\\k.txt", "k"}, {"S\\a.txt", "old"}, {"S\\k.txt", "k"},
      {"S\\gone", DIR_MARK}, {"S\\gone\\g.txt", "g"}, {"S\\gone\\h.txt", "h"},
      {"SC\\a.txt", "older"}, {"SC\\gone", DIR_MARK}, {"SC\\gone\\g.txt", "older"}},
     {"P\\a.txt"}, {}, {}, {}},
    {"ScrapHistoryPutsEachRunInAFolderOfItsOwn", RUN_SCRAP_HISTORY, "SC",
     {{"P\\a.txt", "new"}, {"S\\a.txt", "old"}, {"S\\gone.txt", "g"},
      {"SC\\2026-12-19 22.41.07", DIR_MARK}},
     {"P\\a.txt"}, {}, {}, {}},
    {"ScrapHoldingAFileWhereADirectoryGoesStopsTheRun", 0, "SC",
     {{"P\\k.txt", "k"}, {"S\\k.txt", "k"}, {"S\\gone", DIR_MARK}, {"S\\gone\\in", DIR_MARK},
      {"S\\gone\\in\\g.txt", "g"}, {"SC\\gone", DIR_MARK}, {"SC\\gone\\in", "a file"}},
     {}, {}, {}, {}},
    {"ScrapInsideTheSecondaryIsRefused", 0, "S\\SC",
     {{"P\\a.txt", "a"}, {"S\\b.txt", "b"}}, {}, {}, {}, {}},
    {"LogInsideThePrimaryIsMetAsTheSynchroniseMeetsIt", 0, "SC",
     {{"P\\a.txt", "a"}}, {}, {}, {}, {}, "P\\log.txt"},
    {"PartialCopiesOfAnInterruptedRunAreClearedFirst", 0, "SC",
     {{"P\\a.txt", "a"}, {"P\\b.txt", "b"}, {"S\\a.txt.partial", "part"},
      {"S\\b.txt.partial", "b"}},
     {}, {}, {}, {}, "log.txt", {{"S\\a.txt.partial", ""}, {"S\\b.txt.partial", "S\\b.txt"}}},
    // Each pair has a block; the second has a scrap directory of its own and a secondary
    // root to make below one that is missing too.
    {"TwoPairsEachWithItsBlock", 0, "SC|SD",
     {{"P\\a.txt", "new"}, {"S\\a.txt", "old"}, {"Q\\a.txt", "newer"}, {"Q\\e", DIR_MARK}},
     {"P\\a.txt"}, {}, {}, {}, "log.txt", {}, "P|Q", "S|T\\U"},
};

// The folder name of a run with scrap history, the same for the Preview and the Synchronise.
const Filing fixed_time_filing = [] {
    // A copy of the system's table, so each operation but the clock's text still works on the real
    // disk.
    Filing f = *filing_system();
    // The text takes 20 bytes with its terminator. The scrap history case already has a folder of
    // this name in SC, so both runs find the name taken.
    f.now_sortable = [](char *text) { strcpy(text, "2026-12-19 22.41.07"); };
    return f;
}();

// Every object below the POSIX directory: its kind, mode, size and last-write time.
void stat_below(const std::string &directory, const std::string &relative,
                std::map<std::string, std::string> *out)
{
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = directory + "/" + name;
        struct stat st;
        // Links are described themselves and, not being directories here, are never entered.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        char text[128];
        // A three-byte file of mode 0644 made with OLD_TIME reads "100644 3 1577836800.000000000".
        // The access time is left out because merely reading a file may change it. A directory's
        // last-write time also shows an entry that was made and taken away again.
        snprintf(text, sizeof text, "%o %lld %lld.%09ld", static_cast<unsigned>(st.st_mode),
                 static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                 st.st_mtim.tv_nsec);
        (*out)[relative + name] = text;
        if (S_ISDIR(st.st_mode))
            stat_below(path, relative + name + "/", out);
    }
    closedir(dir);
}

// Each row gets a fresh object with a base directory of its own, so no case sees another's trees.
// The test method drives run() twice, and report_ carries the report's path from there to the
// comparison and to the clean-up.
class PreviewRun : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        base_ = fixture::unique_path("tf_preview_");
        ASSERT_TRUE(fixture::make_directory(base_));
        ASSERT_TRUE(fixture::engine_ready());
    }
    void TearDown() override
    {
        // Gives back the permissions a read-only case may have taken away. Paths that a case does
        // not have make chmod fail, which does no harm.
        for (const std::string &path : {base_ + "\\S", base_ + "\\S\\a.txt", base_ + "\\S\\gone.txt"})
            (void)chmod(fixture::native_path(path).c_str(), 0755);
        fixture::remove_tree(base_);
        // The report is removed by its own path, as it need not lie below the base. If no run
        // named one the path is empty, lstat fails and nothing is removed.
        fixture::remove_tree(report_);
        fixture::engine_done();
    }

    std::string at(const std::string &relative) const
    {
        return base_ + "\\" + relative;
    }

    // A "|" list of paths below the base.
    std::string list(const std::string &relative) const
    {
        std::string out;
        // "P|Q" becomes the base's P and Q joined by "|": the first turn cuts 0 to 1, the second 2
        // to 3, and start is then 4, past the end. The test for an empty list keeps "" as "",
        // where a turn of the loop would yield the base directory itself.
        for (size_t start = 0; start <= relative.size() && !relative.empty();) {
            size_t end = relative.find('|', start);
            end = end == std::string::npos ? relative.size() : end;
            out += (out.empty() ? "" : "|") + at(relative.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // One run of the case's trees; the error's number, -1 for none.
    int32_t run(const Case &c, RunOptions extra, const char *log)
    {
        ::Run run;
        // Both runs share the case's options; RUN_PREVIEW in extra is the only difference between
        // them.
        run_init(&run, &fixed_time_filing, c.options | extra, 0);
        ErrorBlock *e = run_lists(&run, list(c.primary).c_str(), list(c.secondary).c_str(),
                                  list(c.scrap).c_str(), log);
        // Copied before run_free ends the use of the Run. A run without a report leaves the
        // earlier path in place, so TearDown can still remove that file.
        if (run.report_path[0])
            report_ = run.report_path;
        run_free(&run);
        return e ? e->number : -1;
    }

    std::string base_;
    std::string report_;
};

// The lines of a log or a Preview's report without their times and empty lines.
std::vector<std::string> block_lines(const std::string &file)
{
    std::vector<std::string> out;
    // The "" given for an unreadable file makes a log that was never written count as no lines,
    // where the default would add "<missing>" as one.
    for (const std::string &line : fixture::lines_of(fixture::read_file(file, ""))) {
        // The opening lines differ in wording and time between a Preview and a log, so they are
        // dropped before the two are compared.
        if (!line.empty() && line.rfind("Twinfolds at ", 0) != 0 && line.rfind("Preview at ", 0) != 0)
            out.push_back(line);
    }
    return out;
}

// The order matters throughout: the Preview must come first, on the untouched trees, and its
// report is read before the Synchronise runs. Since the Preview has to leave everything as it was,
// the second run starts from the same state without the trees being built again.
TEST_P(PreviewRun, ListsWhatTheSynchroniseThenDoesAndChangesNothing)
{
    const Case &c = GetParam();
    Listing tree = c.tree;
    for (const auto &object : c.tree) {
        // Adds every parent that a row leaves out, because make_tree makes none itself:
        // "P\d\e\f.txt" adds "P", "P\d" and "P\d\e". A root that no object lies below, such as a
        // missing secondary, stays missing.
        for (size_t cut = object.first.find('\\'); cut != std::string::npos;
             cut = object.first.find('\\', cut + 1))
            tree[object.first.substr(0, cut)] = DIR_MARK;
    }
    fixture::make_tree(base_, tree, OLD_TIME);
    for (const std::string &file : c.newer)
        ASSERT_TRUE(fixture::set_file_time(at(file), NEW_TIME));
    for (const std::string &fifo : c.fifos)
        ASSERT_EQ(mkfifo(fixture::native_path(at(fifo)).c_str(), 0666), 0);
    for (const auto &link : c.links)
        ASSERT_EQ(symlink(link.second.c_str(), fixture::native_path(at(link.first)).c_str()), 0);
    // Modes come last, when nothing more has to be written to these files.
    for (const std::string &file : c.read_only)
        ASSERT_EQ(chmod(fixture::native_path(at(file)).c_str(), 0444), 0);
    std::map<std::string, std::string> before;
    stat_below(fixture::native_path(base_), "", &before);
    // Contents are compared as well as sizes and times, since a file can be rewritten with both
    // unchanged.
    const Listing contents = fixture::tree_listing(base_);
    std::string log = at(c.log);
    const Filing *filing = filing_system();
    // run_state is global, so the key is set afresh for each case, before the records are opened
    // under it.
    strcpy(run_state.partials_key, c.partials.empty() ? "" : "preview");
    ASSERT_EQ(filing->partials_open(run_state.partials_key), nullptr);
    for (const auto &partial : c.partials) {
        std::string final = partial.second.empty() ? "" : at(partial.second);
        // A null place stands for a partial copy recorded without one. The string final is a named
        // variable so that its text lives through the call.
        ASSERT_EQ(filing->partials_add(at(partial.first).c_str(), partial.second.empty() ? nullptr : final.c_str()),
                  nullptr);
    }
    ASSERT_EQ(filing->partials_close(nullptr), nullptr);

    int32_t previewed = run(c, RUN_PREVIEW, log.c_str());
    std::map<std::string, std::string> after;
    stat_below(fixture::native_path(base_), "", &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(fixture::tree_listing(base_), contents);
    // The Preview must also leave the records alone. Each has to be found at its old index with
    // its old path; one marked finished is compared as "" and so fails.
    ASSERT_EQ(filing->partials_open(run_state.partials_key), nullptr);
    for (uint32_t i = 0; i < c.partials.size(); i++) {
        char path[FS_PATH_SIZE];
        char final[FS_PATH_SIZE];
        bool finished = false;
        EXPECT_EQ(filing->partials_at(i, path, sizeof path, final, sizeof final, &finished), nullptr);
        EXPECT_EQ(finished ? "" : std::string(path), at(c.partials[i].first)) << "kept recorded";
    }
    ASSERT_EQ(filing->partials_close(nullptr), nullptr);
    std::vector<std::string> preview = block_lines(report_);
    // back() and pop_back() need at least one line, so an empty report has to end the test here.
    ASSERT_FALSE(preview.empty());
    // The report closes with a line of totals that the log does not have, so it is taken off and
    // checked by itself.
    std::string counts = preview.back();
    preview.pop_back();

    // Without RUN_PREVIEW the same call now does the work and writes the log.
    int32_t synchronised = run(c, 0, log.c_str());
    // Cleared so that the key does not stay behind in the global state after this case.
    run_state.partials_key[0] = 0;
    // Equal numbers mean that both runs succeeded, with -1, or that both stopped with the same
    // error.
    EXPECT_EQ(previewed, synchronised);
    // Compared line by line and in order. Where the log held text before, a line left over from it
    // would show here as an extra one.
    EXPECT_EQ(preview, block_lines(log));
    char expected[256];
    // The figures are read after the Synchronise, so the Preview's sentence is held against the
    // work really done, not against its own counting.
    snprintf(expected, sizeof expected,
             "Would copy %u files (%llu bytes), move %u objects to scrap, delete %u and leave %u alone.",
             progress_counts.copied, static_cast<unsigned long long>(progress_counts.bytes),
             progress_counts.scrapped, progress_counts.removed, progress_counts.left_alone);
    EXPECT_EQ(counts, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewRun, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // Names the test after its row instead of its index, so that a
                             // failure points to the case and one case can be picked with a
                             // filter.
                             return std::string(info.param.name);
                         });

}  // namespace
