// The run driver on real fixture trees: pairing of the directory lists, the roots resolved
// once and refused when they lie inside one another, the log file's blocks, the compare
// report in the scrap area, and the errors that end a run. The trees, the scrap directory,
// the log and the report are compared as wholes.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "toolkit/base/filing.h"
#include "engine/tree.h"
#include "fixture.h"
#include "toolkit/services/scrap.h"

namespace {

// The run the engine's operations are given, set up afresh by each test.
Run test_run;

using fixture::DIR_MARK;
using fixture::Listing;
using fixture::listing_of;
using fixture::log_lines_of;
using fixture::read_file;
using fixture::remove_tree;
using fixture::temp_dir;

// Installed as the report hook by the tests that check it: the paths it was asked to open.
std::vector<std::string> opened_reports;

ErrorBlock *record_report(const char *path)
{
    opened_reports.push_back(path);
    return nullptr;
}

// A drive letter that names nothing, from Q down to H; 0 when all are taken.
char free_drive_letter()
{
    for (char letter = 'Q'; letter >= 'H'; letter--) {
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
            return letter;
    }
    return 0;
}

// The link in the Wine prefix that makes a drive of the letter: Wine takes its drives from
// the prefix's dosdevices links (DefineDosDevice makes a name its file calls do not see).
// Empty outside Wine.
std::string drive_link(char letter)
{
    const char *prefix = getenv("WINEPREFIX");
    if (!prefix)
        return "";
    return std::string(prefix) + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
}

// The compare report lives in a scrap area of its own, kept for the whole suite because the
// report's slot is allocated once per program.
std::string scrap_root;

class RunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scrap_root = temp_dir() + "tf_run_scrap_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(scrap_root.c_str(), nullptr);
        ASSERT_EQ(scrap_initialise("RunTest", scrap_root.c_str()), nullptr);
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(scrap_remove_all(), nullptr);
        remove_tree(scrap_root);
    }

    void SetUp() override
    {
        static int serial;
        ASSERT_EQ(rules_init(), nullptr);
        root_ = temp_dir() + "tf_run_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++serial);
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    }
    void TearDown() override { remove_tree(root_); }

    std::string path(const std::string &relative) const { return root_ + "\\" + relative; }
    // The text with every "@" replaced by the fixture's root.
    std::string at_root(const std::string &text) const
    {
        std::string out;
        for (char c : text)
            out += c == '@' ? root_ : std::string(1, c);
        return out;
    }

    // Builds a tree from a listing: "<dir>" entries are directories, the rest files.
    void make(const std::string &relative, const Listing &contents) const
    {
        fixture::make_tree(path(relative), contents);
    }

    Listing listing(const std::string &relative) const { return listing_of(path(relative)); }

    // A Compare run: the run's error and the report's lines.
    std::vector<std::string> compare(const std::string &primary, const std::string &secondary,
                                     int32_t *number_out)
    {
        ErrorBlock *e = run_sync(primary.c_str(), secondary.c_str(), "", nullptr, RUN_COMPARE, 0);
        *number_out = e ? e->number : -1;
        return log_lines_of(read_file(std::string(scrap_path(run_state.report_slot)) + ".txt"));
    }

    std::string root_;
};

TEST_F(RunTest, TwoPairsTakeTheScrapListByPosition)
{
    make("P1", {{"a.txt", "newer text"}, {"keep.txt", "k"}});
    make("S1", {{"a.txt", "old"}, {"keep.txt", "k"}, {"x.txt", "extra"}});
    make("P2", {{"b.txt", "b"}});
    make("S2", {{"y.txt", "y"}});
    std::string primary = path("P1") + "|" + path("P2");
    std::string secondary = path("S1") + "|" + path("S2");
    std::string log = path("log.txt");

    // The run's own record, to see what it resolved.
    run_init(&test_run, filing_system(), 0, 0);
    ErrorBlock *e = run_lists(&test_run, primary.c_str(), secondary.c_str(), path("SC").c_str(),
                              log.c_str());
    run_free(&test_run);
    ASSERT_EQ(e, nullptr) << e->text;

    EXPECT_EQ(listing("S1"), listing("P1"));
    EXPECT_EQ(listing("S2"), listing("P2"));
    // The first pair moved what it replaced and removed into the scrap directory; the
    // second pair has none, so its extra file was deleted.
    EXPECT_EQ(listing("SC"), (Listing{{"a.txt", "old"}, {"x.txt", "extra"}}));
    std::vector<std::string> expected = {
        "Twinfolds at <now>",
        "Primary " + path("P1"),
        "Secondary " + path("S1"),
        "Scrap " + path("SC"),
        "",
        "",
        "move:" + path("S1\\x.txt") + " to " + path("SC\\x.txt"),
        "move:" + path("S1\\a.txt") + " to " + path("SC\\a.txt"),
        "copy:" + path("P1\\a.txt") + " to " + path("S1\\a.txt"),
        "",
        "",
        "Twinfolds at <now>",
        "Primary " + path("P2"),
        "Secondary " + path("S2"),
        "",
        "",
        "remove:" + path("S2\\y.txt"),
        "copy:" + path("P2\\b.txt") + " to " + path("S2\\b.txt"),
        "",
        "",
    };
    EXPECT_EQ(log_lines_of(read_file(log)), expected);
    EXPECT_EQ(std::string(test_run.log_path), log);
}

