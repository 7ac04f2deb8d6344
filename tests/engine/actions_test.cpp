// The synchronisation actions on real trees under the temporary directory: each test sets
// up a primary, a secondary and a scrap directory and a log file, runs actions on entries
// of a tree root, and compares the three directories and the log as wholes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/names.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "engine/scan.h"
#include "engine/tree.h"
#include "fixture.h"
#include "toolkit/base/strings.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/partials.h"
#include "toolkit/services/shell.h"
#include "toolkit/services/stream.h"

namespace {

// The run the engine's operations are given, set up afresh by each test.
Run test_run;

using fixture::Listing;
using fixture::exists;

// The record of partial copies that a test keeps, apart from the program's.
const char TEST_PARTIALS_KEY[] = "HKEY_CURRENT_USER\\Software\\Brackenhill\\Twinfolds Tests\\Partials";

// Every object below dir by relative path: a file's content ("" when unreadable), or "<dir>";
// links to directories are not entered.
Listing listing(const std::string &dir)
{
    return fixture::tree_listing(dir, "", false);
}

// The progress hook as the progress window would drive it: every step is recorded, and a
// cancel request turns the next step into the cancel error.
std::vector<std::string> progress_paths;
bool cancel_requested;

ErrorBlock *record_progress(const char *path)
{
    progress_paths.push_back(path);
    return cancel_requested ? error_from_number(0x106) : nullptr;
}

class Actions : public ::testing::Test {
protected:
    void SetUp() override
    {
        run_init(&test_run, filing_system(), 0, 0);
        // The application's rows for the errors the actions raise, so their texts are known.
        static const ErrorTableRow app_rows[] = {
            {0x106, "{ECANCEL}"}, {ERR_PRIMARY_EMPTY, "{EEMPTY}"}, {0, nullptr}};
        static ErrorTableLink link;
        if (!link.table)
            error_table_register(app_rows, &link);
        top_ = fixture::unique_path("tf-actions-");
        ASSERT_TRUE(CreateDirectoryA(top_.c_str(), nullptr));
        ASSERT_EQ(tree_init(&test_run.trees), nullptr);
        ASSERT_EQ(tree_root_alloc(&test_run.trees, &root_), nullptr);
        progress_paths.clear();
        cancel_requested = false;
        progress_set_handler(record_progress);
        begin_case("t");
    }

    void TearDown() override
    {
        close_log();
        EXPECT_EQ(partials_close(nullptr), nullptr);
        progress_set_handler(nullptr);
        progress_set_noter(nullptr);
        progress_run_end();
        test_run.primary_root[0] = test_run.secondary_root[0] = test_run.scrap_root[0] = 0;
        test_run.log_path[0] = 0;
        tree_root_free(&test_run.trees, root_);
        run_free(&test_run);
        // A tree with links goes from the Unix side, where removal never follows a link.
        if (!with_links_ || !fixture::remove_tree_unix(top_))
            fixture::remove_tree(top_);
    }

    // Fresh primary, secondary and scrap directories under top\name, and a fresh log.
    void begin_case(const std::string &name)
    {
        close_log();
        progress_paths.clear();
        std::string base = top_ + "\\" + name;
        CreateDirectoryA(base.c_str(), nullptr);
        primary_ = base + "\\P";
        secondary_ = base + "\\S";
        scrap_ = base + "\\X";
        for (const std::string *dir : {&primary_, &secondary_, &scrap_})
            ASSERT_TRUE(CreateDirectoryA(dir->c_str(), nullptr)) << *dir;
        strings_copy(test_run.primary_root, primary_.c_str(), RUN_PATH_SIZE);
        strings_copy(test_run.secondary_root, secondary_.c_str(), RUN_PATH_SIZE);
        strings_copy(test_run.scrap_root, scrap_.c_str(), RUN_PATH_SIZE);
        open_log(base + "\\log.txt");
    }

    void open_log(const std::string &path)
    {
        close_log();
        log_path_ = path;
        strings_copy(test_run.log_path, path.c_str(), RUN_PATH_SIZE);
        ASSERT_EQ(test_run.filing->stream_open(path.c_str(), 'w', &test_run.log), nullptr);
    }

    void close_log()
    {
        if (test_run.log) {
            EXPECT_EQ(test_run.filing->stream_close(test_run.log, nullptr), nullptr);
        }
        test_run.log = nullptr;
    }

    // The log as written so far; the stream is closed to get it.
    std::string log_text()
    {
        close_log();
        return fixture::read_file(log_path_, "");
    }

    // The tree holds just the chain of records down to relative; returns the last one.
    int32_t entry(const std::string &relative)
    {
        tree_root_free(&test_run.trees, root_);
        EXPECT_EQ(tree_root_alloc(&test_run.trees, &root_), nullptr);
        tree_root(&test_run.trees, root_)->root_path = test_run.secondary_root;
        int32_t index = -1;
        size_t start = 0;
        for (;;) {
            size_t end = relative.find('\\', start);
            std::string name = relative.substr(start, end == std::string::npos ? end : end - start);
            EXPECT_EQ(tree_insert_entry(&test_run.trees, root_, index + 1, index), nullptr);
            index++;
            TreeEntry *record = tree_entry(&test_run.trees, root_, index);
            EXPECT_EQ(names_store(&test_run.trees.names, name.c_str(), &record->name), nullptr);
            record->child_count = end == std::string::npos ? CHILDREN_FILE : 0;
            if (end == std::string::npos)
                return index;
            start = end + 1;
        }
    }

    static void make_dir(const std::string &path)
    {
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    }
    static void make_file(const std::string &path, const std::string &content)
    {
        fixture::write_file(path, content);
    }
    // Every file below dir with its last-write time and whether it is read-only.
    static Listing stamps(const std::string &dir)
    {
        Listing out;
        fixture::walk_tree(dir, [&](const std::string &relative, DWORD attributes) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                FILETIME time = write_time(dir + "\\" + relative);
                out[relative] = std::to_string(time.dwHighDateTime) + ":" + std::to_string(time.dwLowDateTime)
                                + (attributes & FILE_ATTRIBUTE_READONLY ? " read-only" : "");
            }
            return true;
        });
        return out;
    }
    static FILETIME write_time(const std::string &path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
        return data.ftLastWriteTime;
    }
    static void set_write_time(const std::string &path, FILETIME time)
    {
        ULARGE_INTEGER value = {{time.dwLowDateTime, time.dwHighDateTime}};
        ASSERT_TRUE(fixture::set_file_time(path, value.QuadPart)) << path;
    }

    // A symbolic link at link to target; false (skip) when none can be made here.
    bool symlink(const std::string &target, const std::string &link)
    {
        with_links_ = true;
        return fixture::make_symlink(target, link);
    }

    std::string top_, primary_, secondary_, scrap_, log_path_;
    int32_t root_ = -1;
    bool with_links_ = false;
};

