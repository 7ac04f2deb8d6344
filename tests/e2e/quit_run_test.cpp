// The real program started with "-quit" on fixture trees: after it has ended, the trees, the
// scrap directory, the log file, the message boxes it showed and the settings it stored are
// checked as wholes. Each test starts without stored settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "e2e/program.h"

namespace {

using fixture::Values;
using fixture::stored_with;

class QuitRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        forget_settings();
    }
    void TearDown() override
    {
        forget_settings();
    }

    std::string path(const std::string &relative) const { return tree_.path(relative); }
    Listing listing(const std::string &relative) const { return listing_of(path(relative)); }

    // Runs the program and expects it to end by itself with the exit code: 0 complete, 1 an
    // error, 2 incomplete, 3 a bad command line.
    std::vector<std::string> run(const std::vector<std::string> &arguments,
                                 unsigned long exit_code = 0)
    {
        ProgramRun result = program_run(arguments);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exit_code, exit_code);
        return result.boxes;
    }

    fixture::TempTree tree_{"tf_e2e_"};
    const std::string root_ = tree_.root();
};

TEST_F(QuitRunTest, TwoPairsShareOneScrapDirectory)
{
    make_tree(path("P1"), {{"a.txt", "newer text"}, {"d", DIR_MARK}, {"d\\in.txt", "in"}});
    make_tree(path("S1"), {{"a.txt", "old"}, {"x.txt", "extra"}});
    make_tree(path("P2"), {{"b.txt", "b"}});
    std::string primary = path("P1") + "|" + path("P2");
    std::string secondary = path("S1") + "|" + path("new\\S2");  // S2 is created

    // Options in any letter case.
    EXPECT_EQ(run({"-QUIT", "-Primary", primary, "-SECONDARY", secondary, "-scrap", path("SC"),
                   "-Log", path("log.txt"), "-Newer", "-timeres", "250"}),
              std::vector<std::string>{});

    EXPECT_EQ(listing("S1"), listing("P1"));
    EXPECT_EQ(listing("new\\S2"), listing("P2"));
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
        "copy:" + path("P1\\d") + " to " + path("S1\\d"),
        "",
        "",
        "Twinfolds at <now>",
        "Primary " + path("P2"),
        "Secondary " + path("new\\S2"),
        "",
        "",
        "copy:" + path("P2\\b.txt") + " to " + path("new\\S2\\b.txt"),
        "",
        "",
    };
    EXPECT_EQ(log_lines(path("log.txt")), expected);
    EXPECT_EQ(stored_settings(),
              stored_with({{"Primary", primary}, {"Secondary", secondary}, {"Scrap", path("SC")},
                           {"LogFile", path("log.txt")}, {"Log", "1"}, {"Newer", "1"},
                           {"TimeRes", "250"}}));
}

// From the command line nobody is asked: with no scrap directory the run overwrites and
// deletes as told, and shows no box.
TEST_F(QuitRunTest, WithoutScrapTheRunDeletesAndAsksNothing)
{
    make_tree(path("P"), {{"a.txt", "newer text"}});
    make_tree(path("S"), {{"a.txt", "old"}, {"x.txt", "extra"}, {"d", DIR_MARK}, {"d\\in.txt", "in"}});
    EXPECT_EQ(run({"-quit", "-primary", path("P"), "-secondary", path("S")}),
              std::vector<std::string>{});
    EXPECT_EQ(listing("S"), listing("P"));
}

TEST_F(QuitRunTest, EmptyPrimaryIsShownAndThePairEndsWithItsFooter)
{
    make_tree(path("P"), {});
    make_tree(path("S"), {{"s.txt", "s"}});
    EXPECT_EQ(run({"-quit", "-primary", path("P"), "-secondary", path("S"), "-log",
                   path("log.txt")}, 1),
              std::vector<std::string>{"Primary directory is empty"});
    EXPECT_EQ(listing("S"), (Listing{{"s.txt", "s"}}));
    EXPECT_EQ(log_lines(path("log.txt")),
              (std::vector<std::string>{"Twinfolds at <now>", "Primary " + path("P"),
                                        "Secondary " + path("S"), "", "",
                                        "error:Primary directory is empty", "", ""}));
    // The failed run's settings are stored all the same.
    EXPECT_EQ(stored_settings()["Primary"], path("P"));
}