// The lists are checked before any pair runs: a refused run creates no secondary and its one
// block in the log names the pair at fault, as far as it has components, and the refusal.
TEST_F(RunTest, ListsAreCheckedBeforeAnyPairRuns)
{
    struct Case {
        const char *primary;
        const char *secondary;
        const char *error;             // null: the run succeeds
        const char *block_primary;     // the refused pair's components in its block
        const char *block_secondary;
    };
    const Case cases[] = {
        {"P1|P2", "S1", "Secondary path has fewer entries than primary", "P2", ""},
        {"P1", "S1|S2", "Primary path has fewer entries than secondary", "", "S2"},
        {"P1|P2|P1", "S1|S2", "Secondary path has fewer entries than primary", "P1", ""},
        // An empty entry would end the run there.
        {"P1||P2", "S1||S2", "Entry 2 of the primary path is empty", "", ""},
        {"P1|P2", "S1||S2", "Entry 2 of the secondary path is empty", "P2", ""},
        {"|P1", "|S1", "Entry 1 of the primary path is empty", "", ""},
        {"P1|", "S1|", "Entry 2 of the primary path is empty", "", ""},
        {"P1|", "S1|S2", "Entry 2 of the primary path is empty", "", "S2"},
        // Nothing to run is an error, not a run that did nothing.
        {"", "", "No primary directory is set", "", ""},
        {"|", "|", "No primary directory is set", "", ""},
        {"", "S1", "No primary directory is set", "", "S1"},
        {"P1", "", "No secondary directory is set", "P1", ""},
        {"P1|P2", "S1|S2", nullptr, "", ""},
    };
    make("P1", {{"one.txt", "1"}});
    make("P2", {{"two.txt", "2"}});
    auto absolute = [this](const char *list) {
        std::string out;
        for (const char *p = list; *p; p++) {
            if ((p == list || p[-1] == '|') && *p != '|')
                out += root_ + "\\";
            out += *p;
        }
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.primary) + " / " + c.secondary);
        remove_tree(path("S1"));
        remove_tree(path("S2"));
        remove_tree(path("log.txt"));
        ErrorBlock *e = run_sync(absolute(c.primary).c_str(), absolute(c.secondary).c_str(), "",
                                 path("log.txt").c_str(), 0, 0);
        if (!c.error) {
            ASSERT_EQ(e, nullptr) << e->text;
            EXPECT_EQ(listing("S1"), listing("P1"));
            EXPECT_EQ(listing("S2"), listing("P2"));
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, 0);
        EXPECT_STREQ(e->text, c.error);
        EXPECT_EQ(log_lines_of(read_file(path("log.txt"))),
                  (std::vector<std::string>{"Twinfolds at <now>",
                                            "Primary " + absolute(c.block_primary),
                                            "Secondary " + absolute(c.block_secondary), "", "",
                                            "error:" + std::string(c.error), "", ""}));
        EXPECT_EQ(GetFileAttributesA(path("S1").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA(path("S2").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(RunTest, MissingSecondaryRootIsCreatedAlsoByCompare)
{
    make("P", {{"f.txt", "f"}});
    for (RunOptions options : {RunOptions(0), RunOptions(RUN_COMPARE)}) {
        SCOPED_TRACE(options);
        remove_tree(path("new"));
        ErrorBlock *e = run_sync(path("P").c_str(), path("new\\deeper\\S").c_str(), "", nullptr,
                                 options, 0);
        ASSERT_EQ(e, nullptr) << e->text;
        Listing expected = options ? Listing{} : listing("P");
        EXPECT_EQ(listing("new\\deeper\\S"), expected);
    }
}

TEST_F(RunTest, RunsAppendBlocksAndWritePathsAsData)
{
    // "%" in a path must reach the log unchanged, not be taken as a format. The runs append,
    // so the log holds the block of each.
    make("P%s%d", {{"a.txt", "a"}});
    std::string primary = path("P%s%d");
    std::string secondary = path("S%n");
    std::string log = path("log.txt");
    ASSERT_EQ(run_sync(primary.c_str(), secondary.c_str(), "", log.c_str(), RUN_APPEND, 0), nullptr);
    make("P%s%d", {{"b.txt", "b"}});
    ASSERT_EQ(run_sync(primary.c_str(), secondary.c_str(), "", log.c_str(), RUN_APPEND, 0),
              nullptr);

    std::vector<std::string> block1 = {
        "Twinfolds at <now>", "Primary " + primary, "Secondary " + secondary, "", "",
        "copy:" + primary + "\\a.txt to " + secondary + "\\a.txt", "", "",
    };
    std::vector<std::string> block2 = {
        "Twinfolds at <now>", "Primary " + primary, "Secondary " + secondary, "", "",
        "copy:" + primary + "\\b.txt to " + secondary + "\\b.txt", "", "",
    };
    std::vector<std::string> expected = block1;
    expected.insert(expected.end(), block2.begin(), block2.end());
    EXPECT_EQ(log_lines_of(read_file(log)), expected);
}

TEST_F(RunTest, EmptyPrimaryEndsThePairWithItsFooter)
{
    make("P", {});
    make("S", {{"s.txt", "s"}});
    std::string log = path("log.txt");
    ErrorBlock *e = run_sync(path("P").c_str(), path("S").c_str(), "", log.c_str(), 0, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0x107);
    std::vector<std::string> expected = {
        "Twinfolds at <now>", "Primary " + path("P"), "Secondary " + path("S"), "", "",
        "error:" + std::string(e->text), "", "",
    };
    EXPECT_EQ(log_lines_of(read_file(log)), expected);
    EXPECT_EQ(listing("S"), (Listing{{"s.txt", "s"}}));

    // The report ends with the error: it must not read as finding no differences.
    int32_t number;
    std::vector<std::string> report = compare(path("P"), path("S"), &number);
    EXPECT_EQ(number, 0x107);
    EXPECT_EQ(report, (std::vector<std::string>{"Compare at <now>", "Primary " + path("P"),
                                                "Secondary " + path("S"), "",
                                                "Compare stopped: Primary directory is empty"}));
}

// A missing primary stops the pair before its secondary root is made, in both kinds of run.
TEST_F(RunTest, MissingPrimaryRootIsNamedAndRefusesTheRun)
{
    std::string log = path("log.txt");
    ErrorBlock *e = run_sync(path("none").c_str(), path("S").c_str(), "", log.c_str(), 0, 0);
    ASSERT_NE(e, nullptr);
    const std::string text = "The primary directory " + path("none") + " does not exist.";
    EXPECT_EQ(e->text, text);
    // Refused before the pair ran: the secondary is not made. The log still gets the pair's
    // whole block, which ends with the error.
    EXPECT_FALSE(fixture::exists(path("S")));
    std::vector<std::string> lines = log_lines_of(read_file(log));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "error:" + text);

    int32_t number;
    std::vector<std::string> report = compare(path("none"), path("S\\deeper"), &number);
    EXPECT_FALSE(fixture::exists(path("S")));
    EXPECT_EQ(report, (std::vector<std::string>{"Compare at <now>", "Compare stopped: " + text}));
}

// A pair with nothing to report says so in one line; a pair with differences does not.
TEST_F(RunTest, ComparePairWithoutDifferencesSaysSo)
{
    make("P1", {{"a.txt", "same"}, {"d", DIR_MARK}, {"d\\b.txt", "b"}});
    make("S1", {{"a.txt", "same"}, {"d", DIR_MARK}, {"d\\b.txt", "b"}});
    make("P2", {{"c.txt", "c"}});
    int32_t number;
    std::vector<std::string> report =
        compare(path("P1") + "|" + path("P2"), path("S1") + "|" + path("S2"), &number);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(report, (std::vector<std::string>{
                          "Compare at <now>", "Primary " + path("P1"), "Secondary " + path("S1"),
                          "", "No differences.", "Primary " + path("P2"),
                          "Secondary " + path("S2"), "", "Extra on primary - c.txt"}));
}

TEST_F(RunTest, CompareReportsEachPairInWalkOrderAndChangesNothing)
{
    make("P", {{"a.txt", "same"}, {"b.txt", "only here"}, {"c.txt", "abc"}, {"pd", DIR_MARK},
               {"pd\\f.txt", "f"}, {"sub", DIR_MARK}, {"sub\\d.txt", "d"}});
    make("S", {{"a.txt", "same"}, {"c.txt", "abd"}, {"sub", DIR_MARK}, {"sub\\e.txt", "e"},
               {"z.txt", "z"}});
    make("P2", {{"q.txt", "q"}});
    Listing primary_before = listing("P");
    Listing secondary_before = listing("S");

    int32_t number;
    std::vector<std::string> report =
        compare(path("P") + "|" + path("P2"), path("S") + "|" + path("S2"), &number);
    EXPECT_EQ(number, -1);
    std::vector<std::string> expected = {
        "Compare at <now>",
        "Primary " + path("P"),
        "Secondary " + path("S"),
        "",
        "Extra on primary - b.txt",
        "Contents differ times the same!!!- c.txt    [3] [3]",
        "Extra on primary - pd",
        "Extra on secondary - z.txt",
        "Extra on primary - sub\\d.txt",
        "Extra on secondary - sub\\e.txt",
        "Primary " + path("P2"),
        "Secondary " + path("S2"),
        "",
        "Extra on primary - q.txt",
    };
    EXPECT_EQ(report, expected);
    EXPECT_EQ(listing("P"), primary_before);
    EXPECT_EQ(listing("S"), secondary_before);

    // The next Compare rewrites the same report file.
    int32_t slot = run_state.report_slot;
    report = compare(path("P2"), path("S2"), &number);
    EXPECT_EQ(run_state.report_slot, slot);
    EXPECT_EQ(report, (std::vector<std::string>{"Compare at <now>", "Primary " + path("P2"),
                                                "Secondary " + path("S2"), "",
                                                "Extra on primary - q.txt"}));
}

TEST_F(RunTest, CompareWithEmptyListsIsRefusedAndItsReportSaysWhy)
{
    ErrorBlock *e = run_sync("", "", "", nullptr, RUN_COMPARE, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "No primary directory is set");
    EXPECT_EQ(log_lines_of(read_file(std::string(scrap_path(run_state.report_slot)) + ".txt")),
              (std::vector<std::string>{"Compare at <now>",
                                        "Compare stopped: No primary directory is set"}));
}

// The engine opens nothing of its own: a Compare run hands its report to the report hook once,
// also after a failure, and a Synchronise run never does.
TEST_F(RunTest, CompareHandsItsReportToTheReportHook)
{
    make("P", {{"a.txt", "a"}});
    make("S", {});
    ASSERT_EQ(progress_set_opener(record_report), nullptr);
    opened_reports.clear();
    ASSERT_EQ(run_sync(path("P").c_str(), path("S").c_str(), "", nullptr, RUN_COMPARE, 0), nullptr);
    std::string report = std::string(scrap_path(run_state.report_slot)) + ".txt";
    EXPECT_EQ(opened_reports, std::vector<std::string>{report});

    ErrorBlock *e = run_sync(path("missing").c_str(), path("S").c_str(), "", nullptr, RUN_COMPARE, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->text),
              "The primary directory " + path("missing") + " does not exist.");
    EXPECT_EQ(opened_reports, (std::vector<std::string>{report, report}));

    ASSERT_EQ(run_sync(path("P").c_str(), path("S").c_str(), "", nullptr, RunOptions(0), 0), nullptr);
    EXPECT_EQ(opened_reports.size(), 2u);
    EXPECT_EQ(progress_set_opener(nullptr), record_report);
}

TEST(RunPathNesting, ComparesWholeComponentsIgnoringCase)
{
    struct Case {
        const char *path;
        const char *directory;
        PathNesting nesting;
    };
    const Case cases[] = {
        {"C:\\A", "C:\\A", PATH_SAME},
        {"c:\\data\\a", "C:\\Data\\A", PATH_SAME},
        {"C:\\A\\", "C:\\A", PATH_SAME},
        {"C:\\A", "C:\\A\\\\", PATH_SAME},
        {"C:\\A\\B", "C:\\A", PATH_INSIDE},
        {"C:\\a\\b\\c", "C:\\A\\", PATH_INSIDE},
        {"C:\\A", "C:\\A\\B", PATH_APART},
        {"C:\\AB", "C:\\A", PATH_APART},   // not a component boundary
        {"C:\\A", "C:\\AB", PATH_APART},
        {"C:\\A.B\\x", "C:\\A", PATH_APART},
        {"C:\\A", "D:\\A", PATH_APART},
        // A drive's root holds everything on the drive and keeps its backslash.
        {"C:\\A", "C:\\", PATH_INSIDE},
        {"C:\\", "C:\\", PATH_SAME},
        {"C:\\", "C:\\A", PATH_APART},
        {"D:\\A", "C:\\", PATH_APART},
        {"\\\\server\\share\\x", "\\\\server\\share", PATH_INSIDE},
        {"\\\\server\\shared", "\\\\server\\share", PATH_APART},
        {"C:\\A", "", PATH_APART},
        // Case is ignored as the system ignores it in names (the test runs in code page 1252).
        {"C:\\\xc4rger\\x", "C:\\\xe4RGER", PATH_INSIDE},
        {"C:\\\xff", "C:\\\x9f\\", PATH_SAME},
        {"C:\\stra\xdf" "e\\x", "C:\\STRASSE", PATH_APART},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run_path_nesting(c.path, c.directory, filing_system()), c.nesting) << c.path << " / " << c.directory;
}

TEST_F(RunTest, NestedRootsAreRefusedBeforeAnythingChanges)
{
    struct Case {
        const char *primary;
        const char *secondary;
        const char *scrap;
        RunOptions options;
        const char *error;  // "@" stands for the fixture's root
    };
    const Case cases[] = {
        {"@\\P", "@\\P", "", 0, "Primary and secondary are the same directory: @\\P"},
        {"@\\P", "@\\p\\", "", 0, "Primary and secondary are the same directory: @\\P"},
        {"@\\P", "@\\P\\sub\\..\\.", "", 0,
         "Primary and secondary are the same directory: @\\P"},
        {"@\\P", "@/P/new", "", 0,
         "Secondary directory @\\P\\new lies inside primary directory @\\P"},
        {"@\\P", "@\\P\\new", "", RUN_COMPARE,
         "Secondary directory @\\P\\new lies inside primary directory @\\P"},
        {"@\\P\\sub", "@\\P", "", 0,
         "Primary directory @\\P\\sub lies inside secondary directory @\\P"},
        // Path variables are resolved before the roots are compared.
        {"<%TF_RUN_ROOT%>\\P", "@\\P\\new", "", 0,
         "Secondary directory @\\P\\new lies inside primary directory @\\P"},
        {"@\\P", "@\\S", "@\\P", 0, "Scrap and primary are the same directory: @\\P"},
        {"@\\P", "@\\S", "@\\S", 0, "Scrap and secondary are the same directory: @\\S"},
        {"@\\P", "@\\S", "@\\P\\sub\\old", 0,
         "Scrap directory @\\P\\sub\\old lies inside primary directory @\\P"},
        {"@\\P", "@\\S", "@\\S\\old", 0,
         "Scrap directory @\\S\\old lies inside secondary directory @\\S"},
        // A tree inside the scrap directory would receive what is moved there.
        {"@\\P\\sub", "@\\S", "@\\P", 0,
         "Primary directory @\\P\\sub lies inside scrap directory @\\P"},
        {"@\\P", "@\\S\\in", "@\\S", 0,
         "Secondary directory @\\S\\in lies inside scrap directory @\\S"},
    };
    ASSERT_TRUE(SetEnvironmentVariableA("TF_RUN_ROOT", root_.c_str()));
    make("P", {{"a.txt", "a"}, {"sub", DIR_MARK}, {"sub\\b.txt", "b"}});
    make("S", {{"s.txt", "s"}, {"in", DIR_MARK}, {"in\\i.txt", "i"}});
    Listing before = listing_of(root_);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.primary) + " / " + c.secondary + " / " + c.scrap);
        remove_tree(path("log.txt"));
        ErrorBlock *e = run_sync(at_root(c.primary).c_str(), at_root(c.secondary).c_str(),
                                 at_root(c.scrap).c_str(),
                                 c.options ? nullptr : path("log.txt").c_str(), c.options, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, 0);
        EXPECT_EQ(std::string(e->text), at_root(c.error));
        // No secondary root, no scrap directory: the pair was never started. The log's block
        // names the resolved roots and ends with the refusal.
        Listing after = listing_of(root_);
        after.erase("log.txt");
        EXPECT_EQ(after, before);
        if (!c.options) {
            std::vector<std::string> lines = log_lines_of(read_file(path("log.txt")));
            ASSERT_GE(lines.size(), 5u);
            EXPECT_EQ(lines[1].rfind("Primary " + root_ + "\\", 0), 0u) << lines[1];
            EXPECT_EQ(lines[lines.size() - 3], "error:" + at_root(c.error));
        }
        if (c.options) {
            EXPECT_EQ(log_lines_of(read_file(std::string(scrap_path(run_state.report_slot)) + ".txt")),
                      (std::vector<std::string>{"Compare at <now>",
                                                "Compare stopped: " + at_root(c.error)}));
        }
    }
    SetEnvironmentVariableA("TF_RUN_ROOT", nullptr);
}