TEST_F(Actions, ReplacingCopyMovesTheOldFileToScrapThenCopies)
{
    const FILETIME stamp = {0x40000000u, 0x01D5C0A0u};
    const struct {
        const char *name;
        bool to_primary;
        const char *in_scrap_before;  // a file already at the scrap path, or null
    } cases[] = {
        {"to-secondary", false, nullptr},
        {"to-secondary-scrap-taken", false, "oldest"},  // the rename fails: copied, then deleted
        {"to-primary", true, nullptr},
        {"to-primary-scrap-taken", true, "oldest"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        const std::string &from = c.to_primary ? secondary_ : primary_;
        const std::string &to = c.to_primary ? primary_ : secondary_;
        make_dir(from + "\\Docs");
        make_dir(to + "\\Docs");
        make_file(from + "\\Docs\\a.txt", "new");
        make_file(to + "\\Docs\\a.txt", "old");
        set_write_time(from + "\\Docs\\a.txt", stamp);
        if (c.in_scrap_before) {
            make_dir(scrap_ + "\\Docs");
            make_file(scrap_ + "\\Docs\\a.txt", c.in_scrap_before);
        }

        int32_t index = entry("Docs\\a.txt");
        ErrorBlock *e = c.to_primary ? actions_copy_to_primary(&test_run, root_, index, true)
                                     : actions_copy_to_secondary(&test_run, root_, index, true);
        ASSERT_EQ(e, nullptr) << e->text;

        EXPECT_EQ(log_text(), "move:" + to + "\\Docs\\a.txt to " + scrap_ + "\\Docs\\a.txt\r\n"
                              "copy:" + from + "\\Docs\\a.txt to " + to + "\\Docs\\a.txt\r\n");
        const Listing docs = {{"Docs", "<dir>"}, {"Docs\\a.txt", "new"}};
        EXPECT_EQ(listing(from), docs);
        EXPECT_EQ(listing(to), docs);
        EXPECT_EQ(listing(scrap_), (Listing{{"Docs", "<dir>"}, {"Docs\\a.txt", "old"}}));
        FILETIME copied = write_time(to + "\\Docs\\a.txt");
        EXPECT_EQ(CompareFileTime(&stamp, &copied), 0);
        EXPECT_EQ(progress_paths, std::vector<std::string>{from + "\\Docs\\a.txt"});
    }
}

TEST_F(Actions, CopyWithoutReplaceOrScrapOverwritesInPlace)
{
    make_file(primary_ + "\\a.txt", "new");
    make_file(secondary_ + "\\a.txt", "old");
    int32_t index = entry("a.txt");
    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, index, false), nullptr);
    test_run.scrap_root[0] = 0;
    make_file(primary_ + "\\a.txt", "newer");
    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, index, true), nullptr);

    EXPECT_EQ(listing(secondary_), (Listing{{"a.txt", "newer"}}));
    EXPECT_TRUE(listing(scrap_).empty());
    const std::string copy = "copy:" + primary_ + "\\a.txt to " + secondary_ + "\\a.txt\r\n";
    EXPECT_EQ(log_text(), copy + copy);
}

TEST_F(Actions, RemovingADirectoryWithScrapMovesItWhole)
{
    const struct {
        const char *name;
        bool scrap_taken;  // part of the directory is in scrap already: merged by copying
    } cases[] = {{"fresh", false}, {"merge", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        make_dir(secondary_ + "\\Extra");
        make_dir(secondary_ + "\\Extra\\empty");
        make_dir(secondary_ + "\\Extra\\sub");
        make_file(secondary_ + "\\Extra\\f1", "1");
        make_file(secondary_ + "\\Extra\\sub\\f2", "2");
        Listing expected = {{"Extra", "<dir>"},      {"Extra\\empty", "<dir>"}, {"Extra\\sub", "<dir>"},
                            {"Extra\\f1", "1"},      {"Extra\\sub\\f2", "2"}};
        if (c.scrap_taken) {
            make_dir(scrap_ + "\\Extra");
            make_dir(scrap_ + "\\Extra\\sub");
            make_file(scrap_ + "\\Extra\\sub\\f2", "older");
            make_file(scrap_ + "\\Extra\\keep", "k");
            expected["Extra\\keep"] = "k";
        }

        ASSERT_EQ(actions_remove_secondary(&test_run, root_, entry("Extra")), nullptr);
        EXPECT_TRUE(listing(secondary_).empty());
        EXPECT_EQ(listing(scrap_), expected);
        EXPECT_EQ(log_text(), "move:" + secondary_ + "\\Extra to " + scrap_ + "\\Extra\r\n");
        EXPECT_EQ(progress_paths, std::vector<std::string>{secondary_ + "\\Extra"});
    }
}

TEST_F(Actions, MoveByCopyDeletesAsItGoes)
{
    // The road of a move between volumes, where no rename is possible.
    make_dir(secondary_ + "\\D");
    make_dir(secondary_ + "\\D\\e");
    make_file(secondary_ + "\\D\\e\\f", "f");
    ASSERT_EQ(actions_copy_tree(&test_run, (secondary_ + "\\D").c_str(), (scrap_ + "\\D").c_str(), true), nullptr);
    EXPECT_TRUE(listing(secondary_).empty());
    EXPECT_EQ(listing(scrap_), (Listing{{"D", "<dir>"}, {"D\\e", "<dir>"}, {"D\\e\\f", "f"}}));
}

TEST_F(Actions, RemovingWithoutScrapDeletesTheTreeWithOneLine)
{
    test_run.scrap_root[0] = 0;
    make_dir(secondary_ + "\\Extra");
    make_dir(secondary_ + "\\Extra\\sub");
    make_file(secondary_ + "\\Extra\\sub\\f", "f");
    make_file(secondary_ + "\\keep", "k");
    ASSERT_EQ(actions_remove_secondary(&test_run, root_, entry("Extra")), nullptr);
    EXPECT_EQ(listing(secondary_), (Listing{{"keep", "k"}}));
    EXPECT_TRUE(listing(scrap_).empty());
    EXPECT_EQ(log_text(), "remove:" + secondary_ + "\\Extra\r\n");
}

TEST_F(Actions, CopyingADirectoryMakesMissingParentsAndEmptyDirectories)
{
    make_dir(primary_ + "\\a");
    make_dir(primary_ + "\\a\\b");
    make_dir(primary_ + "\\a\\b\\Docs");
    make_dir(primary_ + "\\a\\b\\Docs\\empty");
    make_dir(primary_ + "\\a\\b\\Docs\\sub");
    make_file(primary_ + "\\a\\b\\Docs\\f", "f");
    make_file(primary_ + "\\a\\b\\Docs\\sub\\g", "g");
    RemoveDirectoryA(secondary_.c_str());  // not even the secondary root is there

    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, entry("a\\b\\Docs"), false), nullptr);
    EXPECT_EQ(listing(secondary_), listing(primary_));
    EXPECT_TRUE(listing(scrap_).empty());
    EXPECT_EQ(log_text(), "copy:" + primary_ + "\\a\\b\\Docs to " + secondary_ + "\\a\\b\\Docs\r\n");
}

TEST_F(Actions, TheLogFileIsNeitherCopiedNorMoved)
{
    // A log file at the top of the primary, as the entry being copied.
    open_log(primary_ + "\\log.txt");
    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, entry("log.txt"), false), nullptr);
    EXPECT_TRUE(listing(secondary_).empty());

    // Inside a primary directory that is copied whole.
    begin_case("inside");
    make_dir(primary_ + "\\Docs");
    make_file(primary_ + "\\Docs\\a.txt", "a");
    open_log(primary_ + "\\Docs\\log.txt");
    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, entry("Docs"), false), nullptr);
    EXPECT_EQ(listing(secondary_), (Listing{{"Docs", "<dir>"}, {"Docs\\a.txt", "a"}}));

    // On the secondary, as an extra entry taken away to scrap.
    begin_case("secondary");
    open_log(secondary_ + "\\log.txt");
    ASSERT_EQ(actions_remove_secondary(&test_run, root_, entry("log.txt")), nullptr);
    EXPECT_TRUE(listing(scrap_).empty());
    EXPECT_EQ(log_text(), "move:" + secondary_ + "\\log.txt to " + scrap_ + "\\log.txt\r\n");
    EXPECT_EQ(listing(secondary_).count("log.txt"), 1u);
}