TEST_F(QuitRunTest, ShorterListIsRefusedBeforeAnyPairRuns)
{
    make_tree(path("P1"), {{"a.txt", "a"}});
    make_tree(path("P2"), {{"b.txt", "b"}});
    EXPECT_EQ(run({"-quit", "-primary", path("P1") + "|" + path("P2"), "-secondary", path("S1"),
                   "-log", path("log.txt")}, 1),
              std::vector<std::string>{"Secondary path has fewer entries than primary"});
    EXPECT_FALSE(exists(path("S1")));
    EXPECT_EQ(log_lines(path("log.txt")),
              (std::vector<std::string>{"Twinfolds at <now>", "Primary " + path("P2"),
                                        "Secondary ", "", "",
                                        "error:Secondary path has fewer entries than primary",
                                        "", ""}));
}

TEST_F(QuitRunTest, LogFileInsideASynchronisedTreeIsNeitherCopiedNorMoved)
{
    // Action lines name the root as "@". The action still logs its step; the transfer of the
    // log file itself is what is left out.
    struct Case {
        const char *log;
        Listing primary_after;
        Listing secondary_after;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        // In the primary tree: created there by the run, but not copied across.
        {"P\\log.txt",
         {{"a.txt", "a"}, {"log.txt", "<log>"}},
         {{"a.txt", "a"}},
         {"copy:@\\P\\a.txt to @\\S\\a.txt", "copy:@\\P\\log.txt to @\\S\\log.txt"}},
        // In the secondary tree: not on the primary, but not moved to scrap either.
        {"S\\log.txt",
         {{"a.txt", "a"}},
         {{"a.txt", "a"}, {"log.txt", "<log>"}},
         {"move:@\\S\\log.txt to @\\SC\\log.txt", "copy:@\\P\\a.txt to @\\S\\a.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        remove_tree(path("P"));
        remove_tree(path("S"));
        remove_tree(path("SC"));
        make_tree(path("P"), {{"a.txt", "a"}});
        make_tree(path("S"), {});
        EXPECT_EQ(run({"-quit", "-primary", path("P"), "-secondary", path("S"), "-scrap",
                       path("SC"), "-log", path(c.log)}),
                  std::vector<std::string>{});
        Listing primary = listing("P");
        Listing secondary = listing("S");
        for (Listing *side : {&primary, &secondary}) {
            if (side->count("log.txt"))
                (*side)["log.txt"] = "<log>";
        }
        EXPECT_EQ(primary, c.primary_after);
        EXPECT_EQ(secondary, c.secondary_after);
        EXPECT_FALSE(exists(path("SC\\log.txt")));
        std::vector<std::string> expected = {"Twinfolds at <now>", "Primary " + path("P"),
                                             "Secondary " + path("S"), "Scrap " + path("SC"),
                                             "", ""};
        for (std::string action : c.actions) {
            for (size_t at; (at = action.find('@')) != std::string::npos;)
                action.replace(at, 1, root_);
            expected.push_back(action);
        }
        expected.insert(expected.end(), {"", ""});
        EXPECT_EQ(log_lines(path(c.log)), expected);
    }
}

TEST_F(QuitRunTest, CommandLineErrorsPreventTheRun)
{
    std::string too_long = path(std::string(300, 'p'));
    struct Case {
        std::vector<std::string> arguments;
        const char *box;
    };
    const Case cases[] = {
        {{"-quit", "-primary", path("P"), "-secondary", path("S"), "-bogus"},
         "Bad command line argument \"-bogus\": there is no such option"},
        {{"-quit", "-primary", path("P"), "-secondary", path("S"), "-log"},
         "The command line option -log needs a value after it"},
        // A path that does not fit its setting is refused, not cut: a cut path could name
        // another directory.
        {{"-quit", "-primary", too_long, "-secondary", path("S")}, "String too long (-primary)"},
    };
    make_tree(path("P"), {{"a.txt", "a"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        forget_settings();
        EXPECT_EQ(run(c.arguments, 3), std::vector<std::string>{c.box});
        EXPECT_FALSE(exists(path("S")));
        // Nothing of the refused line is stored: what is stored is a first start's.
        EXPECT_EQ(stored_settings(), stored_with({}));
    }
}

// A root or log file that cannot be used stops the run before anything changes, and the
// message names it and what it is, in plain words, with the system's reason after a colon.
TEST_F(QuitRunTest, RunErrorsNameTheObjectAndTheReason)
{
    // The system's message, on one line.
    std::string path_not_found = fixture::system_text(ERROR_PATH_NOT_FOUND);
    while (!path_not_found.empty() && strchr("\r\n ", path_not_found.back()))
        path_not_found.pop_back();
    struct Case {
        std::vector<std::string> arguments;  // "@" stands for the fixture's root
        std::string box;
    };
    const Case cases[] = {
        {{"-primary", "@\\none"}, "The primary directory @\\none does not exist."},
        {{"-primary", "@\\file.txt"},
         "The primary directory @\\file.txt is a file, not a directory."},
        {{"-primary", "@\\P", "-secondary", "@\\file.txt"},
         "The secondary directory @\\file.txt is a file, not a directory."},
        {{"-primary", "@\\P", "-scrap", "@\\file.txt"},
         "The scrap directory @\\file.txt is a file, not a directory."},
        {{"-primary", "@\\P", "-log", "@\\nolog\\log.txt"},
         "The log file @\\nolog\\log.txt cannot be written: " + path_not_found},
        {{"-primary", "@\\P", "-log", "@\\logdir"}, "The log file @\\logdir is a directory."},
    };
    make_tree(path("P"), {{"a.txt", "a"}});
    make_tree(path("logdir"), {});
    make_tree(root_, {{"file.txt", "f"}});
    Listing before = listing_of(root_);
    auto at_root = [this](const std::string &text) {
        std::string out;
        for (char c : text)
            out += c == '@' ? root_ : std::string(1, c);
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        forget_settings();
        std::vector<std::string> arguments = {"-quit", "-secondary", path("S")};
        for (const std::string &argument : c.arguments)
            arguments.push_back(at_root(argument));
        EXPECT_EQ(run(arguments, 1), std::vector<std::string>{at_root(c.box)});
        EXPECT_EQ(listing_of(root_), before);
    }
}

// With "-preview" the run is worked out and written to the standard output: the pairs'
// blocks with the lines the Synchronise's log then holds, in its order, and the counts. It
// changes nothing, not the secondary root, the scrap directory or the log, and ends with the
// exit code and the message the Synchronise ends with.
TEST_F(QuitRunTest, PreviewWritesTheSynchronisesStepsAndChangesNothing)
{
    fixture::TempTree out("tf_e2e_out_");
    struct Case {
        const char *what;
        const char *primary;  // below the case's folder
        const char *secondary;
        bool lossy;           // a name outside the code page in the primary
        unsigned long exit_code;
    };
    const Case cases[] = {
        {"replaces, removes and copies a directory", "P", "S", false, 0},
        {"makes the secondary root", "P", "new\\S", false, 0},
        {"leaves names alone", "P", "S", true, 2},
        {"finds no primary", "none", "S", false, 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        forget_settings();
        std::string at = path(std::to_string(i));
        tree_.dir(std::to_string(i));
        make_tree(at + "\\P", {{"a.txt", "newer text"}, {"d", DIR_MARK}, {"d\\in.txt", "in"}});
        if (std::string(c.secondary) == "S")
            make_tree(at + "\\S", {{"a.txt", "old"}, {"x.txt", "extra"}});
        if (c.lossy) {
            std::wstring wide(at.begin(), at.end());
            HANDLE file = CreateFileW((wide + L"\\P\\\x65E5\x672C.txt").c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            CloseHandle(file);
        }
        std::vector<std::string> arguments = {"-primary", at + "\\" + c.primary, "-secondary",
                                              at + "\\" + c.secondary, "-scrap", at + "\\SC",
                                              "-log", at + "\\log.txt"};
        Listing before = listing_of(at);
        std::vector<std::string> preview_arguments = {"-quit", "-preview"};
        preview_arguments.insert(preview_arguments.end(), arguments.begin(), arguments.end());
        ProgramRun preview = program_run(preview_arguments, out.path("preview.txt"));
        EXPECT_TRUE(preview.finished);
        EXPECT_EQ(preview.exit_code, c.exit_code);
        EXPECT_EQ(listing_of(at), before);
        std::vector<std::string> shown = fixture::log_lines_of(preview.output);
        ASSERT_GE(shown.size(), 3u) << preview.output;
        EXPECT_EQ(shown.front(), "Preview at <now>");
        std::string counts = shown.back();
        EXPECT_EQ(counts.rfind("Would copy ", 0), 0u) << counts;
        if (i == 0)
            EXPECT_EQ(counts, "Would copy 2 files (12 bytes), move 2 objects to scrap, delete 0 and "
                              "leave 0 alone.");

        std::vector<std::string> arguments_quit = {"-quit"};
        arguments_quit.insert(arguments_quit.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(run(arguments_quit, c.exit_code), preview.boxes);
        std::vector<std::string> logged = log_lines(at + "\\log.txt");
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.front(), "Twinfolds at <now>");
        // The blocks without their first lines, and the report without its counts.
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end() - 2),
                  std::vector<std::string>(logged.begin() + 1, logged.end()));
        if (c.exit_code != 1)
            EXPECT_NE(listing_of(at), before);
    }
}

// A path longer than the system takes is named as such, by its start and end.
TEST_F(QuitRunTest, APathTooLongForTheSystemIsNamed)
{
    // Made on the Unix side, which has no such limit.
    make_tree(path("P"), {{"a.txt", "a"}});
    std::string deep = fixture::unix_path(path("P"));
    ASSERT_FALSE(deep.empty());
    for (int i = 0; i < 3; i++)
        deep += "/" + std::string(90, 'd');
    ASSERT_TRUE(fixture::run_unix({"/bin/mkdir", "-p", deep}));
    std::vector<std::string> boxes =
        run({"-quit", "-primary", path("P"), "-secondary", path("S")}, 1);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string start = "The path " + path("");
    const std::string end = std::string(40, 'd') + " is longer than the 259 characters Windows allows";
    EXPECT_EQ(boxes[0].rfind(start, 0), 0u) << boxes[0];
    ASSERT_GT(boxes[0].size(), end.size());
    EXPECT_EQ(boxes[0].substr(boxes[0].size() - end.size()), end) << boxes[0];
}

// An incomplete mirror names the first object left alone when no log lists them.
TEST_F(QuitRunTest, IncompleteMirrorNamesTheFirstObjectLeftAloneWithoutALog)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    const std::wstring wide(root_.begin(), root_.end());
    HANDLE file = CreateFileW((wide + L"\\P\\\x65E5\x672C.txt").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(run({"-quit", "-primary", path("P"), "-secondary", path("S")}, 2),
              std::vector<std::string>{
                  "Mirror incomplete: " + path("P\\??.txt") +
                  " was left alone on both sides (the name has characters outside the "
                  "program's code page); with logging on, the log lists every object left alone"});
    EXPECT_EQ(listing("S"), (Listing{{"a.txt", "a"}}));
    // With a log, the log names them.
    EXPECT_EQ(run({"-quit", "-log", path("log.txt")}, 2),
              std::vector<std::string>{
                  "Mirror incomplete: names that cannot be used exactly, and objects that are "
                  "not files or directories, were left alone on both sides (the log names them)"});
}

TEST_F(QuitRunTest, NestedRootsAreRefusedAndNothingChanges)
{
    struct Case {
        std::vector<std::string> arguments;  // "@" stands for the fixture's root
        const char *box;
    };
    const Case cases[] = {
        {{"-quit", "-primary", "@\\P", "-secondary", "@\\P\\new", "-log", "@\\log.txt"},
         "Secondary directory @\\P\\new lies inside primary directory @\\P"},
        {{"-quit", "-primary", "@\\P", "-secondary", "@\\S", "-scrap", "@\\S\\old", "-log",
          "@\\log.txt"},
         "Scrap directory @\\S\\old lies inside secondary directory @\\S"},
    };
    make_tree(path("P"), {{"a.txt", "a"}});
    make_tree(path("S"), {{"s.txt", "s"}});
    Listing before = listing_of(root_);
    auto at_root = [this](const std::string &text) {
        std::string out;
        for (char c : text)
            out += c == '@' ? root_ : std::string(1, c);
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        std::vector<std::string> arguments;
        for (const std::string &argument : c.arguments)
            arguments.push_back(at_root(argument));
        remove_tree(path("log.txt"));
        EXPECT_EQ(run(arguments, 1), std::vector<std::string>{at_root(c.box)});
        // Nothing in the trees; the log's block ends with the refusal.
        Listing after = listing_of(root_);
        after.erase("log.txt");
        EXPECT_EQ(after, before);
        std::vector<std::string> lines = log_lines(path("log.txt"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "error:" + at_root(c.box));
    }
}

// Settings an earlier start stored, each as REG_SZ text, with a run's trees: a Synchronise
// with them moves the secondary's old a.txt and its extra x.txt into the scrap directory.
class StoredSettingsTest : public QuitRunTest {
protected:
    void SetUp() override
    {
        QuitRunTest::SetUp();
        plant();
    }
    // The settings and the trees afresh.
    void plant()
    {
        forget_settings();
        for (const char *tree : {"P", "S", "SC"})
            remove_tree(path(tree));
        for (const auto &value : stored_with({{"Primary", path("P")}, {"Secondary", path("S")},
                                              {"Scrap", path("SC")}}))
            store_raw_setting(value.first, REG_SZ, value.second + '\0');
        make_tree(path("P"), {{"a.txt", "new text"}});
        make_tree(path("S"), {{"a.txt", "old"}, {"x.txt", "extra"}});
    }

    // The run moved what it replaced or removed into the scrap directory.
    void expect_scrap_used()
    {
        EXPECT_EQ(listing("S"), listing("P"));
        EXPECT_EQ(listing("SC"), (Listing{{"a.txt", "old"}, {"x.txt", "extra"}}));
    }
    void expect_nothing_done()
    {
        EXPECT_EQ(listing("P"), (Listing{{"a.txt", "new text"}}));
        EXPECT_EQ(listing("S"), (Listing{{"a.txt", "old"}, {"x.txt", "extra"}}));
        EXPECT_FALSE(exists(path("SC")));
    }
};

// A stored value that cannot be read stops a run from the command line with an error that
// names it, and it is still stored byte for byte after the program has ended, as are all the
// others: read as empty, a Scrap would have made the run delete what it should keep.
TEST_F(StoredSettingsTest, AValueThatCannotBeReadStopsTheRunAndStaysAsStored)
{
    const DWORD number = 7;
    const std::string dword(reinterpret_cast<const char *>(&number), 4);
    struct Case {
        const char *name;
        unsigned long type;
        std::string data;
        const char *why;
    };
    const Case cases[] = {
        {"Scrap", REG_DWORD, dword, "it is of type REG_DWORD, not text"},
        {"Scrap", REG_BINARY, std::string("C:\\\0\xff", 5), "it is of type REG_BINARY, not text"},
        {"Scrap", REG_MULTI_SZ, path("SC") + std::string(2, '\0'),
         "it is of type REG_MULTI_SZ, not text"},
        {"Scrap", REG_SZ, std::string(260, 'c') + '\0', "it holds 260 characters, at most 259 fit"},
        {"Scrap", REG_SZ, std::string(1024, 'c') + '\0',
         "it holds 1024 characters, at most 259 fit"},
        // More than the store once read at all, with values listed after it.
        {"Primary", REG_SZ, std::string(2000, 'p') + '\0',
         "it holds 2000 characters, at most 259 fit"},
        {"LogFile", REG_EXPAND_SZ, std::string(300, 'l') + '\0',
         "it holds 300 characters, at most 259 fit"},
        {"Secondary", REG_DWORD, dword, "it is of type REG_DWORD, not text"},
        {"TimeRes", REG_SZ, std::string("99999", 6), "99999 lies outside 0 to 32767"},
        {"TimeRes", REG_SZ, std::string("abc", 4), "\"abc\" is not a whole number"},
        {"TimeRes", REG_SZ, std::string("", 1), "\"\" is not a whole number"},
        {"TimeRes", REG_BINARY, dword, "it is of type REG_BINARY, not text"},
        {"Newer", REG_SZ, std::string("5", 2), "5 lies outside 0 to 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        store_raw_setting(c.name, c.type, c.data);
        std::map<std::string, RawSetting> stored = stored_raw_settings();
        EXPECT_EQ(run({"-quit"}, 1),
                  std::vector<std::string>{
                      std::string("Stored setting HKEY_CURRENT_USER\\Software\\Brackenhill\\"
                                  "Twinfolds\\Twinfolds\\") +
                      c.name + " cannot be used: " + c.why +
                      ". It stays as stored until it is set again."});
        expect_nothing_done();
        EXPECT_EQ(stored_raw_settings(), stored);
        plant();
    }
}

namespace {

const char workspaces_key[] = "Software\\Brackenhill\\Twinfolds\\Twinfolds\\Workspaces";

// Every value of a workspace's key (name empty: of the workspaces' key), as stored.
std::map<std::string, RawSetting> workspace_values(const std::string &workspace)
{
    std::map<std::string, RawSetting> values;
    std::string path = std::string(workspaces_key) + (workspace.empty() ? "" : "\\" + workspace);
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    std::vector<char> data(65536);
    for (DWORD index = 0;; index++) {
        char name[256];
        DWORD name_size = sizeof name;
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE *>(data.data()), &data_size) != ERROR_SUCCESS)
            break;
        values[name] = RawSetting{type, std::string(data.data(), data_size)};
    }
    RegCloseKey(key);
    return values;
}

void store_workspace_value(const std::string &workspace, const char *name, DWORD type,
                           const std::string &data)
{
    std::string path = std::string(workspaces_key) + (workspace.empty() ? "" : "\\" + workspace);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace

// A stored workspace whose values cannot be used stops a scheduled run that names it (a
// refused line, exit code 3) and one that finds it current (exit code 1), with a message that
// names the workspace and the value; nothing runs, and the workspace stays as stored.
TEST_F(StoredSettingsTest, ADamagedWorkspaceStopsTheRunAndStaysAsStored)
{
    const DWORD number = 1;
    const std::string dword(reinterpret_cast<const char *>(&number), 4);
    const std::string key = "Stored setting HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds\\"
                            "Twinfolds\\Workspaces\\Photos\\";
    struct Case {
        const char *name;
        DWORD type;
        std::string data;
        std::string message;
    };
    const Case cases[] = {
        {"Scrap", REG_DWORD, dword,
         key + "Scrap cannot be used: it is of type REG_DWORD, not text. It stays as stored "
               "until it is set again."},
        {"TimeRes", REG_SZ, std::string("soon", 5),
         key + "TimeRes cannot be used: \"soon\" is not a whole number. It stays as stored until "
               "it is set again."},
        {"RuleCount", REG_SZ, std::string("2", 2),
         "Stored workspace \"Photos\" cannot be used: its RuleCount gives 2 rules, but 1 Rule "
         "values are stored. It stays as stored."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &value : stored_with({{"Primary", path("P")}, {"Secondary", path("S")},
                                              {"Scrap", path("SC")}, {"RuleCount", "1"},
                                              {"Rule1", "...\\never"}}))
            store_workspace_value("Photos", value.first.c_str(), REG_SZ, value.second + '\0');
        store_workspace_value("Photos", c.name, c.type, c.data);
        std::map<std::string, RawSetting> stored = workspace_values("Photos");

        EXPECT_EQ(run({"-workspace", "Photos", "-quit"}, 3), std::vector<std::string>{c.message});
        expect_nothing_done();
        EXPECT_EQ(workspace_values("Photos"), stored);

        store_workspace_value("", "Current", REG_SZ, std::string("Photos", 7));
        EXPECT_EQ(run({"-quit"}, 1), std::vector<std::string>{c.message});
        expect_nothing_done();
        EXPECT_EQ(workspace_values("Photos"), stored);
        plant();
    }
}

// A REG_EXPAND_SZ text is used expanded, and stays stored unexpanded.
TEST_F(StoredSettingsTest, AnExpandableValueIsExpandedAndStaysAsStored)
{
    SetEnvironmentVariableA("TF_E2E_ROOT", root_.c_str());
    std::string scrap("%TF_E2E_ROOT%\\SC");
    store_raw_setting("Scrap", REG_EXPAND_SZ, scrap + '\0');
    std::map<std::string, RawSetting> stored = stored_raw_settings();
    EXPECT_EQ(run({"-quit"}), std::vector<std::string>{});
    SetEnvironmentVariableA("TF_E2E_ROOT", nullptr);
    expect_scrap_used();
    EXPECT_EQ(stored_raw_settings(), stored);
}

// With the stored auto-increment box on, each run's scrap goes into a folder of its own named
// by the system's time, which the log's header names; the second run leaves the first's alone.
TEST_F(StoredSettingsTest, AutoIncrementGivesEachRunItsOwnScrapFolder)
{
    store_raw_setting("AutoIncrement", REG_SZ, std::string("1", 2));
    std::vector<std::string> folders;
    // The second version a second newer than the first.
    ULONGLONG time = fixture::FIXTURE_FILETIME;
    for (const char *text : {"new text", "newest text"}) {
        remove_tree(path("P"));
        make_tree(path("P"), {{"a.txt", text}}, time += 10000000);
        EXPECT_EQ(run({"-quit", "-log", path("log.txt")}), std::vector<std::string>{});
        std::vector<std::string> lines = log_lines(path("log.txt"));
        const std::string head = "Scrap folder " + path("SC") + "\\";
        auto named = std::find_if(lines.rbegin(), lines.rend(), [&](const std::string &line) {
            return line.rfind(head, 0) == 0;
        });
        ASSERT_NE(named, lines.rend());
        folders.push_back(named->substr(head.size()));
        EXPECT_TRUE(std::regex_match(folders.back(),
                                     std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d( \(\d+\))?)")))
            << folders.back();
    }
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_LT(folders[0], folders[1]);
    EXPECT_EQ(listing("SC"), (Listing{{folders[0], DIR_MARK},
                                      {folders[0] + "\\a.txt", "old"},
                                      {folders[0] + "\\x.txt", "extra"},
                                      {folders[1], DIR_MARK},
                                      {folders[1] + "\\a.txt", "new text"}}));
}

// A value the command line gives replaces the one that could not be read: the run uses it,
// and it is stored.
TEST_F(StoredSettingsTest, TheCommandLineReplacesAValueThatCannotBeRead)
{
    store_raw_setting("Scrap", REG_DWORD, std::string("\x07\0\0\0", 4));
    EXPECT_EQ(run({"-quit", "-scrap", path("SC")}), std::vector<std::string>{});
    expect_scrap_used();
    EXPECT_EQ(stored_raw_settings()["Scrap"], (RawSetting{REG_SZ, path("SC") + '\0'}));
}

// A refused command line changes nothing that is stored: the next plain run still has its
// scrap directory and the stored options.
TEST_F(StoredSettingsTest, ARefusedCommandLineChangesNothingStored)
{
    const char *time_res = "\": the time resolution is a whole number of hundredths of a second "
                           "from 0 to 32767";
    struct Case {
        std::vector<std::string> arguments;
        std::string box;
    };
    const Case cases[] = {
        {{"-quit", "~scrap", "-bogus"},
         "Bad command line argument \"-bogus\": there is no such option"},
        {{"-quit", "-newer", "-bogus"},
         "Bad command line argument \"-bogus\": there is no such option"},
        {{"-quit", "-timeres", "99999"}, std::string("-timeres \"99999") + time_res},
        {{"-quit", "-timeres", "abc"}, std::string("-timeres \"abc") + time_res},
        {{"-quit", "-timeres", ""}, std::string("-timeres \"") + time_res},
        // Empty, the rule would keep the whole primary out and leave x.txt to be deleted.
        {{"-quit", "-rule", ""},
         "-rule \"\": a rule of no characters or only spaces would keep every path out of the "
         "run"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        std::map<std::string, RawSetting> stored = stored_raw_settings();
        EXPECT_EQ(run(c.arguments, 3), std::vector<std::string>{c.box});
        expect_nothing_done();
        EXPECT_EQ(stored_raw_settings(), stored);
        EXPECT_EQ(run({"-quit"}), std::vector<std::string>{});
        expect_scrap_used();
        EXPECT_EQ(stored_raw_settings(), stored);
        plant();
    }
}

// Two scheduled-style runs on one log: with "Append to log file" stored on the log keeps the
// earlier text and both runs' blocks; off, the second run's block alone.
TEST_F(QuitRunTest, AppendToLogFileDecidesWhatTheLogKeeps)
{
    const std::string earlier = "an earlier log\r\n";
    for (const char *append : {"1", "0"}) {
        SCOPED_TRACE(append);
        forget_settings();
        store_raw_setting("Logappend", REG_SZ, std::string(append) + '\0');
        remove_tree(path("P"));
        remove_tree(path("S"));
        fixture::write_file(path("log.txt"), earlier);
        std::vector<std::string> copied;
        for (const char *file : {"a.txt", "b.txt"}) {
            make_tree(path("P"), {{file, file}});
            EXPECT_EQ(run({"-quit", "-primary", path("P"), "-secondary", path("S"), "-log",
                           path("log.txt")}),
                      std::vector<std::string>{});
            copied.push_back("copy:" + path("P\\") + file + " to " + path("S\\") + file);
        }
        std::string text = read_file(path("log.txt"));
        EXPECT_EQ(text.rfind(earlier, 0) == 0, append[0] == '1') << text;
        std::vector<std::string> blocks, copies;
        for (const std::string &line : log_lines(path("log.txt"))) {
            if (line.rfind("Twinfolds at ", 0) == 0)
                blocks.push_back(line);
            else if (line.rfind("copy:", 0) == 0)
                copies.push_back(line);
        }
        EXPECT_EQ(blocks.size(), append[0] == '1' ? 2u : 1u);
        EXPECT_EQ(copies, append[0] == '1' ? copied : std::vector<std::string>{copied[1]});
    }
}

// Where the README and the help say the settings are: every key under HKEY_CURRENT_USER that
// they name holds the values a run stores.
TEST_F(QuitRunTest, TheReadmeAndTheHelpNameTheKeyOfTheStoredSettings)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    EXPECT_EQ(run({"-quit", "-primary", path("P"), "-secondary", path("S")}),
              std::vector<std::string>{});
    const char *source = getenv("TF_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const char root[] = "HKEY_CURRENT_USER\\";
    for (const char *document : {"/README.md", "/resources/help/main.html"}) {
        std::string name = std::string("Z:") + source + document;
        for (char &c : name)
            c = c == '/' ? '\\' : c;
        std::string text = read_file(name);
        int named = 0;
        for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at + 1)) {
            // The key's name ends where the Markdown or the HTML code span does.
            size_t start = at + sizeof root - 1;
            std::string key = text.substr(start, text.find_first_of("`<", start) - start);
            char data[512] = "";
            DWORD size = sizeof data;
            EXPECT_EQ(SHGetValueA(HKEY_CURRENT_USER, key.c_str(), "Primary", nullptr, data, &size),
                      static_cast<DWORD>(ERROR_SUCCESS)) << document << " names " << key;
            EXPECT_EQ(data, path("P")) << document << " names " << key;
            named++;
        }
        EXPECT_GT(named, 0) << document;
    }
}

// The roots above are made under names from the process id: a tree that an earlier run's
// process of the same id left behind must not stand in the way of the next root.
TEST(FixtureNames, ANameAnEarlierRunLeftIsPassedOver)
{
    const std::string stem = "tf_e2e_taken_";
    const std::string first = fixture::unique_path(stem);
    const size_t cut = first.rfind('_') + 1;
    const int serial = std::stoi(first.substr(cut));
    std::vector<std::string> left;
    for (int i = 1; i <= 3; i++) {
        left.push_back(first.substr(0, cut) + std::to_string(serial + i));
        ASSERT_TRUE(CreateDirectoryA(left.back().c_str(), nullptr)) << left.back();
    }
    const std::string next = fixture::unique_path(stem);
    EXPECT_TRUE(CreateDirectoryA(next.c_str(), nullptr)) << next;
    RemoveDirectoryA(next.c_str());
    for (const std::string &name : left)
        RemoveDirectoryA(name.c_str());
}

}  // namespace