TEST_F(RunTest, RootsThatOnlyShareAPrefixAreApart)
{
    make("P", {{"a.txt", "a"}});
    ErrorBlock *e = run_sync(path("P").c_str(), path("PS").c_str(), path("P.old").c_str(),
                             nullptr, 0, 0);
    ASSERT_EQ(e, nullptr) << e->text;
    EXPECT_EQ(listing("PS"), listing("P"));
}

// One directory under another name is still that directory: the "\\?\" form, its short
// name, a Linux symbolic link to it and a drive letter mapped to it are each refused where the
// plain name is. In each template "$" is the other name of "@\Primary Tree" and "$/" starts a
// path below it.
TEST_F(RunTest, RootsUnderAnotherNameAreComparedAsTheDirectoriesTheyName)
{
    struct Template {
        const char *primary;
        const char *secondary;
        const char *scrap;
        const char *error;
    };
    const Template templates[] = {
        {"@\\Primary Tree", "$/new", "",
         "Secondary directory $/new lies inside primary directory @\\Primary Tree"},
        // Without a scrap directory, a run would delete the primary from the secondary.
        {"$/sub", "@\\Primary Tree", "",
         "Primary directory $/sub lies inside secondary directory @\\Primary Tree"},
        // The scrap directory as the secondary: what is replaced would be lost.
        {"@\\Other", "@\\Primary Tree", "$",
         "Scrap directory $ and secondary directory @\\Primary Tree are the same directory"},
        {"@\\Other|@\\Primary Tree", "@\\S|@\\S2", "$/old",
         "Scrap directory $/old of pair 1 lies inside primary directory @\\Primary Tree of pair 2"},
    };
    make("Primary Tree", {{"a.txt", "a"}, {"sub", DIR_MARK}, {"sub\\b.txt", "b"}});
    const std::string tree = path("Primary Tree");
    char short_name[MAX_PATH] = "";
    GetShortPathNameA(tree.c_str(), short_name, sizeof short_name);
    ASSERT_TRUE(fixture::make_symlink(tree, path("link")));
    const char letter = free_drive_letter();
    const std::string link = letter ? drive_link(letter) : "";
    ASSERT_FALSE(link.empty()) << "no drive letter to map";
    const std::string drive = std::string(1, letter) + ":\\";
    ASSERT_TRUE(fixture::run_unix({"/bin/ln", "-sfn", fixture::unix_path(tree), link}));
    ASSERT_TRUE(fixture::wait_for([&] { return fixture::exists(drive + "a.txt"); }));
    struct Form {
        const char *label;
        std::string name;  // the other name of the tree
    };
    const Form forms[] = {
        {"\\\\?\\ form", "\\\\?\\" + tree},
        {"short name", short_name},
        {"symbolic link", path("link")},
        {"mapped drive", drive},
    };
    for (const Form &form : forms) {
        if (form.name.empty() || form.name == tree) {
            ADD_FAILURE() << "no " << form.label << " for " << tree;
            continue;
        }
        for (const Template &t : templates) {
            auto with = [&](std::string text) {
                std::string below = form.name.back() == '\\' ? form.name : form.name + "\\";
                for (size_t at; (at = text.find("$/")) != std::string::npos;)
                    text.replace(at, 2, below);
                for (size_t at; (at = text.find('$')) != std::string::npos;)
                    text.replace(at, 1, form.name);
                return at_root(text);
            };
            SCOPED_TRACE(std::string(form.label) + ": " + with(t.error));
            for (const char *tree_name : {"Primary Tree", "Other", "S", "S2"})
                remove_tree(path(tree_name));
            make("Primary Tree", {{"a.txt", "a"}, {"sub", DIR_MARK}, {"sub\\b.txt", "b"}});
            make("Other", {{"o.txt", "o"}});
            make("S", {{"a.txt", "old"}, {"s.txt", "s"}});
            remove_tree(path("log.txt"));
            Listing before = listing_of(root_);
            ErrorBlock *e = run_sync(with(t.primary).c_str(), with(t.secondary).c_str(),
                                     with(t.scrap).c_str(), path("log.txt").c_str(), 0, 0);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(std::string(e->text), with(t.error));
            Listing after = listing_of(root_);
            after.erase("log.txt");
            EXPECT_EQ(after, before);
        }
    }
    fixture::run_unix({"/bin/rm", link});
    fixture::wait_for([&] { return GetDriveTypeA(drive.c_str()) == DRIVE_NO_ROOT_DIR; });
}