TEST_F(Actions, CancelEndsTheActionAtItsProgressStep)
{
    make_dir(primary_ + "\\Docs");
    make_dir(secondary_ + "\\Docs");
    make_file(primary_ + "\\Docs\\a.txt", "new");
    make_file(secondary_ + "\\Docs\\a.txt", "old");
    make_file(primary_ + "\\b.txt", "b");
    make_file(secondary_ + "\\extra.txt", "x");
    cancel_requested = true;

    // The replaced object is untouched: nothing of a replace is made before its step.
    ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry("Docs\\a.txt"), true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0x106);
    EXPECT_STREQ(e->text, "Cancelled!");
    e = actions_copy_to_secondary(&test_run, root_, entry("b.txt"), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0x106);
    EXPECT_STREQ(e->text, "Cancelled!");
    e = actions_remove_secondary(&test_run, root_, entry("extra.txt"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0x106);
    EXPECT_STREQ(e->text, "Cancelled!");

    EXPECT_EQ(listing(secondary_), (Listing{{"Docs", "<dir>"}, {"Docs\\a.txt", "old"}, {"extra.txt", "x"}}));
    EXPECT_TRUE(listing(scrap_).empty());
    EXPECT_EQ(log_text(), "");
}

// The files of a directory copied whole are noted as the copy reaches them, and a cancel
// asked for at a note ends the copy there: nothing is under the directory's own name, its
// partial directory stays recorded as it is, and the next run takes that away and copies the
// directory whole.
std::vector<std::string> noted_paths;
std::string cancel_at;  // the note that asks for the cancel; "" for none

ErrorBlock *note_and_cancel(const char *path)
{
    noted_paths.push_back(path ? path : "");
    if (!cancel_at.empty() && path && cancel_at == path)
        cancel_requested = true;
    return cancel_requested ? error_from_number(0x106) : nullptr;
}

// The names recorded in the open record of partial copies.
std::vector<std::string> recorded_partials()
{
    std::vector<std::string> names;
    char path[RUN_PATH_SIZE];
    char final[RUN_PATH_SIZE];
    bool finished = false;
    for (uint32_t i = 0; partials_at(i, path, sizeof path, final, sizeof final, &finished) == nullptr && !finished; i++)
        names.push_back(path);
    return names;
}

TEST_F(Actions, ADirectoryCopiedWholeIsNotedFileByFileAndCancelledAtANote)
{
    ASSERT_EQ(partials_open(TEST_PARTIALS_KEY), nullptr);
    make_dir(primary_ + "\\Docs");
    make_dir(primary_ + "\\Docs\\sub");
    make_file(primary_ + "\\Docs\\a.txt", "a");
    make_file(primary_ + "\\Docs\\sub\\b.txt", "b");
    make_file(primary_ + "\\Docs\\sub\\c.txt", "c");
    noted_paths.clear();
    cancel_at = primary_ + "\\Docs\\sub\\c.txt";
    progress_set_noter(note_and_cancel);
    ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry("Docs"), false);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "Cancelled!");
    EXPECT_EQ(noted_paths, (std::vector<std::string>{primary_ + "\\Docs\\a.txt",
                                                     primary_ + "\\Docs\\sub\\b.txt", cancel_at}));
    EXPECT_EQ(listing(secondary_), (Listing{{"~000", "<dir>"}, {"~000\\sub", "<dir>"},
                                            {"~000\\a.txt", "a"}, {"~000\\sub\\b.txt", "b"}}));
    EXPECT_EQ(recorded_partials(), (std::vector<std::string>{secondary_ + "\\~000"}));
    cancel_requested = false;
    cancel_at.clear();
    // The next run: its start takes the leftover away, and the copy goes again.
    e = actions_clear_partials(&test_run);
    ASSERT_EQ(e, nullptr) << e->text;
    EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry("Docs"), false), nullptr);
    progress_set_noter(nullptr);
    EXPECT_EQ(listing(secondary_), listing(primary_));
    EXPECT_TRUE(recorded_partials().empty());
}

// A file of several buffers is noted between them (with no path: the same file goes on), and
// a cancel there stops the copy part-way with the cancel's own error and takes away what it
// wrote: no file is left half written, under its own name or a partial one. As a file of its
// own and inside a directory copied whole.
TEST_F(Actions, ACancelBetweenTwoBuffersOfALargeFileLeavesNoPartOfIt)
{
    const std::string large(FS_COPY_BUFFER_SIZE * 3 + 100, 'L');
    const struct {
        const char *name;
        const char *copied;  // the entry copied
        const char *file;    // the large file's relative path
        const char *left;    // what the cancel may leave: the partial directory, empty
    } cases[] = {
        {"alone", "big.bin", "big.bin", ""},
        {"inside", "Docs", "Docs\\big.bin", "~000"},
    };
    ASSERT_EQ(partials_open(TEST_PARTIALS_KEY), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        make_dir(primary_ + "\\Docs");
        make_file(primary_ + "\\" + c.file, large);
        noted_paths.clear();
        cancel_requested = false;
        cancel_at.clear();
        progress_run_begin(test_run.filing);
        // The second buffer's note asks for the cancel.
        progress_set_noter([](const char *path) -> ErrorBlock * {
            noted_paths.push_back(path ? path : "");
            if (!path && progress_counts.file_done >= 2 * FS_COPY_BUFFER_SIZE)
                cancel_requested = true;
            return cancel_requested ? error_from_number(0x106) : nullptr;
        });
        ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry(c.copied), false);
        progress_set_noter(nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->text, "Cancelled!");
        EXPECT_EQ(progress_counts.file_done, 2u * FS_COPY_BUFFER_SIZE);
        EXPECT_EQ(progress_counts.file_length, large.size());
        EXPECT_EQ(progress_counts.copied, 0u);
        progress_run_end();
        // Inside a directory copied whole, only its partial directory is there, empty.
        Listing left = listing(secondary_);
        left.erase(c.left);
        EXPECT_TRUE(left.empty()) << left.begin()->first;
        // The next run takes the leftover away and copies it whole.
        cancel_requested = false;
        e = actions_clear_partials(&test_run);
        ASSERT_EQ(e, nullptr) << e->text;
        progress_run_begin(test_run.filing);
        EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry(c.copied), false), nullptr);
        EXPECT_EQ(progress_counts.copied, 1u);
        EXPECT_EQ(progress_counts.bytes, large.size());
        progress_run_end();
        EXPECT_EQ(listing(secondary_)[c.file], large);
        EXPECT_EQ(listing(secondary_).count(c.left), 0u);
        EXPECT_TRUE(recorded_partials().empty());
    }
}

// The counts of a run: files copied and their bytes, objects moved to scrap and removed.
TEST_F(Actions, TheCountsFollowTheActions)
{
    make_dir(primary_ + "\\Docs");
    make_file(primary_ + "\\Docs\\a.txt", "aaa");
    make_file(primary_ + "\\Docs\\b.txt", "bb");
    make_file(primary_ + "\\c.txt", "new c");
    make_file(secondary_ + "\\c.txt", "old c");
    make_file(secondary_ + "\\extra.txt", "x");
    make_file(secondary_ + "\\gone.txt", "g");
    progress_run_begin(test_run.filing);
    EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry("Docs"), false), nullptr);
    EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry("c.txt"), true), nullptr);
    EXPECT_EQ(actions_remove_secondary(&test_run, root_, entry("extra.txt")), nullptr);
    test_run.scrap_root[0] = 0;
    EXPECT_EQ(actions_remove_secondary(&test_run, root_, entry("gone.txt")), nullptr);
    ProgressCounts counts = progress_counts;
    progress_run_end();
    EXPECT_EQ(counts.copied, 3u);
    EXPECT_EQ(counts.bytes, 10u);
    EXPECT_EQ(counts.scrapped, 2u);
    EXPECT_EQ(counts.removed, 1u);
    EXPECT_EQ(counts.left_alone, 0u);
}

TEST_F(Actions, ASourceThatHasGoneIsPassedOver)
{
    const struct {
        const char *name;
        bool with_scrap;
    } cases[] = {{"scrap", true}, {"no-scrap", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        if (!c.with_scrap)
            test_run.scrap_root[0] = 0;
        EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry("gone.txt"), true), nullptr);
        EXPECT_EQ(actions_copy_to_primary(&test_run, root_, entry("gone.txt"), false), nullptr);
        EXPECT_EQ(actions_remove_secondary(&test_run, root_, entry("gone")), nullptr);
        EXPECT_TRUE(listing(primary_).empty());
        EXPECT_TRUE(listing(secondary_).empty());
        EXPECT_TRUE(listing(scrap_).empty());
    }
}

// The error of a move that meets found ("link", "file", "directory") at path in the scrap
// directory, where an object of the kind wanted must go.
std::string scrap_error(const std::string &found, const std::string &path, const std::string &wanted)
{
    return "The scrap directory holds a " + found + " " + path + " where a " + wanted
           + " must go: move it away.";
}