// No root of one pair may be, or lie inside or around, a root of another: one pair would
// replace or delete what another made or saved there. Only primaries may be shared while
// nothing is copied back to them.
TEST_F(RunTest, RootsOfDifferentPairsAreApart)
{
    struct Case {
        const char *primary;
        const char *secondary;
        const char *scrap;
        RunOptions options;
        const char *error;  // null: the run goes ahead
    };
    const Case cases[] = {
        {"@\\A1|@\\A2", "@\\S1|@\\S2", "@\\X|@\\A1", 0,
         "Scrap directory @\\A1 of pair 2 and primary directory @\\A1 of pair 1 are the same directory"},
        {"@\\A1|@\\A2", "@\\S1|@\\S2", "@\\X|@\\X", 0,
         "Scrap directory @\\X of pair 2 and scrap directory @\\X of pair 1 are the same directory"},
        {"@\\A1|@\\A2", "@\\S1|@\\S1\\in", "", 0,
         "Secondary directory @\\S1\\in of pair 2 lies inside secondary directory @\\S1 of pair 1"},
        {"@\\A1|@\\A2", "@\\S1|@\\A1\\copy", "", 0,
         "Secondary directory @\\A1\\copy of pair 2 lies inside primary directory @\\A1 of pair 1"},
        {"@\\A1|@\\S1\\A", "@\\S1|@\\S2", "", 0,
         "Primary directory @\\S1\\A of pair 2 lies inside secondary directory @\\S1 of pair 1"},
        {"@\\A1|@\\A2", "@\\S1\\S2|@\\S1", "", 0,
         "Secondary directory @\\S1\\S2 of pair 1 lies inside secondary directory @\\S1 of pair 2"},
        {"@\\A1|@\\A2|@\\A3", "@\\S1|@\\S2|@\\S3", "||@\\A2\\old", 0,
         "Scrap directory @\\A2\\old of pair 3 lies inside primary directory @\\A2 of pair 2"},
        {"@\\A1|@\\A1", "@\\S1|@\\S2", "", RUN_NEWER,
         "Primary directory @\\A1 of pair 2 and primary directory @\\A1 of pair 1 are the same directory"},
        {"@\\A1|@\\A1\\sub", "@\\S1|@\\S2", "", RUN_EXTRA,
         "Primary directory @\\A1\\sub of pair 2 lies inside primary directory @\\A1 of pair 1"},
        // Primaries that are only read may be shared.
        {"@\\A1|@\\A1", "@\\S1|@\\S2", "", 0, nullptr},
        {"@\\A1|@\\A1\\sub", "@\\S1|@\\S2", "", RUN_OVERWRITE, nullptr},
    };
    make("A1", {{"a.txt", "a"}, {"sub", DIR_MARK}, {"sub\\b.txt", "b"}});
    make("A2", {{"c.txt", "c"}});
    make("A3", {{"d.txt", "d"}});
    make("S1", {{"a.txt", "old"}, {"in", DIR_MARK}, {"in\\i.txt", "i"}});
    Listing before = listing_of(root_);
    for (const Case &c : cases) {
        SCOPED_TRACE(at_root(std::string(c.primary) + " / " + c.secondary + " / " + c.scrap));
        remove_tree(path("log.txt"));
        ErrorBlock *e = run_sync(at_root(c.primary).c_str(), at_root(c.secondary).c_str(),
                                 at_root(c.scrap).c_str(), path("log.txt").c_str(), c.options, 0);
        if (!c.error) {
            ASSERT_EQ(e, nullptr) << e->text;
            std::string second = at_root(c.primary).substr(at_root(c.primary).find('|') + 1);
            EXPECT_EQ(listing("S1"), listing("A1"));
            EXPECT_EQ(listing("S2"), listing_of(second));
            remove_tree(path("S1"));
            remove_tree(path("S2"));
            make("S1", {{"a.txt", "old"}, {"in", DIR_MARK}, {"in\\i.txt", "i"}});
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->text), at_root(c.error));
        Listing after = listing_of(root_);
        after.erase("log.txt");
        EXPECT_EQ(after, before);
        // The one block of the log is the refused pair's, the later of the two.
        std::vector<std::string> lines = log_lines_of(read_file(path("log.txt")));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Twinfolds at <now>"), 1);
        EXPECT_EQ(lines[lines.size() - 3], "error:" + at_root(c.error));
    }
}

TEST_F(RunTest, NamesLeftAloneMakeTheMirrorIncompleteAndLaterPairsStillRun)
{
    // Names outside the code page, made through the wide calls as another system's share
    // holds them: each is left alone, with its namesake, and named in the log; the pair's
    // block ends with the result, and the next pair runs as usual.
    make("P1", {{"a.txt", "new a"}});
    make("S1", {{"a.txt", "old"}});
    make("P2", {{"b.txt", "b"}});
    auto wide_file = [this](const std::string &directory, const wchar_t *leaf) {
        std::string narrow = path(directory) + "\\";
        HANDLE file = CreateFileW((std::wstring(narrow.begin(), narrow.end()) + leaf).c_str(),
                                  GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    };
    wide_file("P1", L"\x65E5\x672C.txt");
    wide_file("S1", L"\x4E2D\x6587.txt");
    std::string log = path("log.txt");
    ErrorBlock *e = run_sync((path("P1") + "|" + path("P2")).c_str(),
                             (path("S1") + "|" + path("S2")).c_str(), "", log.c_str(), 0, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MIRROR_INCOMPLETE);
    const std::string result = e->text;
    EXPECT_EQ(listing("S1"), (Listing{{"??.txt", "<missing>"}, {"a.txt", "new a"}}));
    EXPECT_EQ(listing("S2"), listing("P2"));
    const std::string reason = " (the name has characters outside the program's code page)";
    EXPECT_EQ(log_lines_of(read_file(log)),
              (std::vector<std::string>{
                  "Twinfolds at <now>", "Primary " + path("P1"), "Secondary " + path("S1"), "", "",
                  "leave:" + path("P1\\??.txt") + reason, "leave:" + path("S1\\??.txt") + reason,
                  "copy:" + path("P1\\a.txt") + " to " + path("S1\\a.txt"), "error:" + result, "", "",
                  "Twinfolds at <now>", "Primary " + path("P2"), "Secondary " + path("S2"), "", "",
                  "copy:" + path("P2\\b.txt") + " to " + path("S2\\b.txt"), "", ""}));

    // A Compare run names them in its report and changes nothing.
    int32_t number;
    std::vector<std::string> report = compare(path("P1"), path("S1"), &number);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(report, (std::vector<std::string>{"Compare at <now>", "Primary " + path("P1"),
                                                "Secondary " + path("S1"), "",
                                                "Left alone - ??.txt" + reason,
                                                "Left alone - ??.txt" + reason}));
    // The Windows calls of the fixture cannot name them to take them away.
    for (const wchar_t *leaf : {L"P1\\\x65E5\x672C.txt", L"S1\\\x4E2D\x6587.txt"})
        DeleteFileW((std::wstring(root_.begin(), root_.end()) + L"\\" + leaf).c_str());
}

TEST_F(RunTest, RootsTypedAsADriveARelativePathOrAVariableKeepTheirRules)
{
    // Each primary root as a user may type it, with a plain rule written the same way: the
    // run acts on the directory meant, the rule holds (the secondary's own skip.txt is not
    // overwritten), and the log names the roots as its action lines do. The drive is a
    // temporary letter for a fixture directory, whose current directory is a subdirectory;
    // Wine takes its drives from the prefix's dosdevices links (DefineDosDevice makes a name
    // its file calls do not see).
    char drive[3] = {free_drive_letter(), ':', 0};
    ASSERT_NE(drive[0], 0);
    const std::string link = drive_link(drive[0]);
    if (link.empty())
        GTEST_SKIP() << "no Wine prefix to add a drive to";
    ASSERT_TRUE(SetEnvironmentVariableA("TF_RUN_ROOT", root_.c_str()));
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    struct Case {
        std::string primary;    // as typed
        std::string rule;       // written the same way
        std::string resolved;   // the directory meant
        std::string secondary;  // as typed
        std::string secondary_resolved;
    };
    const Case cases[] = {
        {drive, std::string(drive) + "\\skip.txt", std::string(drive) + "\\", path("S1"), path("S1")},
        {"P2", "P2\\skip.txt", path("P2"), "S2", path("S2")},
        {"<%TF_RUN_ROOT%>\\P3", "<%TF_RUN_ROOT%>\\P3\\skip.txt", path("P3"), path("S3"), path("S3")},
        // The secondary as a bare drive: the drive's root, not its current directory.
        {path("P4"), path("P4\\skip.txt"), path("P4"), drive, std::string(drive) + "\\"},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.primary + " / " + c.secondary);
        std::string tree = "D" + std::to_string(++serial);
        make(tree, {{"sub", DIR_MARK}, {"sub\\in.txt", "in"}});
        const std::string drive_root = std::string(drive) + "\\";
        ASSERT_TRUE(fixture::run_unix({"/bin/ln", "-sfn", fixture::unix_path(path(tree)), link}));
        ASSERT_TRUE(fixture::wait_for([&] {
            return SetCurrentDirectoryA((drive_root + "sub").c_str()) != 0;
        }));
        std::string primary_dir = c.primary == drive ? tree : c.resolved.substr(root_.size() + 1);
        std::string secondary_dir = c.secondary == drive ? tree : c.secondary_resolved.substr(root_.size() + 1);
        make(primary_dir, {{"a.txt", "a"}, {"skip.txt", "primary's"}});
        // A drive's current directory that is not on the primary would go from its root.
        if (c.secondary == drive)
            make(primary_dir, {{"sub", DIR_MARK}, {"sub\\in.txt", "in"}});
        make(secondary_dir, {{"skip.txt", "secondary's own"}});
        // Relative roots are taken from the fixture's directory.
        if (c.primary[0] == 'P') {
            ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
        }
        rules_clear();
        ASSERT_EQ(rules_add(c.rule.c_str()), nullptr);
        std::string log = path("log" + std::to_string(serial) + ".txt");
        ErrorBlock *e = run_sync(c.primary.c_str(), c.secondary.c_str(), "", log.c_str(), 0, 0);
        SetCurrentDirectoryA(current);
        const ErrorBlock result = e ? *e : ErrorBlock{};
        fixture::run_unix({"/bin/rm", link});
        fixture::wait_for([&] { return GetDriveTypeA(drive_root.c_str()) == DRIVE_NO_ROOT_DIR; });
        ASSERT_EQ(e, nullptr) << result.text;
        Listing secondary = listing(secondary_dir);
        EXPECT_EQ(secondary["a.txt"], "a");
        EXPECT_EQ(secondary["skip.txt"], "secondary's own");
        // The drive's current directory took no part.
        EXPECT_EQ(listing(tree + "\\sub"), (Listing{{"in.txt", "in"}}));
        auto join = [](const std::string &root, const std::string &leaf) {
            return root.back() == '\\' ? root + leaf : root + "\\" + leaf;
        };
        std::vector<std::string> lines = log_lines_of(read_file(log));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[1], "Primary " + c.resolved);
        EXPECT_EQ(lines[2], "Secondary " + c.secondary_resolved);
        for (const std::string &line : {"ignore:" + join(c.resolved, "skip.txt"),
                                        "copy:" + join(c.resolved, "a.txt") + " to " +
                                            join(c.secondary_resolved, "a.txt")})
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    SetEnvironmentVariableA("TF_RUN_ROOT", nullptr);
}