TEST_F(Actions, ALinkOrAnObjectOfTheOtherKindInScrapStopsTheMoveBeforeItActs)
{
    // Under Wine a move, a copy or a deletion at a link acts on what it leads to, outside the
    // three trees; an object of the other kind at a scrap path holds what an earlier run put
    // aside. Either ends the action with an error naming it, on the way to the scrap path, at
    // it, or below it in the walk of a directory; nothing has been moved or copied, and the
    // object that was to be replaced is still in its place.
    struct Object {
        const char *relative;
        char kind;  // 'f' a file, 'd' a directory, 'D' a link to the outside directory T,
                    // 'F' a link to the file T\precious.txt
    };
    const struct {
        const char *name;
        std::vector<Object> scrap;
        std::vector<Object> secondary;  // a file's content is its relative path
        char action;                    // 'c' a replacing copy, 'r' a removal
        const char *entry;
        const char *blocker;            // relative path in scrap of the object named
        const char *found;
        const char *wanted;
    } cases[] = {
        {"file where a directory must go", {{"Docs", 'f'}}, {{"Docs", 'd'}, {"Docs\\a.txt", 'f'}},
         'c', "Docs\\a.txt", "Docs", "file", "directory"},
        {"directory where a file must go", {{"a.txt", 'd'}, {"a.txt\\kept", 'f'}}, {{"a.txt", 'f'}},
         'c', "a.txt", "a.txt", "directory", "file"},
        {"file where a directory is moved", {{"Extra", 'f'}}, {{"Extra", 'd'}, {"Extra\\b", 'f'}},
         'r', "Extra", "Extra", "file", "directory"},
        {"file where an empty directory is moved", {{"Extra", 'f'}}, {{"Extra", 'd'}},
         'r', "Extra", "Extra", "file", "directory"},
        {"file in the way in the walk", {{"Extra", 'd'}, {"Extra\\sub", 'f'}},
         {{"Extra", 'd'}, {"Extra\\sub", 'd'}, {"Extra\\sub\\a.txt", 'f'}},
         'r', "Extra", "Extra\\sub", "file", "directory"},
        {"braces in the name", {{"{EME}", 'f'}}, {{"{EME}", 'd'}, {"{EME}\\a.txt", 'f'}},
         'c', "{EME}\\a.txt", "{EME}", "file", "directory"},
        {"directory link on the way", {{"Docs", 'D'}}, {{"Docs", 'd'}, {"Docs\\a.txt", 'f'}},
         'c', "Docs\\a.txt", "Docs", "link", "directory"},
        {"directory link deeper on the way", {{"Docs", 'd'}, {"Docs\\sub", 'D'}},
         {{"Docs", 'd'}, {"Docs\\sub", 'd'}, {"Docs\\sub\\a.txt", 'f'}},
         'c', "Docs\\sub\\a.txt", "Docs\\sub", "link", "directory"},
        {"directory link where a directory is moved", {{"Extra", 'D'}},
         {{"Extra", 'd'}, {"Extra\\a.txt", 'f'}}, 'r', "Extra", "Extra", "link", "directory"},
        {"file link where a file must go", {{"a.txt", 'F'}}, {{"a.txt", 'f'}},
         'c', "a.txt", "a.txt", "link", "file"},
        {"file link where a file is moved", {{"a.txt", 'F'}}, {{"a.txt", 'f'}},
         'r', "a.txt", "a.txt", "link", "file"},
        {"directory link in the walk", {{"Extra", 'd'}, {"Extra\\sub", 'D'}},
         {{"Extra", 'd'}, {"Extra\\sub", 'd'}, {"Extra\\sub\\a.txt", 'f'}},
         'r', "Extra", "Extra\\sub", "link", "directory"},
        {"file link in the walk", {{"Extra", 'd'}, {"Extra\\a.txt", 'F'}},
         {{"Extra", 'd'}, {"Extra\\a.txt", 'f'}}, 'r', "Extra", "Extra\\a.txt", "link", "file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        // What the links lead to holds a file of each name that a move through them would
        // overwrite.
        const std::string target = top_ + "\\" + c.name + "\\T";
        make_dir(target);
        make_file(target + "\\precious.txt", "p");
        make_file(target + "\\a.txt", "outside a");
        for (const Object &o : c.scrap) {
            const std::string path = scrap_ + "\\" + o.relative;
            if (o.kind == 'd')
                make_dir(path);
            else if (o.kind == 'f')
                make_file(path, "in the way");
            else if (!symlink(o.kind == 'D' ? target : target + "\\precious.txt", path))
                GTEST_SKIP() << "no symbolic links can be made here";
        }
        // A replacing copy has a newer file on the primary, in the same directories.
        for (const Object &o : c.secondary) {
            const std::string path = secondary_ + "\\" + o.relative;
            if (o.kind == 'd')
                make_dir(path);
            else
                make_file(path, o.relative);
            if (o.kind == 'd' && c.action == 'c')
                make_dir(primary_ + "\\" + o.relative);
        }
        if (c.action == 'c')
            make_file(primary_ + "\\" + c.entry, "new");
        const Listing primary_before = listing(primary_);
        const Listing secondary_before = listing(secondary_);
        const Listing scrap_before = listing(scrap_);
        const Listing target_before = listing(target);
        progress_paths.clear();

        int32_t index = entry(c.entry);
        ErrorBlock *e = c.action == 'c' ? actions_copy_to_secondary(&test_run, root_, index, true)
                                        : actions_remove_secondary(&test_run, root_, index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, 0);
        EXPECT_EQ(e->text, scrap_error(c.found, scrap_ + "\\" + c.blocker, c.wanted));
        EXPECT_EQ(listing(primary_), primary_before);
        EXPECT_EQ(listing(secondary_), secondary_before);
        EXPECT_EQ(listing(scrap_), scrap_before);
        EXPECT_EQ(listing(target), target_before);
        // The replacing copy ended after its progress step, before it copied anything.
        if (c.action == 'c') {
            EXPECT_EQ(progress_paths, std::vector<std::string>{primary_ + "\\" + c.entry});
        }
        EXPECT_EQ(log_text(), "move:" + secondary_ + "\\" + c.entry + " to " + scrap_ + "\\" + c.entry + "\r\n");
    }
}

TEST_F(Actions, AScrapErrorNamesALongPathByItsBeginningAndItsEnd)
{
    // The whole text fits the error block: the path loses its middle, not its end.
    const std::string name(259 - scrap_.size() - 7, 'n');
    make_file(scrap_ + "\\" + name, "in the way");
    make_dir(secondary_ + "\\" + name);
    make_file(secondary_ + "\\" + name + "\\a.txt", "a");
    ErrorBlock *e = actions_remove_secondary(&test_run, root_, entry(name));
    ASSERT_NE(e, nullptr);
    const std::string text = e->text;
    EXPECT_EQ(text.find("The scrap directory holds a file " + scrap_.substr(0, 40)), 0u) << text;
    EXPECT_NE(text.find(name.substr(name.size() - 80) + " where a directory must go: move it away."),
              std::string::npos) << text;
    EXPECT_EQ(listing(secondary_).count(name + "\\a.txt"), 1u);
}

TEST_F(Actions, ALinkMovedToScrapInsideADirectoryIsNeverWrittenThrough)
{
    // A directory only on the secondary goes to scrap whole, by one rename, with the links it
    // holds. A later run that moves an object to a scrap path through one of them, or onto
    // one, stops with an error naming it: neither what the link leads to nor the object to be
    // replaced is touched.
    const struct {
        const char *name;
        const char *entry;    // replaced by the second run
        const char *blocker;  // the link in scrap
        const char *wanted;
    } cases[] = {
        {"through a directory link", "Extra\\dl\\precious.txt", "Extra\\dl", "directory"},
        {"onto a file link", "Extra\\fl", "Extra\\fl", "file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        const std::string target = top_ + "\\" + c.name + "\\T";
        make_dir(target);
        make_file(target + "\\precious.txt", "p");
        make_dir(secondary_ + "\\Extra");
        make_file(secondary_ + "\\Extra\\a.txt", "a");
        if (!symlink(target, secondary_ + "\\Extra\\dl")
            || !symlink(target + "\\precious.txt", secondary_ + "\\Extra\\fl"))
            GTEST_SKIP() << "no symbolic links can be made here";

        ErrorBlock *e = actions_remove_secondary(&test_run, root_, entry("Extra"));
        ASSERT_EQ(e, nullptr) << e->text;
        EXPECT_TRUE(listing(secondary_).empty());
        EXPECT_EQ(listing(scrap_), (Listing{{"Extra", "<dir>"}, {"Extra\\a.txt", "a"},
                                            {"Extra\\dl", "<dir>"}, {"Extra\\fl", "p"}}));
        EXPECT_TRUE(fixture::is_link_at(scrap_ + "\\Extra\\dl"));

        // The next run: the secondary holds real objects at the links' paths, older than the
        // primary's.
        open_log(log_path_);
        make_dir(secondary_ + "\\Extra");
        make_dir(secondary_ + "\\Extra\\dl");
        make_file(secondary_ + "\\Extra\\dl\\precious.txt", "mine");
        make_file(secondary_ + "\\Extra\\fl", "mine too");
        const Listing secondary_before = listing(secondary_);
        make_dir(primary_ + "\\Extra");
        make_dir(primary_ + "\\Extra\\dl");
        make_file(primary_ + "\\" + c.entry, "new");
        e = actions_copy_to_secondary(&test_run, root_, entry(c.entry), true);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text, scrap_error("link", scrap_ + "\\" + c.blocker, c.wanted));
        EXPECT_EQ(listing(secondary_), secondary_before);
        EXPECT_EQ(listing(target), (Listing{{"precious.txt", "p"}}));
        EXPECT_EQ(log_text(), "move:" + secondary_ + "\\" + c.entry + " to " + scrap_ + "\\" + c.entry + "\r\n");
    }
}

TEST_F(Actions, PercentSignsInPathsAreWrittenAsData)
{
    make_file(primary_ + "\\100%s%d.txt", "p");
    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, entry("100%s%d.txt"), false), nullptr);
    EXPECT_EQ(listing(secondary_), (Listing{{"100%s%d.txt", "p"}}));
    EXPECT_EQ(log_text(), "copy:" + primary_ + "\\100%s%d.txt to " + secondary_ + "\\100%s%d.txt\r\n");
}