TEST_F(RunTest, RootsAreResolvedOnceAndTheLogNamesThemResolved)
{
    // A path variable, ".", "..", "/" and a trailing "\\" all name the same directories; the
    // log file is named in another letter case, inside the primary tree. The header names
    // the roots as the action lines do.
    ASSERT_TRUE(SetEnvironmentVariableA("TF_RUN_ROOT", root_.c_str()));
    make("P", {{"a.txt", "new text"}});
    make("S", {{"a.txt", "old"}});
    std::string primary = "<%TF_RUN_ROOT%>\\P\\.";
    std::string secondary = at_root("@/S/");
    std::string scrap = at_root("@\\x\\..\\SC");
    std::string log = "<%TF_RUN_ROOT%>\\p\\LOG.txt";
    run_init(&test_run, filing_system(), 0, 0);
    ErrorBlock *e = run_lists(&test_run, primary.c_str(), secondary.c_str(), scrap.c_str(),
                              log.c_str());
    run_free(&test_run);
    SetEnvironmentVariableA("TF_RUN_ROOT", nullptr);
    ASSERT_EQ(e, nullptr) << e->text;

    EXPECT_EQ(std::string(test_run.primary_root), path("P"));
    EXPECT_EQ(std::string(test_run.secondary_root), path("S\\"));
    EXPECT_EQ(std::string(test_run.scrap_root), path("SC"));
    EXPECT_EQ(std::string(test_run.log_path), path("p\\LOG.txt"));
    EXPECT_EQ(listing("S"), (Listing{{"a.txt", "new text"}}));
    EXPECT_EQ(listing("SC"), (Listing{{"a.txt", "old"}}));
    std::vector<std::string> expected = {
        "Twinfolds at <now>",
        "Primary " + path("P"),
        "Secondary " + path("S\\"),
        "Scrap " + path("SC"),
        "",
        "",
        at_root("move:@\\S\\a.txt to @\\SC\\a.txt"),
        at_root("copy:@\\P\\a.txt to @\\S\\a.txt"),
        // The log is recognised in the tree and left where it is.
        at_root("copy:@\\P\\LOG.txt to @\\S\\LOG.txt"),
        "",
        "",
    };
    EXPECT_EQ(log_lines_of(read_file(path("P\\LOG.txt"))), expected);
}

TEST_F(RunTest, ShortcutRootIsFollowed)
{
    make("P", {{"a.txt", "a"}});
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IShellLinkA *link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShellLinkA, reinterpret_cast<void **>(&link))));
    IPersistFile *file = nullptr;
    EXPECT_TRUE(SUCCEEDED(link->SetPath(path("P").c_str())));
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))));
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path("to P.lnk").c_str(), -1, wide, MAX_PATH);
    EXPECT_TRUE(SUCCEEDED(file->Save(wide, TRUE)));
    file->Release();
    link->Release();

    std::string log = path("log.txt");
    ErrorBlock *e = run_sync(path("to P.lnk").c_str(), path("S").c_str(), "", log.c_str(), 0, 0);
    CoUninitialize();
    ASSERT_EQ(e, nullptr) << e->text;
    EXPECT_EQ(listing("S"), listing("P"));
    EXPECT_EQ(log_lines_of(read_file(log)),
              (std::vector<std::string>{"Twinfolds at <now>", "Primary " + path("P"),
                                        "Secondary " + path("S"), "", "",
                                        "copy:" + path("P\\a.txt") + " to " + path("S\\a.txt"),
                                        "", ""}));
}

}  // namespace

// Installed as the loss hook: how often it was asked, the secondaries as they stood at the
// first question, and its answer (null: go on).
struct LossQuestions {
    int asked = 0;
    std::vector<Listing> seen;
    std::vector<std::string> secondaries;
    bool refuse = false;
};
LossQuestions loss_questions;