TEST_F(Actions, LinksAreLeftAlone)
{
    // Under Wine deleting, moving or renaming a link acts on its target, and copying into a
    // linked directory writes into the target: every action passes links over.
    const struct {
        const char *name;
        const char *primary_link;    // relative path of a link on the primary, or null
        const char *secondary_link;  // the same on the secondary
        bool directory_target;
        char action;                 // 'c' copy to secondary (replacing), 'p' copy to primary,
                                     // 'r' remove with scrap, 'd' remove without scrap
    } cases[] = {
        {"primary file link", "f", nullptr, false, 'c'},
        {"primary directory link", "d", nullptr, true, 'c'},
        {"secondary directory link replaced", nullptr, "d", true, 'c'},
        {"secondary file link copied back", nullptr, "f", false, 'p'},
        {"secondary link to scrap", nullptr, "d", true, 'r'},
        {"secondary link deleted", nullptr, "f", false, 'd'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        const std::string target = top_ + "\\" + c.name + "\\T";
        make_dir(target);
        make_file(target + "\\precious.txt", "p");
        const std::string target_object = c.directory_target ? target : target + "\\precious.txt";
        const char *relative = c.primary_link ? c.primary_link : c.secondary_link;
        const std::string link = (c.primary_link ? primary_ : secondary_) + "\\" + relative;
        if (!symlink(target_object, link))
            GTEST_SKIP() << "no symbolic links can be made here";
        // A real object of the same name on the other side.
        const std::string &other_root = c.primary_link ? secondary_ : primary_;
        if (c.directory_target) {
            make_dir(other_root + "\\" + relative);
            make_file(other_root + "\\" + relative + "\\other.txt", "o");
        } else {
            make_file(other_root + "\\" + relative, "o");
        }
        if (c.action == 'd')
            test_run.scrap_root[0] = 0;
        const Listing primary_before = listing(primary_);
        const Listing secondary_before = listing(secondary_);

        int32_t index = entry(relative);
        ErrorBlock *e = c.action == 'c'   ? actions_copy_to_secondary(&test_run, root_, index, true)
                        : c.action == 'p' ? actions_copy_to_primary(&test_run, root_, index, true)
                                          : actions_remove_secondary(&test_run, root_, index);
        ASSERT_EQ(e, nullptr) << e->text;
        EXPECT_EQ(log_text(), "ignore:" + link + "\r\n");
        EXPECT_EQ(listing(primary_), primary_before);
        EXPECT_EQ(listing(secondary_), secondary_before);
        EXPECT_TRUE(listing(scrap_).empty());
        EXPECT_EQ(listing(target), (Listing{{"precious.txt", "p"}}));
    }
}

TEST_F(Actions, LinksInsideATreeStayWhereTheyAre)
{
    // A directory taken away from the secondary keeps the links it holds, and the directories
    // above them; everything else goes.
    const struct {
        const char *name;
        bool with_scrap;
        bool scrap_taken;  // the rename into scrap fails: moved by copying, link by link
    } cases[] = {
        {"deleted", false, false},
        {"moved by copying", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        const std::string target = top_ + "\\" + c.name + "\\T";
        make_dir(target);
        make_file(target + "\\precious.txt", "p");
        make_dir(secondary_ + "\\Extra");
        make_dir(secondary_ + "\\Extra\\sub");
        make_file(secondary_ + "\\Extra\\a.txt", "a");
        make_file(secondary_ + "\\Extra\\sub\\b.txt", "b");
        if (!symlink(target, secondary_ + "\\Extra\\sub\\dir-link")
            || !symlink(target + "\\precious.txt", secondary_ + "\\Extra\\file-link"))
            GTEST_SKIP() << "no symbolic links can be made here";
        if (!c.with_scrap)
            test_run.scrap_root[0] = 0;
        if (c.scrap_taken)
            make_dir(scrap_ + "\\Extra");

        ASSERT_EQ(actions_remove_secondary(&test_run, root_, entry("Extra")), nullptr);
        EXPECT_EQ(listing(secondary_), (Listing{{"Extra", "<dir>"},
                                                {"Extra\\sub", "<dir>"},
                                                {"Extra\\sub\\dir-link", "<dir>"},
                                                {"Extra\\file-link", "p"}}));
        const Listing moved = {{"Extra", "<dir>"},
                               {"Extra\\a.txt", "a"},
                               {"Extra\\sub", "<dir>"},
                               {"Extra\\sub\\b.txt", "b"}};
        EXPECT_EQ(listing(scrap_), c.with_scrap ? moved : Listing());
        EXPECT_EQ(listing(target), (Listing{{"precious.txt", "p"}}));
        std::string log = log_text();
        EXPECT_EQ(log.find(c.with_scrap ? "move:" : "remove:"), 0u) << log;
        EXPECT_NE(log.find("ignore:" + secondary_ + "\\Extra\\sub\\dir-link\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("ignore:" + secondary_ + "\\Extra\\file-link\r\n"), std::string::npos) << log;
    }
}

TEST_F(Actions, ShortcutFilesAreActedOnLiterally)
{
    // With COM started the filing layer resolves shortcut names; the actions must copy,
    // move and delete the shortcut files themselves and never reach their targets.
    shell_ole_allow(0);
    const std::string targets = top_ + "\\targets";
    make_dir(targets);
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        make_file(targets + "\\" + name, name);
    ASSERT_TRUE(fixture::make_shortcut(primary_ + "\\copied.lnk", targets + "\\a.txt"));
    ASSERT_TRUE(fixture::make_shortcut(secondary_ + "\\replaced.lnk", targets + "\\b.txt"));
    make_file(primary_ + "\\replaced.lnk", "not a shortcut");
    ASSERT_TRUE(fixture::make_shortcut(secondary_ + "\\to-scrap.lnk", targets + "\\c.txt"));
    ASSERT_TRUE(fixture::make_shortcut(secondary_ + "\\deleted.lnk", targets + "\\d.txt"));
    const Listing shortcuts = {{"copied.lnk", listing(primary_).at("copied.lnk")},
                               {"replaced.lnk", listing(secondary_).at("replaced.lnk")},
                               {"to-scrap.lnk", listing(secondary_).at("to-scrap.lnk")}};

    EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry("copied.lnk"), false), nullptr);
    EXPECT_EQ(actions_copy_to_secondary(&test_run, root_, entry("replaced.lnk"), true), nullptr);
    EXPECT_EQ(actions_remove_secondary(&test_run, root_, entry("to-scrap.lnk")), nullptr);
    test_run.scrap_root[0] = 0;
    EXPECT_EQ(actions_remove_secondary(&test_run, root_, entry("deleted.lnk")), nullptr);
    shell_ole_stop(0);

    EXPECT_EQ(listing(secondary_), (Listing{{"copied.lnk", shortcuts.at("copied.lnk")},
                                            {"replaced.lnk", "not a shortcut"}}));
    EXPECT_EQ(listing(scrap_), (Listing{{"replaced.lnk", shortcuts.at("replaced.lnk")},
                                        {"to-scrap.lnk", shortcuts.at("to-scrap.lnk")}}));
    EXPECT_EQ(listing(targets), (Listing{{"a.txt", "a.txt"}, {"b.txt", "b.txt"},
                                         {"c.txt", "c.txt"}, {"d.txt", "d.txt"}}));
}

TEST_F(Actions, RecordedLeftoversGoAndObjectsOfTheSameLookStay)
{
    // A run killed part-way leaves its partial copies recorded: the next run of the pair takes
    // them away (a file, read-only too, and a directory with everything in it) and puts a
    // complete copy whose old file had gone to scrap into its place, unless something came
    // there since. Objects that look the same but are not recorded stay, and so do the records
    // of other trees.
    ASSERT_EQ(partials_open(TEST_PARTIALS_KEY), nullptr);
    const std::string half = secondary_ + "\\~0000";
    make_file(half, "half of a.txt");
    SetFileAttributesA(half.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string directory = primary_ + "\\~000";
    make_dir(directory);
    make_dir(directory + "\\sub");
    make_file(directory + "\\sub\\in.txt", "in");
    const std::string placed = secondary_ + "\\~0002";
    make_file(placed, "complete b.txt");
    const std::string late = secondary_ + "\\~0003";
    make_file(late, "complete c.txt");
    make_file(secondary_ + "\\c.txt", "came since");
    const std::string in_scrap = scrap_ + "\\~0004";
    make_file(in_scrap, "half of scrap copy");
    make_file(secondary_ + "\\~0001", "user's");
    make_file(secondary_ + "\\~tf-x.tf-partial", "user's too");
    const std::string elsewhere = top_ + "\\elsewhere\\~0000";
    for (const std::string &path : {half, directory, in_scrap, elsewhere, secondary_ + "\\~gone"})
        ASSERT_EQ(partials_add(path.c_str()), nullptr);
    ASSERT_EQ(partials_add(placed.c_str(), (secondary_ + "\\b.txt").c_str()), nullptr);
    ASSERT_EQ(partials_add(late.c_str(), (secondary_ + "\\c.txt").c_str()), nullptr);

    ErrorBlock *e = actions_clear_partials(&test_run);
    ASSERT_EQ(e, nullptr) << e->text;
    EXPECT_TRUE(listing(primary_).empty());
    EXPECT_EQ(listing(secondary_), (Listing{{"~0001", "user's"}, {"~tf-x.tf-partial", "user's too"},
                                            {"b.txt", "complete b.txt"}, {"c.txt", "came since"}}));
    EXPECT_TRUE(listing(scrap_).empty());
    std::vector<std::string> lines = fixture::lines_of(log_text());
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {"remove:" + half, "remove:" + directory, "remove:" + late,
                                         "remove:" + in_scrap,
                                         "move:" + placed + " to " + secondary_ + "\\b.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    char path[RUN_PATH_SIZE];
    char final[RUN_PATH_SIZE];
    bool finished = false;
    ASSERT_EQ(partials_at(0, path, sizeof path, final, sizeof final, &finished), nullptr);
    ASSERT_FALSE(finished);
    EXPECT_EQ(path, elsewhere);
    ASSERT_EQ(partials_at(1, path, sizeof path, final, sizeof final, &finished), nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(partials_drop(elsewhere.c_str()), nullptr);
    EXPECT_EQ(partials_close(nullptr), nullptr);
}

TEST_F(Actions, ADirectoryCopiedWhereNothingIsArrivesWholeUnderItsRealName)
{
    // The copy is filled under the directory's partial name and renamed into place: nothing
    // of that name stays, and every file has its source's contents, time and read-only bit.
    // A user's directory of the first partial name is left as it is: the copy takes the next.
    const struct {
        const char *name;
        char how;  // 's' copy to the secondary, 'p' copy to the primary, 't' actions_copy_tree
        bool leftover;
    } cases[] = {
        {"to-secondary", 's', false},
        {"to-primary", 'p', false},
        {"copy-tree", 't', false},
        {"beside-a-user's-namesake", 's', true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        const std::string &from = c.how == 'p' ? secondary_ : primary_;
        const std::string &to = c.how == 'p' ? primary_ : secondary_;
        for (const char *dir : {"\\Docs", "\\Docs\\empty", "\\Docs\\sub", "\\Docs\\sub\\deeper"})
            make_dir(from + dir);
        const char *files[] = {"\\Docs\\a.txt", "\\Docs\\sub\\b.txt", "\\Docs\\sub\\deeper\\c.txt",
                               "\\Docs\\sub\\read-only.txt"};
        for (DWORD i = 0; i < 4; i++) {
            make_file(from + files[i], files[i]);
            set_write_time(from + files[i], FILETIME{0x40000000u + i * 1000000u, 0x01D5C0A0u});
        }
        SetFileAttributesA((from + files[3]).c_str(), FILE_ATTRIBUTE_READONLY);
        const std::string taken = to + "\\~000";
        if (c.leftover) {
            make_dir(taken);
            make_file(taken + "\\a.txt", "a user's");
        }

        ErrorBlock *e = c.how == 's'   ? actions_copy_to_secondary(&test_run, root_, entry("Docs"), false)
                        : c.how == 'p' ? actions_copy_to_primary(&test_run, root_, entry("Docs"), false)
                                       : actions_copy_tree(&test_run, (from + "\\Docs").c_str(), (to + "\\Docs").c_str(), false);
        ASSERT_EQ(e, nullptr) << e->text;
        Listing expected = listing(from);
        if (c.leftover)
            expected.insert({{"~000", "<dir>"}, {"~000\\a.txt", "a user's"}});
        EXPECT_EQ(listing(to), expected);
        if (c.leftover)
            fixture::remove_tree(taken);
        EXPECT_EQ(stamps(to), stamps(from));
        EXPECT_EQ(log_text(), c.how == 't' ? "" : "copy:" + from + "\\Docs to " + to + "\\Docs\r\n");
    }
}

// Nothing of the partial directory is left, under any name, and its record is gone.
void expect_nothing_left(const std::string &secondary)
{
    EXPECT_EQ(listing(secondary), Listing{});
    char path[RUN_PATH_SIZE], final[RUN_PATH_SIZE];
    bool finished = false;
    ASSERT_EQ(partials_at(0, path, sizeof path, final, sizeof final, &finished), nullptr);
    EXPECT_TRUE(finished) << path;
}

TEST_F(Actions, AFailurePartWayThroughADirectoryCopyLeavesNothingOfIt)
{
    // A source file held open without sharing cannot be copied: the action ends with the
    // system's error, and the secondary holds nothing of the directory, neither under its
    // real name nor under its partial one. The next copy, with the file free, brings it whole.
    ASSERT_EQ(partials_open(TEST_PARTIALS_KEY), nullptr);
    make_dir(primary_ + "\\Docs");
    make_dir(primary_ + "\\Docs\\sub");
    for (const char *file : {"\\Docs\\a.txt", "\\Docs\\z.txt", "\\Docs\\sub\\b.txt", "\\Docs\\sub\\y.txt"})
        make_file(primary_ + file, file);
    const std::string held_path = primary_ + "\\Docs\\sub\\held.bin";
    make_file(held_path, std::string(200000, 'h'));
    HANDLE held = CreateFileA(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry("Docs"), false);
    ASSERT_NE(e, nullptr);
    const ErrorBlock failure = *e;
    CloseHandle(held);
    EXPECT_EQ(failure.number, ERROR_SHARING_VIOLATION) << failure.text;
    // Named by the user's files, not by the partial directory the copy was filling.
    EXPECT_NE(strstr(failure.text, ("(CopyFile) (32) (" + held_path + " " + secondary_ +
                                    "\\Docs\\sub\\held.bin)").c_str()),
              nullptr) << failure.text;
    expect_nothing_left(secondary_);
    EXPECT_EQ(log_text(), "copy:" + primary_ + "\\Docs to " + secondary_ + "\\Docs\r\n");

    open_log(log_path_);
    ASSERT_EQ(actions_copy_to_secondary(&test_run, root_, entry("Docs"), false), nullptr);
    EXPECT_EQ(listing(secondary_), listing(primary_));
}

TEST_F(Actions, ALevelTooDeepInsideADirectoryCopyLeavesNothingOfIt)
{
    // Levels made where they fit on the primary pass 259 characters on the secondary, whose
    // root is longer: the error names the first path that does not fit, and none of the
    // levels above it is left under the directory's name.
    ASSERT_EQ(partials_open(TEST_PARTIALS_KEY), nullptr);
    const std::string longer_secondary = secondary_ + std::string(60, 's');
    ASSERT_TRUE(CreateDirectoryA(longer_secondary.c_str(), nullptr));
    strings_copy(test_run.secondary_root, longer_secondary.c_str(), RUN_PATH_SIZE);
    std::string relative = "Docs";
    make_dir(primary_ + "\\" + relative);
    while ((longer_secondary + "\\" + relative).size() < 259) {
        make_file(primary_ + "\\" + relative + "\\f.txt", relative);
        relative += "\\" + std::string(20, 'l');
        make_dir(primary_ + "\\" + relative);
    }
    ASSERT_LT((primary_ + "\\" + relative).size(), 259u);
    ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry("Docs"), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_NE(strstr(e->text, relative.substr(relative.size() - 40).c_str()), nullptr) << e->text;
    expect_nothing_left(longer_secondary);
}

TEST_F(Actions, PathsUpToTheLimitAreCopiedAndReplaced)
{
    // A partial copy's name is as long as the final one: below a directory part of 244
    // characters, a file of 259 characters is copied, replaced and copied back.
    const std::string dir = std::string(244 - secondary_.size() - 1, 'd');
    const std::string leaf(259 - 245, 'f');
    const std::string relative = dir + "\\" + leaf;
    ASSERT_EQ((secondary_ + "\\" + relative).size(), 259u);
    make_dir(primary_ + "\\" + dir);
    make_file(primary_ + "\\" + relative, "first");
    ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry(relative), false);
    ASSERT_EQ(e, nullptr) << e->text;
    make_file(primary_ + "\\" + relative, "second");
    e = actions_copy_to_secondary(&test_run, root_, entry(relative), true);
    ASSERT_EQ(e, nullptr) << e->text;
    make_file(secondary_ + "\\" + relative, "third");
    e = actions_copy_to_primary(&test_run, root_, entry(relative), true);
    ASSERT_EQ(e, nullptr) << e->text;
    const Listing both = {{dir, "<dir>"}, {relative, "third"}};
    EXPECT_EQ(listing(primary_), both);
    EXPECT_EQ(listing(secondary_), both);
    EXPECT_EQ(listing(scrap_), (Listing{{dir, "<dir>"}, {relative, "second"}}));
}

TEST_F(Actions, AFailedCopyLeavesTheOldObjectAndNoPartialCopy)
{
    // The new copy is complete before the old object moves: a source that cannot be read
    // (held without sharing, as a full disk would stop the copy) leaves the old object in
    // place on either side, with or without scrap. So does a destination that cannot be
    // replaced.
    const struct {
        const char *name;
        bool to_primary;
        bool with_scrap;
        bool hold_source;  // else the destination is held
    } cases[] = {
        {"to-secondary", false, true, true},
        {"to-primary", true, true, true},
        {"to-secondary-no-scrap", false, false, true},
        {"to-primary-no-scrap", true, false, true},
        {"destination-held", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        begin_case(c.name);
        if (!c.with_scrap)
            test_run.scrap_root[0] = 0;
        const std::string &from = c.to_primary ? secondary_ : primary_;
        const std::string &to = c.to_primary ? primary_ : secondary_;
        make_file(from + "\\a.txt", std::string(100000, 'n'));
        make_file(to + "\\a.txt", "old");
        const std::string held = (c.hold_source ? from : to) + "\\a.txt";
        HANDLE busy = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(busy, INVALID_HANDLE_VALUE);
        ErrorBlock *e = c.to_primary ? actions_copy_to_primary(&test_run, root_, entry("a.txt"), true)
                                     : actions_copy_to_secondary(&test_run, root_, entry("a.txt"), true);
        CloseHandle(busy);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(strstr(e->text, ("(CopyFile) (" + std::to_string(e->number) + ") (" + from +
                                   "\\a.txt " + to + "\\a.txt)").c_str()),
                  nullptr) << e->text;
        EXPECT_EQ(listing(to), (Listing{{"a.txt", "old"}}));
        EXPECT_TRUE(listing(scrap_).empty());
        std::string log = c.with_scrap ? "move:" + to + "\\a.txt to " + scrap_ + "\\a.txt\r\n" : "";
        EXPECT_EQ(log_text(), log + "copy:" + from + "\\a.txt to " + to + "\\a.txt\r\n");
    }
}

TEST_F(Actions, ReadOnlyFilesThatTheRunReplacesOrRemovesLoseTheBitFirst)
{
    // Twice in a row with a scrap directory: the second time the scrap path holds the
    // read-only copy the first time put there. Then without one. Each time the read-only
    // primary file is the source of the copy and stays as it is.
    auto read_only = [](const std::string &path) {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << path;
    };
    auto is_read_only = [](const std::string &path) {
        return (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
    };
    for (int round = 1; round <= 3; round++) {
        SCOPED_TRACE(round);
        const std::string n = std::to_string(round);
        if (round == 3)
            test_run.scrap_root[0] = 0;
        for (const std::string &path : {primary_ + "\\a.txt", secondary_ + "\\a.txt", secondary_ + "\\r.txt"}) {
            if (exists(path))
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        make_file(primary_ + "\\a.txt", "new " + n);
        make_file(secondary_ + "\\a.txt", "old " + n);
        make_file(secondary_ + "\\r.txt", "removed " + n);
        for (const std::string &path : {primary_ + "\\a.txt", secondary_ + "\\a.txt", secondary_ + "\\r.txt"})
            read_only(path);
        ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry("a.txt"), true);
        ASSERT_EQ(e, nullptr) << e->text;
        e = actions_remove_secondary(&test_run, root_, entry("r.txt"));
        ASSERT_EQ(e, nullptr) << e->text;
        EXPECT_EQ(listing(primary_), (Listing{{"a.txt", "new " + n}}));
        EXPECT_EQ(listing(secondary_), (Listing{{"a.txt", "new " + n}}));
        EXPECT_TRUE(is_read_only(primary_ + "\\a.txt"));
        if (round < 3) {
            EXPECT_EQ(listing(scrap_), (Listing{{"a.txt", "old " + n}, {"r.txt", "removed " + n}}));
            EXPECT_TRUE(is_read_only(scrap_ + "\\a.txt"));
        } else {
            EXPECT_EQ(listing(scrap_), (Listing{{"a.txt", "old 2"}, {"r.txt", "removed 2"}}));
        }
    }
    for (const std::string &path : {primary_ + "\\a.txt", secondary_ + "\\a.txt", scrap_ + "\\a.txt", scrap_ + "\\r.txt"})
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Actions, PathsTooLongEndTheActionBeforeItActs)
{
    // The paths of the entry do not fit a working copy: each action ends with an error that
    // names the path, before its progress step and before any log line.
    const std::string relative = std::string(120, 'a') + "\\" + std::string(140, 'b');
    for (char action : {'s', 'p', 'r'}) {
        SCOPED_TRACE(action);
        int32_t index = entry(relative);
        ErrorBlock *e = action == 's'   ? actions_copy_to_secondary(&test_run, root_, index, true)
                        : action == 'p' ? actions_copy_to_primary(&test_run, root_, index, true)
                                        : actions_remove_secondary(&test_run, root_, index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, ERR_MAXSTRING);
        EXPECT_NE(strstr(e->text, std::string(100, 'b').c_str()), nullptr) << e->text;
    }
    EXPECT_TRUE(progress_paths.empty());
    EXPECT_EQ(log_text(), "");

    // Inside a copied directory: the object that does not fit is named whole, not cut.
    begin_case("inner");
    const std::string longer_secondary = secondary_ + std::string(40, 's');
    strings_copy(test_run.secondary_root, longer_secondary.c_str(), RUN_PATH_SIZE);
    const std::string leaf(259 - primary_.size() - 6, 'f');
    make_dir(primary_ + "\\Docs");
    make_file(primary_ + "\\Docs\\" + leaf, "f");
    ErrorBlock *e = actions_copy_to_secondary(&test_run, root_, entry("Docs"), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_NE(strstr(e->text, leaf.substr(leaf.size() - 60).c_str()), nullptr) << e->text;
    EXPECT_EQ(listing(longer_secondary), Listing{});
}

}  // namespace