ErrorBlock *record_loss_question(void)
{
    loss_questions.asked++;
    for (const std::string &secondary : loss_questions.secondaries)
        loss_questions.seen.push_back(listing_of(secondary));
    return loss_questions.refuse ? error_from_format(0x106, "refused") : nullptr;
}

// A run asks once, before its first overwrite or deletion with no scrap directory for its
// pair, whichever pair that comes in; a run that loses nothing, or keeps it in scrap, asks
// nothing. A refusal ends the run with every object of the secondaries still there.
TEST_F(RunTest, LossWithoutScrapIsAskedOnceBeforeTheFirstDeletion)
{
    const Listing first_primary = {{"a.txt", "newer text"}, {"new.txt", "n"}};
    const Listing deletes = {{"a.txt", "old"}, {"x.txt", "extra"}};
    const Listing overwrites = {{"a.txt", "old"}};
    const Listing loses_nothing = {{"a.txt", "newer text"}};
    const Listing second_primary = {{"b.txt", "b"}};
    const Listing second_secondary = {{"y.txt", "y"}, {"z\\", DIR_MARK}, {"z\\w.txt", "w"}};
    const struct {
        const char *name;
        std::string scrap;    // "|" separates the pairs' scrap directories
        const Listing *first_secondary;
        bool second_loses;    // the second pair has something to delete
        bool refuse;
        int asked;
    } cases[] = {
        {"no scrap, yes", "", &deletes, true, false, 1},
        {"no scrap, no", "", &deletes, true, true, 1},
        {"no scrap, an overwrite only, no", "", &overwrites, false, true, 1},
        {"scrap for both", "@\\SC1|@\\SC2", &deletes, true, false, 0},
        {"scrap for the first only", "@\\SC1", &deletes, true, false, 1},
        {"scrap for the first only, no", "@\\SC1", &deletes, true, true, 1},
        {"nothing lost in the second", "@\\SC1", &deletes, false, false, 0},
        {"nothing lost at all", "", &loses_nothing, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        remove_tree(root_);
        CreateDirectoryA(root_.c_str(), nullptr);
        make("P1", first_primary);
        make("S1", *c.first_secondary);
        make("P2", second_primary);
        make("S2", c.second_loses ? second_secondary : Listing{});
        Listing before[2] = {listing("S1"), listing("S2")};
        loss_questions = LossQuestions{};
        loss_questions.secondaries = {path("S1"), path("S2")};
        loss_questions.refuse = c.refuse;
        progress_set_asker(record_loss_question);
        std::string primary = path("P1") + "|" + path("P2");
        std::string secondary = path("S1") + "|" + path("S2");
        ErrorBlock *e = run_sync(primary.c_str(), secondary.c_str(), at_root(c.scrap).c_str(),
                                 nullptr, 0, 0);
        progress_set_asker(nullptr);

        EXPECT_EQ(loss_questions.asked, c.asked);
        if (c.refuse) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->number, 0x106);
            EXPECT_STREQ(e->text, "refused");
            // Every object of a pair without scrap is where it was; new copies may have come
            // beside them.
            const bool has_scrap[2] = {!c.scrap.empty(), c.scrap.find('|') != std::string::npos};
            for (int i = 0; i < 2; i++) {
                if (has_scrap[i])
                    continue;
                Listing now = listing(i ? "S2" : "S1");
                for (const auto &object : before[i])
                    EXPECT_EQ(now[object.first], object.second) << object.first;
            }
            EXPECT_EQ(progress_counts.removed, 0u);
            continue;
        }
        ASSERT_EQ(e, nullptr) << e->text;
        EXPECT_EQ(listing("S1"), listing("P1"));
        EXPECT_EQ(listing("S2"), listing("P2"));
        // Asked before anything was overwritten or deleted: the pair that loses is as it was.
        if (c.asked) {
            bool first_loses = c.scrap.empty() && c.first_secondary != &loses_nothing;
            ASSERT_EQ(loss_questions.seen.size(), 2u);
            for (const auto &object : before[first_loses ? 0 : 1])
                EXPECT_EQ(loss_questions.seen[first_loses ? 0 : 1][object.first], object.second)
                    << object.first;
        }
    }
}
