// User journeys through the real program: it is started under the virtual display and driven
// with real input (clicks and keys through the system's input queue); the windows and their
// controls are read back, then the trees, the scrap directory, the log, the registry and what
// the shell was asked to open. Each journey starts without stored settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "journeys/desktop.h"

namespace {

// Controls of the main window and the dialogs, by their template identifiers.
enum {
    ID_PRIMARY = 1000, ID_SECONDARY = 1001, ID_SCRAP = 1002,
    ID_NEWER = 1004, ID_EXTRA = 1005, ID_OVERWRITE = 1011,
    ID_SYNCHRONISE = 1008, ID_COMPARE = 1012,
    ID_PROGRESS_CANCEL = 1010, ID_PROGRESS_PATH = 1023, ID_PROGRESS_BAR = 1025,
    ID_PROGRESS_COPIED = 1026, ID_PROGRESS_SCRAPPED = 1027, ID_PROGRESS_REMOVED = 1028,
    ID_PROGRESS_LEFT = 1029, ID_PROGRESS_ELAPSED = 1030, ID_STATUS = 1030,
    ID_OK = 1, ID_CANCEL = 2,
    ID_RULES = 1032, ID_TIME_RES = 1030, ID_TIME_RES_ARROWS = 1033, ID_AUTO_INCREMENT = 1004,
    ID_LOG_FILE = 1003, ID_LOG_ON = 1007, ID_LOG_APPEND = 1008,
    ID_INFO_EMAIL = 1016, ID_INFO_WEB = 1000, ID_INFO_HOME = 1018, ID_INFO_VERSION = 1013,
};

const char MAIN[] = "Twinfolds";
const char PROGRESS[] = "Synchronising...";
const char COMPARING[] = "Comparing...";
const char LOSS_QUESTION[] = "No scrap directory is set: whatever this Synchronise overwrites or "
                             "removes will be deleted for good, not kept. Go on?";

// The main window's status line starts with the text (its time varies).
bool status_starts(HWND main, const std::string &start)
{
    return Desktop::until(
        [&] { return Desktop::text(main, ID_STATUS).compare(0, start.size(), start) == 0; }, 5000);
}

using fixture::Values;
using fixture::stored_with;

// The test prefix makes windows unmanaged, so that Wine hides them at once; the program
// driven by real keys runs managed all the same: unmanaged, its keys were seen to go astray
// after a dialog or a viewer closed (Exit or Escape not taken).
const char MANAGED_KEY[] = "Software\\Wine\\AppDefaults\\Twinfolds.exe\\X11 Driver";

// Makes count files "f<i>.txt" holding "file <i>" in each of the directories (relative to
// base, made with their parents) and adds them to files; the directories first.
void make_numbered_files(const std::string &base, const std::vector<std::string> &dirs, int count,
                         Listing *files)
{
    std::string script = "true";
    for (const std::string &dir : dirs) {
        std::string unix_dir = dir;
        for (char &c : unix_dir)
            c = c == '\\' ? '/' : c;
        script += " && mkdir -p '" + unix_dir + "' && i=0 && while [ $i -lt " +
                  std::to_string(count) + " ]; do printf 'file %d' $i > '" + unix_dir +
                  "'/f$i.txt; i=$((i+1)); done";
        for (std::string prefix = dir;;) {
            (*files)[prefix] = DIR_MARK;
            size_t cut = prefix.rfind('\\');
            if (cut == std::string::npos)
                break;
            prefix.resize(cut);
        }
        for (int i = 0; i < count; i++)
            (*files)[dir + "\\f" + std::to_string(i) + ".txt"] = "file " + std::to_string(i);
    }
    ASSERT_TRUE(fixture::run_unix_script(base, script));
}

// What a cancelled copy leaves: directories of the primary's under their own names, each
// complete, and at most one partial directory (a name starting with "~", which the next run
// takes away) holding some of the files of one still to come. Every file is whole: no
// temporary name is left, and no file half written.
void expect_whole_part(const Listing &copied, const Listing &files)
{
    auto top_of = [](const std::string &name) { return name.substr(0, name.find('\\')); };
    std::vector<std::string> partials;
    for (const auto &entry : copied) {
        std::string top = top_of(entry.first);
        if (top[0] != '~') {
            ASSERT_TRUE(files.count(entry.first)) << entry.first;
            EXPECT_EQ(entry.second, files.at(entry.first)) << entry.first;
            continue;
        }
        if (entry.first == top) {
            partials.push_back(top);
            continue;
        }
        // A file in the partial directory is one of a directory that is not there yet.
        std::string tail = entry.first.substr(top.size());
        bool known = false;
        for (const auto &file : files) {
            std::string own = top_of(file.first);
            known = known || (!copied.count(own) && file.first == own + tail && file.second == entry.second);
        }
        EXPECT_TRUE(known) << entry.first;
    }
    EXPECT_LE(partials.size(), 1u);
    // No directory is under its own name half made.
    for (const auto &file : files) {
        if (copied.count(top_of(file.first)))
            EXPECT_TRUE(copied.count(file.first)) << file.first;
    }
}

// The time from now until the next message box; its text in *text, its icon in *icon if given.
DWORD time_to_box(Desktop &app, std::string *text, std::string *icon = nullptr)
{
    DWORD start = GetTickCount();
    *text = app.answer_box(20000, icon);
    return GetTickCount() - start;
}

// Waits until the progress window shows that the run has copied a file: it is up, painted
// and serving its input, so that what is sent to it now is taken.
bool copying(HWND progress)
{
    return Desktop::until([&] {
        std::string copied = Desktop::text(progress, ID_PROGRESS_COPIED);
        return !copied.empty() && copied.compare(0, 8, "0 files,") != 0;
    });
}

// The names of the objects in dir, without reading them: for a tree whose files are large.
std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// Whether the progress window's text of a path shows a path that starts with start: whole, or
// shortened in the middle, its start kept before the ellipsis.
bool shows_path_from(const std::string &shown, const std::string &start)
{
    size_t dots = shown.find("...");
    size_t head = dots == std::string::npos ? shown.size() : dots;
    size_t common = head < start.size() ? head : start.size();
    return head > 3 && shown.compare(0, common, start, 0, common) == 0 &&
           (dots != std::string::npos || head >= start.size());
}

// The number at the start of a count's text ("12 files, 3.4 KB"); -1 without one.
long count_of(const std::string &text)
{
    return text.empty() || !isdigit(static_cast<unsigned char>(text[0])) ? -1 : atol(text.c_str());
}

class Journey : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        recorder_install();
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, MANAGED_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE *>("Y"), 2);
        RegCloseKey(key);
    }
    static void TearDownTestSuite()
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\Twinfolds.exe");
    }
    void SetUp() override
    {
        forget_settings();
        recorded_reset();
    }
    void TearDown() override
    {
        forget_settings();
    }

    std::string path(const std::string &relative) const { return tree_.path(relative); }
    // Where the large trees go, made from the Unix side.
    std::string trees() const { return path("tf-trees"); }
    std::string tree(const std::string &relative) const { return trees() + "\\" + relative; }
    Listing listing(const std::string &relative) const { return listing_of(path(relative)); }

    // File / Exit, and the program ends with exit code 0.
    static void exit_program(Desktop &app, HWND main)
    {
        // A click on the window's empty corner makes it the active window again after the
        // boxes and viewers that came and went.
        RECT rect;
        GetWindowRect(main, &rect);
        Desktop::focus_window(main);
        Desktop::click_at(rect.left + 4, rect.bottom - 4);
        Desktop::menu(main, 'F', 'X');
        DWORD code = 99;
        EXPECT_TRUE(app.ended(20000, &code));
        EXPECT_EQ(code, 0u);
    }

    // Clicks Synchronise and waits for the run to end: the main window is disabled while
    // it runs (a run with nothing to do may end before that is seen).
    static void synchronise(Desktop &app, HWND main, DWORD limit_ms = 20000)
    {
        Desktop::click(main, ID_SYNCHRONISE);
        Desktop::until([&] { return !Desktop::enabled(main); }, 2000);
        EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }, limit_ms));
        EXPECT_TRUE(app.gone(PROGRESS));
    }

    fixture::TempTree tree_{"tf_journey_"};
    const std::string root_ = tree_.root();
};

TEST_F(Journey, FirstStartThenExitStoresTheSettings)
{
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    for (int field : {ID_PRIMARY, ID_SECONDARY, ID_SCRAP})
        EXPECT_EQ(Desktop::text(main, field), "") << field;
    for (int box : {ID_NEWER, ID_EXTRA, ID_OVERWRITE})
        EXPECT_FALSE(Desktop::checked(main, box)) << box;
    // A directory typed and never used for a run is still stored.
    Desktop::select_all_and_type(main, ID_PRIMARY, "C:\\typed");
    exit_program(app, main);
    EXPECT_EQ(stored_settings(), stored_with({{"Primary", "C:\\typed"}}));
}

TEST_F(Journey, TypedDirectoriesAndTickedOptionsSynchronise)
{
    make_tree(path("P"), {{"a.txt", "newer a"}, {"d", DIR_MARK}, {"d\\b.txt", "b"}});
    make_tree(path("S"), {{"a.txt", "old a"}, {"extra.txt", "extra"}});
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::select_all_and_type(main, ID_PRIMARY, path("P"));
    Desktop::select_all_and_type(main, ID_SECONDARY, path("S"));
    Desktop::select_all_and_type(main, ID_SCRAP, path("Scrap"));
    Desktop::click(main, ID_EXTRA);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(main, ID_EXTRA); }));
    Desktop::click(main, ID_EXTRA);
    EXPECT_TRUE(Desktop::until([&] { return !Desktop::checked(main, ID_EXTRA); }));
    Desktop::click(main, ID_OVERWRITE);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(main, ID_OVERWRITE); }));
    synchronise(app, main);
    EXPECT_TRUE(Desktop::until([&] { return listing("S") == listing("P"); }));
    EXPECT_EQ(listing("S"), (Listing{{"a.txt", "newer a"}, {"d", DIR_MARK}, {"d\\b.txt", "b"}}));
    EXPECT_EQ(listing("Scrap"), (Listing{{"a.txt", "old a"}, {"extra.txt", "extra"}}));
    // The fields keep their texts and the window stays usable.
    EXPECT_EQ(Desktop::text(main, ID_PRIMARY), path("P"));
    EXPECT_TRUE(Desktop::enabled(main));
    EXPECT_EQ(stored_settings(), stored_with({{"Primary", path("P")}, {"Secondary", path("S")},
                                              {"Scrap", path("Scrap")}, {"Overwrite", "1"}}));
    exit_program(app, main);
}

// Thousands of files, cancelled three ways: the Cancel button, Escape and closing the progress
// window, each from an empty secondary and once the window shows the copy under way.
// "Cancelled!" comes once each time, within a second or two; what was copied is whole, and a
// second Synchronise completes the copy.
TEST_F(Journey, ASynchroniseIsCancelledThreeWays)
{
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tree("P").c_str(), nullptr));
    Listing files;
    std::vector<std::string> dirs;
    for (int d = 0; d < 20; d++)
        dirs.push_back("d" + std::to_string(d));
    make_numbered_files(tree("P"), dirs, 300, &files);
    Desktop app({"-primary", tree("P"), "-secondary", tree("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    struct Way {
        const char *name;
        void (*cancel)(HWND progress);
    } ways[] = {
        {"Cancel button", [](HWND progress) { Desktop::click(progress, ID_PROGRESS_CANCEL); }},
        {"Escape", [](HWND progress) { Desktop::keys(progress, {VK_ESCAPE}); }},
        {"close box", [](HWND progress) { Desktop::keys(progress, {VK_MENU, VK_F4}); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        remove_tree(tree("S"));
        ASSERT_FALSE(exists(tree("S")));
        Desktop::click(main, ID_SYNCHRONISE);
        HWND progress = app.window(PROGRESS);
        ASSERT_TRUE(progress);
        EXPECT_FALSE(Desktop::enabled(main));
        // Clicks on the main window's buttons do nothing while the run goes on.
        Desktop::click(main, ID_COMPARE);
        ASSERT_TRUE(copying(progress));
        way.cancel(progress);
        // Nothing went wrong: the box informs.
        std::string box;
        std::string icon;
        EXPECT_LT(time_to_box(app, &box, &icon), 2500u);
        EXPECT_EQ(box, "Cancelled!");
        EXPECT_EQ(icon, "information");
        EXPECT_TRUE(app.gone(PROGRESS));
        EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
        EXPECT_EQ(app.answer_box(1000), "");  // shown once, and no report was asked for
        EXPECT_TRUE(status_starts(main, "Cancelled after ")) << Desktop::text(main, ID_STATUS);
        Listing copied = listing_of(tree("S"));
        EXPECT_LT(copied.size(), files.size());
        expect_whole_part(copied, files);
    }
    EXPECT_TRUE(recorded().empty());
    synchronise(app, main, 60000);
    EXPECT_EQ(app.answer_box(1000), "");
    EXPECT_EQ(listing_of(tree("S")), files);
    EXPECT_TRUE(status_starts(main, "Synchronised: ")) << Desktop::text(main, ID_STATUS);
    exit_program(app, main);
}

// With no scrap directory a Synchronise asks before its first overwrite or deletion: No
// (the default) leaves the secondary as it was and says so, Yes carries the run out, and a
// run that loses nothing asks nothing. The status line tells each run's end with no box.
TEST_F(Journey, ASynchroniseWithoutScrapAsksBeforeItDeletes)
{
    make_tree(path("P"), {{"a.txt", "newer"}});
    make_tree(path("S"), {{"a.txt", "old"}, {"x.txt", "extra"}});
    const Listing before = listing("S");
    Desktop app({"-primary", path("P"), "-secondary", path("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    EXPECT_EQ(Desktop::text(main, ID_STATUS), "");

    Desktop::click(main, ID_SYNCHRONISE);
    EXPECT_EQ(app.answer_box(), LOSS_QUESTION);  // Return: No
    EXPECT_EQ(app.answer_box(), "Nothing was deleted: the Synchronise stopped before its first "
                                "overwrite or removal. Set a scrap directory to keep what it "
                                "replaces.");
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    EXPECT_EQ(app.answer_box(1000), "");
    EXPECT_EQ(listing("S"), before);
    EXPECT_TRUE(status_starts(main, "Stopped before deleting anything, after 0 copied, 0 moved "
                                    "to scrap, 0 removed, 0 left alone, 0 bytes in "))
        << Desktop::text(main, ID_STATUS);

    Desktop::click(main, ID_SYNCHRONISE);
    EXPECT_EQ(app.answer_box(20000, nullptr, IDYES), LOSS_QUESTION);
    EXPECT_TRUE(Desktop::until([&] { return listing("S") == listing("P"); }));
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    EXPECT_EQ(app.answer_box(1000), "");  // asked once in the run, and no box at its end
    EXPECT_TRUE(status_starts(main, "Synchronised: 1 copied, 0 moved to scrap, 1 removed, "
                                    "0 left alone, 5 bytes in "))
        << Desktop::text(main, ID_STATUS);

    // In step now: nothing to lose, nothing asked.
    synchronise(app, main);
    EXPECT_EQ(app.answer_box(1000), "");
    EXPECT_TRUE(status_starts(main, "Synchronised: 0 copied, 0 moved to scrap, 0 removed, "))
        << Desktop::text(main, ID_STATUS);
    exit_program(app, main);
}

// The commonest long run, one directory of 20,000 files copied whole into an empty secondary:
// the progress window shows the file being copied, shortened in the middle, the counts as
// they grow and the elapsed time; a Cancel ends the copy inside the directory at once, which
// leaves nothing under its own name, only its partial directory holding whole files. (That
// the next Synchronise takes that away and completes a
// cancelled copy is the three-ways journey's to show: here it would take minutes, since under
// Wine each new name in a directory of 20,000 costs milliseconds.)
TEST_F(Journey, ACancelEndsTheCopyOfADirectoryOf20000FilesAtOnce)
{
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tree("P").c_str(), nullptr));
    const std::string name = "A directory whose name is long enough to be shortened in the window";
    Listing files;
    make_numbered_files(tree("P"), {name}, 20000, &files);
    Desktop app({"-primary", tree("P"), "-secondary", tree("S"), "-scrap", tree("X")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, ID_SYNCHRONISE);
    HWND progress = app.window(PROGRESS);
    ASSERT_TRUE(progress);
    ASSERT_TRUE(copying(progress));
    // The path keeps its start and the file's name, with an ellipsis for what is left out.
    const std::string start = tree("P\\A directory");
    std::string shown;
    EXPECT_TRUE(Desktop::until([&] {
        shown = Desktop::text(progress, ID_PROGRESS_PATH);
        return shown.find("...") != std::string::npos && shows_path_from(shown, start) &&
               shown.size() > 4 && shown.compare(shown.size() - 4, 4, ".txt") == 0;
    })) << shown;
    EXPECT_LT(shown.size(), tree("P\\" + name + "\\f1.txt").size());
    long first = count_of(Desktop::text(progress, ID_PROGRESS_COPIED));
    EXPECT_TRUE(Desktop::until([&] {
        return Desktop::text(progress, ID_PROGRESS_ELAPSED) == "0:01";
    })) << Desktop::text(progress, ID_PROGRESS_ELAPSED);
    std::string copied_text = Desktop::text(progress, ID_PROGRESS_COPIED);
    EXPECT_GT(count_of(copied_text), first) << copied_text;
    EXPECT_NE(copied_text.find(" files, "), std::string::npos) << copied_text;
    for (int icon : {ID_PROGRESS_SCRAPPED, ID_PROGRESS_REMOVED, ID_PROGRESS_LEFT})
        EXPECT_EQ(Desktop::text(progress, icon), "0") << icon;
    Desktop::click(progress, ID_PROGRESS_CANCEL);
    std::string box;
    EXPECT_LT(time_to_box(app, &box), 2500u);
    EXPECT_EQ(box, "Cancelled!");
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    Listing copied = listing_of(tree("S"));
    EXPECT_EQ(copied.count(name), 0u);
    EXPECT_GT(copied.size(), 1u);  // the partial directory and what it holds
    EXPECT_LT(copied.size(), files.size() / 2);
    expect_whole_part(copied, files);
    exit_program(app, main);
}

// A directory of 10,000 files that the primary does not have, deleted with no scrap directory
// once the user has agreed: the progress window follows the deletion inside it, a Cancel ends
// it at once, the rest of the directory stays under its own name and the log names it, and the
// next Synchronise deletes the rest.
TEST_F(Journey, ACancelEndsTheDeletionOfADirectoryOf10000FilesAtOnce)
{
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    make_tree(tree("P"), {{"one.txt", "1"}});
    ASSERT_TRUE(fixture::run_unix_script(tree("P"), "mkdir ../S && cp one.txt ../S && mkdir ../S/big && "
                                                    "cd ../S/big && seq -f 'f%.0f.txt' 0 9999 | xargs touch"));
    Desktop app({"-primary", tree("P"), "-secondary", tree("S"), "-log", path("run.log")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, ID_SYNCHRONISE);
    EXPECT_EQ(app.answer_box(20000, nullptr, IDYES), LOSS_QUESTION);
    HWND progress = app.window(PROGRESS);
    ASSERT_TRUE(progress);
    // The run goes on after the question: the main window stays disabled, as the box found it.
    EXPECT_FALSE(Desktop::enabled(main));
    const std::string inside = tree("S\\big\\f");
    EXPECT_TRUE(Desktop::until([&] {
        return shows_path_from(Desktop::text(progress, ID_PROGRESS_PATH), inside);
    })) << Desktop::text(progress, ID_PROGRESS_PATH);
    Desktop::click(progress, ID_PROGRESS_CANCEL);
    std::string box;
    EXPECT_LT(time_to_box(app, &box), 2500u);
    EXPECT_EQ(box, "Cancelled!");
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    size_t left = listing_of(tree("S")).size();
    EXPECT_GT(left, 2u);
    EXPECT_LT(left, 10002u);
    std::vector<std::string> log = log_lines(path("run.log"));
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"leave:" + tree("S\\big") + " (its removal was cancelled part-way: "
                                        "the next Synchronise removes the rest)",
                                        "error:Cancelled!", "", ""}));
    Desktop::click(main, ID_SYNCHRONISE);
    EXPECT_EQ(app.answer_box(20000, nullptr, IDYES), LOSS_QUESTION);
    // The trees are read only once the run has ended: a file read meanwhile could not be deleted.
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }, 120000));
    EXPECT_EQ(app.answer_box(1000), "");
    EXPECT_EQ(listing_of(tree("S")), listing_of(tree("P")));
    exit_program(app, main);
}

// One file of 2 GB (sparse on the Linux side, written whole by the copy): the progress window
// appears while it is copied and shows its bytes in the bar, and a Cancel stops the copy
// part-way at once, leaving nothing of the file under any name; the next Synchronise copies
// the file of that name, which has meanwhile shrunk to 64 MB (writing 2 GB whole would take
// the most of this journey's time and show nothing more).
TEST_F(Journey, ACancelStopsTheCopyOfALargeFilePartWay)
{
    ULARGE_INTEGER free_bytes;
    ASSERT_TRUE(GetDiskFreeSpaceExA(root_.c_str(), &free_bytes, nullptr, nullptr));
    if (free_bytes.QuadPart < (6ull << 30))
        GTEST_SKIP() << "fewer than 6 GB free for the copy of 2 GB";
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tree("P").c_str(), nullptr));
    ASSERT_TRUE(fixture::run_unix_script(tree("P"), "truncate -s 2G large.bin"));
    Desktop app({"-primary", tree("P"), "-secondary", tree("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    DWORD clicked = GetTickCount();
    Desktop::click(main, ID_SYNCHRONISE);
    HWND progress = app.window(PROGRESS);
    ASSERT_TRUE(progress);
    EXPECT_LT(GetTickCount() - clicked, 2000u);
    EXPECT_EQ(Desktop::text(progress, ID_PROGRESS_PATH), tree("P\\large.bin"));
    // The bar grows with the bytes written.
    HWND bar = GetDlgItem(progress, ID_PROGRESS_BAR);
    auto bar_width = [&] {
        RECT rect = {};
        GetWindowRect(bar, &rect);
        return IsWindowVisible(bar) ? rect.right - rect.left : 0;
    };
    ASSERT_TRUE(Desktop::until([&] { return bar_width() > 0; }));
    long width = bar_width();
    EXPECT_TRUE(Desktop::until([&] { return bar_width() > width; }));
    std::string copied = Desktop::text(progress, ID_PROGRESS_COPIED);
    EXPECT_EQ(copied.compare(0, 9, "0 files, "), 0) << copied;
    EXPECT_EQ(copied.find("bytes"), std::string::npos) << copied;  // KB, MB by now
    Desktop::click(progress, ID_PROGRESS_CANCEL);
    std::string box;
    EXPECT_LT(time_to_box(app, &box), 2500u);
    EXPECT_EQ(box, "Cancelled!");
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    EXPECT_EQ(names_in(tree("S")), std::vector<std::string>{});
    ASSERT_TRUE(fixture::run_unix_script(tree("P"), "truncate -s 64M large.bin"));
    synchronise(app, main, 300000);
    EXPECT_EQ(app.answer_box(1000), "");
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA(tree("S\\large.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, 64ull << 20);
    EXPECT_EQ(names_in(tree("S")), std::vector<std::string>{"large.bin"});
    exit_program(app, main);
}

// A long Compare shows its progress window, with the main window disabled; a click on
// Synchronise meanwhile is not taken, then or after the run.
TEST_F(Journey, ACompareShowsItsProgressAndTakesNoClickMeanwhile)
{
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tree("P").c_str(), nullptr));
    ASSERT_TRUE(fixture::run_unix_script(tree("P"),
                                         "seq -f 'd%.0f' 0 4999 | xargs mkdir && "
                                         "for d in d*; do printf x > $d/a.txt; done && "
                                         "cp -a . ../S && printf p > only.txt"));
    Desktop app({"-primary", tree("P"), "-secondary", tree("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, ID_COMPARE);
    HWND progress = app.window(COMPARING);
    ASSERT_TRUE(progress);
    EXPECT_FALSE(Desktop::enabled(main));
    EXPECT_TRUE(recorded().empty());  // still comparing
    Desktop::click(main, ID_SYNCHRONISE);
    ASSERT_TRUE(Desktop::until([&] { return recorded().size() == 1; }, 60000));
    EXPECT_TRUE(app.gone(COMPARING));
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    Sleep(2000);
    EXPECT_TRUE(app.gone(PROGRESS, 100));
    EXPECT_FALSE(exists(tree("S\\only.txt")));
    EXPECT_EQ(app.answer_box(1000), "");
    exit_program(app, main);
}

// Closing the main window during a Synchronise, and the end of the session, cancel the run as
// Cancel does: the log gets the pair's block with its error line and footer, and then the
// program ends, with no box to answer.
TEST_F(Journey, ClosingTheMainWindowDuringASynchroniseCancelsItAndEnds)
{
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tree("P").c_str(), nullptr));
    Listing files;
    std::vector<std::string> dirs;
    for (int d = 0; d < 20; d++)
        dirs.push_back("d" + std::to_string(d));
    make_numbered_files(tree("P"), dirs, 300, &files);
    struct Way {
        const char *name;
        void (*close)(HWND main);
    } ways[] = {
        {"close", [](HWND main) { PostMessageA(main, WM_CLOSE, 0, 0); }},
        {"end of session", [](HWND main) {
             DWORD_PTR answer = 1;
             EXPECT_TRUE(SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG,
                                             5000, &answer));
             EXPECT_EQ(answer, 0u);  // not yet: the run ends first
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        remove_tree(tree("S"));
        DeleteFileA(path("run.log").c_str());
        Desktop app({"-primary", tree("P"), "-secondary", tree("S"), "-log", path("run.log")});
        HWND main = app.window(MAIN);
        ASSERT_TRUE(main);
        Desktop::click(main, ID_SYNCHRONISE);
        HWND progress = app.window(PROGRESS);
        ASSERT_TRUE(progress);
        ASSERT_TRUE(copying(progress));
        way.close(main);
        DWORD code = 99;
        EXPECT_TRUE(app.ended(10000, &code));
        EXPECT_EQ(code, 0u);
        std::vector<std::string> log = log_lines(path("run.log"));
        ASSERT_GE(log.size(), 9u);
        EXPECT_EQ(log[0], "Twinfolds at <now>");
        EXPECT_EQ(log[5].compare(0, 5, "copy:"), 0) << log[5];
        EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
                  (std::vector<std::string>{"error:Cancelled!", "", ""}));
        Listing copied = listing_of(tree("S"));
        EXPECT_LT(copied.size(), files.size());
        expect_whole_part(copied, files);
    }
}

// A run whose one action is the copy of a large directory: the progress window appears while
// that copy goes on and shows the files inside it.
TEST_F(Journey, TheProgressWindowFollowsTheCopyOfOneLargeDirectory)
{
    ASSERT_TRUE(CreateDirectoryA(trees().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tree("P").c_str(), nullptr));
    Listing files;
    std::vector<std::string> dirs;
    for (int d = 0; d < 30; d++)
        dirs.push_back("big\\d" + std::to_string(d));
    make_numbered_files(tree("P"), dirs, 100, &files);
    Desktop app({"-primary", tree("P"), "-secondary", tree("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, ID_SYNCHRONISE);
    HWND progress = app.window(PROGRESS);
    ASSERT_TRUE(progress);
    const std::string inside = tree("P\\big\\d");
    EXPECT_TRUE(Desktop::until([&] {
        return shows_path_from(Desktop::text(progress, ID_PROGRESS_PATH), inside);
    })) << Desktop::text(progress, ID_PROGRESS_PATH);
    EXPECT_TRUE(app.gone(PROGRESS, 60000));
    EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
    EXPECT_EQ(app.answer_box(1000), "");
    EXPECT_EQ(listing_of(tree("S")), files);
    exit_program(app, main);
}

// Errors are shown once in a box, with the icon of how grave they are, and leave the window
// usable with its fields unchanged. An incomplete mirror warns: the rest was done.
TEST_F(Journey, ErrorBoxesLeaveTheWindowUsable)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    CreateDirectoryA(path("Empty").c_str(), nullptr);
    make_tree(path("Lossy"), {{"a.txt", "a"}});
    const std::string lossy = path("Lossy");
    HANDLE file = CreateFileW((std::wstring(lossy.begin(), lossy.end()) + L"\\\x65E5.txt").c_str(),
                              GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct Case {
        std::string primary, secondary, box, icon;
    } cases[] = {
        {path("Empty"), path("S"), "Primary directory is empty", "stop"},
        {path("None"), path("S"), "The primary directory " + path("None") + " does not exist.",
         "stop"},
        {path("P"), path("P\\inside"),
         "Secondary directory " + path("P\\inside") + " lies inside primary directory " + path("P"),
         "stop"},
        {path("P") + "|" + path("P"), path("S"), "Secondary path has fewer entries than primary",
         "stop"},
        {lossy, path("S2"),
         "Mirror incomplete: " + path("Lossy\\?.txt") + " was left alone on both sides (the name "
         "has characters outside the program's code page); with logging on, the log lists every "
         "object left alone",
         "warning"},
    };
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        Desktop::select_all_and_type(main, ID_PRIMARY, c.primary);
        Desktop::select_all_and_type(main, ID_SECONDARY, c.secondary);
        Desktop::click(main, ID_SYNCHRONISE);
        std::string icon;
        EXPECT_EQ(app.answer_box(20000, &icon), c.box);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(app.answer_box(1000), "");
        EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
        EXPECT_EQ(Desktop::text(main, ID_PRIMARY), c.primary);
        EXPECT_EQ(Desktop::text(main, ID_SECONDARY), c.secondary);
    }
    EXPECT_EQ(listing("P"), (Listing{{"a.txt", "a"}}));
    exit_program(app, main);
}

// Compare changes nothing (but makes a missing secondary root) and hands its report to the
// shell; the report goes with the scrap area when the program ends.
TEST_F(Journey, CompareHandsItsReportToTheShell)
{
    make_tree(path("P"), {{"a.txt", "a"}, {"only.txt", "p"}});
    make_tree(path("S"), {{"a.txt", "different"}, {"extra.txt", "s"}});
    Listing primary = listing("P"), secondary = listing("S");
    Desktop app({"-primary", path("P"), "-secondary", path("S"), "-scrap", path("Scrap")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, ID_COMPARE);
    ASSERT_TRUE(Desktop::until([&] { return recorded().size() == 1; }));
    std::string report = recorded()[0];
    EXPECT_EQ(report.substr(report.size() - 4), ".txt");
    std::string text = fixture::read_file(report);
    EXPECT_NE(text.find("Extra on primary - only.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("Extra on secondary - extra.txt"), std::string::npos) << text;
    EXPECT_EQ(listing("P"), primary);
    EXPECT_EQ(listing("S"), secondary);
    EXPECT_FALSE(exists(path("Scrap")));
    exit_program(app, main);
    EXPECT_FALSE(exists(report));
}

// File / Preview hands the shell a report of what the next Synchronise does and changes
// nothing; after a change on the primary the next Preview tells the new steps, and the
// Synchronise that follows logs exactly them, in their order.
TEST_F(Journey, PreviewTellsWhatTheNextSynchroniseDoes)
{
    make_tree(path("P"), {{"a.txt", "a"}, {"d", DIR_MARK}, {"d\\in.txt", "in"}});
    make_tree(path("S"), {{"a.txt", "a"}, {"x.txt", "x"}});
    Desktop app({"-primary", path("P"), "-secondary", path("S"), "-scrap", path("Scrap"), "-log",
                 path("log.txt")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    // The report's lines without its time and its counts, the roots as {P}, {S} and {X}.
    auto preview = [&] {
        recorded_reset();
        Desktop::menu(main, 'F', 'P');
        EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 1; }));
        EXPECT_TRUE(status_starts(main, "Previewed in "));
        std::vector<std::string> lines =
            recorded().empty() ? std::vector<std::string>{}
                               : fixture::log_lines_of(fixture::read_file(recorded()[0]));
        EXPECT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "Preview at <now>");
        EXPECT_EQ(lines.back().rfind("Would copy ", 0), 0u) << lines.back();
        return lines.size() < 3 ? lines : std::vector<std::string>(lines.begin() + 1, lines.end() - 2);
    };
    Listing before = listing_of(root_);
    std::vector<std::string> first = preview();
    EXPECT_EQ(listing_of(root_), before);
    const std::vector<std::string> head = {"Primary " + path("P"), "Secondary " + path("S"),
                                           "Scrap " + path("Scrap"), "", ""};
    std::vector<std::string> expected = head;
    for (const std::string &line :
         {"move:" + path("S\\x.txt") + " to " + path("Scrap\\x.txt"),
          "copy:" + path("P\\d") + " to " + path("S\\d"), std::string(), std::string()})
        expected.push_back(line);
    EXPECT_EQ(first, expected);

    ASSERT_TRUE(DeleteFileA(path("P\\a.txt").c_str()));
    make_tree(path("P"), {{"a.txt", "changed"}, {"b.txt", "b"}});
    std::vector<std::string> second = preview();
    EXPECT_NE(second, first);
    for (const std::string &line : {"move:" + path("S\\a.txt") + " to " + path("Scrap\\a.txt"),
                                    "copy:" + path("P\\b.txt") + " to " + path("S\\b.txt")})
        EXPECT_NE(std::find(second.begin(), second.end(), line), second.end()) << line;
    EXPECT_FALSE(exists(path("Scrap")));
    EXPECT_FALSE(exists(path("log.txt")));

    synchronise(app, main);
    std::vector<std::string> logged = log_lines(path("log.txt"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front(), "Twinfolds at <now>");
    EXPECT_EQ(second, std::vector<std::string>(logged.begin() + 1, logged.end()));
    EXPECT_EQ(listing("S"), listing("P"));
    exit_program(app, main);
}

// A Compare that fails ends its report with the error, and the error box, owned by the main
// window, comes in front of the viewer the report opened in (here the recorder's, which
// covers the screen) and stays there. Nothing is made for a primary that cannot run.
TEST_F(Journey, AFailedCompareShowsItsErrorInFrontOfTheReport)
{
    CreateDirectoryA(path("Empty").c_str(), nullptr);
    SetEnvironmentVariableA("TF_RECORDER_WINDOW", "1");
    Desktop app({"-primary", path("Empty"), "-secondary", path("S")});
    SetEnvironmentVariableA("TF_RECORDER_WINDOW", nullptr);
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, ID_COMPARE);
    ASSERT_TRUE(Desktop::until([&] { return recorded().size() == 1; }));
    std::vector<std::string> report = fixture::log_lines_of(fixture::read_file(recorded()[0]));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), "Compare stopped: Primary directory is empty");
    HWND box = app.box();
    ASSERT_TRUE(box);
    HWND viewer = nullptr;
    EXPECT_TRUE(Desktop::until([&] { return (viewer = recorder_viewer()) != nullptr; }));
    Sleep(1000);  // time for a viewer that comes up late to cover the box
    EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    EXPECT_EQ(GetForegroundWindow(), box);
    RECT rect;
    GetWindowRect(box, &rect);
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    EXPECT_EQ(GetAncestor(WindowFromPoint(centre), GA_ROOT), box);
    EXPECT_EQ(app.answer_box(), "Primary directory is empty");
    if (viewer)
        PostMessageA(viewer, WM_CLOSE, 0, 0);
    EXPECT_FALSE(exists(path("S")));
    exit_program(app, main);
}

// Takes the shell's "open" away from the classes named, and gives the recorder back to
// every class at the end, whatever the test did.
class AssociationsRemoved {
public:
    explicit AssociationsRemoved(const std::vector<const char *> &classes)
    {
        for (const char *name : classes)
            SHDeleteKeyA(HKEY_CLASSES_ROOT, name);
    }
    ~AssociationsRemoved() { recorder_install(); }
};

// Ends every text editor the system started, also when a test stops part-way: a real editor
// left running would cover the next tests' windows and hold the test run's output open.
class EditorsEnded {
public:
    ~EditorsEnded() { now(); }
    void now()
    {
        for (const Running &process : running("notepad.exe"))
            end_process(process.id);
    }
};

// With no program for text files the report opens in the system's text editor; a link or a
// View whose open fails says so, naming what could not be opened.
TEST_F(Journey, OpensThatFailAreToldAndTheReportFallsBackToTheSystemEditor)
{
    make_tree(path("P"), {{"only.txt", "p"}});
    make_tree(path("S"), {});
    AssociationsRemoved removed({".txt", "mailto"});
    Desktop app({"-primary", path("P"), "-secondary", path("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    EditorsEnded ended;
    Desktop::click(main, ID_COMPARE);
    // A process just started may not show its command line yet.
    std::vector<Running> editors;
    EXPECT_TRUE(Desktop::until([&] {
        editors = running("notepad.exe");
        return !editors.empty() && !editors[0].command_line.empty();
    }));
    ASSERT_EQ(editors.size(), 1u);
    const std::string &line = editors[0].command_line;
    char system_directory[MAX_PATH];
    GetSystemDirectoryA(system_directory, MAX_PATH);
    std::string editor = std::string(system_directory) + "\\notepad.exe";
    EXPECT_TRUE(line.rfind(editor, 0) == 0 || line.rfind("\"" + editor + "\"", 0) == 0)
        << line;
    size_t open = line.rfind(" \"");
    ASSERT_NE(open, std::string::npos) << line;
    std::string report = line.substr(open + 2, line.size() - open - 3);
    EXPECT_EQ(fixture::log_lines_of(fixture::read_file(report)).back(), "Extra on primary - only.txt");
    EXPECT_EQ(app.answer_box(1000), "");
    ended.now();
    EXPECT_TRUE(recorded().empty());

    Desktop::menu(main, 'H', VK_DOWN);
    Desktop::keys(main, {VK_RETURN});
    HWND info = app.window("About Twinfolds");
    ASSERT_TRUE(info);
    Desktop::click(info, ID_INFO_EMAIL);
    std::string box = app.answer_box();
    EXPECT_NE(box.find("(mailto:twinfolds@brackenhill.example)"), std::string::npos) << box;
    EXPECT_TRUE(IsWindowVisible(info));
    Desktop::keys(info, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("About Twinfolds"));
    exit_program(app, main);
}

TEST_F(Journey, KeysReturnEscapeAndTab)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    Desktop app({"-secondary", path("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    // Tab moves from the primary field to the next control that takes the focus.
    Desktop::click(main, ID_PRIMARY);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_PRIMARY; }));
    Desktop::keys(main, {VK_TAB});
    EXPECT_TRUE(Desktop::until([&] { return Desktop::focus(main) != ID_PRIMARY; }));
    EXPECT_NE(Desktop::focus(main), 0);
    // Return in a field runs a Synchronise.
    Desktop::select_all_and_type(main, ID_PRIMARY, path("P"));
    Desktop::keys(main, {VK_RETURN});
    EXPECT_TRUE(Desktop::until([&] { return listing("S") == listing("P"); }));
    // Escape in the main window does nothing; in a dialog it cancels it.
    Desktop::keys(main, {VK_ESCAPE});
    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    Desktop::select_all_and_type(options, ID_TIME_RES, "77");
    Desktop::keys(options, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Options"));
    EXPECT_TRUE(IsWindowVisible(main));
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["TimeRes"], "0");
}

// The Options dialog: rules take effect in the next Synchronise; ID_OK keeps them, Cancel drops
// what was typed; a bad time resolution is refused and the dialog stays; the time resolution
// is stored, the rules are not.
TEST_F(Journey, OptionsRoundTrip)
{
    make_tree(path("P"), {{"keep.txt", "k"}, {"skip.bak", "s"}});
    Desktop app({"-primary", path("P"), "-secondary", path("S"), "-rule", "...\\never"});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(Desktop::text(options, ID_RULES), "...\\never\r\n");
    EXPECT_EQ(Desktop::text(options, ID_TIME_RES), "0");
    EXPECT_FALSE(Desktop::checked(options, ID_AUTO_INCREMENT));
    Desktop::select_all_and_type(options, ID_TIME_RES, "40000");
    Desktop::click(options, ID_OK);
    EXPECT_EQ(app.answer_box(), "The time resolution \"40000\" is not a whole number of hundredths "
                                "of a second from 0 to 32767");
    EXPECT_TRUE(IsWindowVisible(options));
    Desktop::select_all_and_type(options, ID_TIME_RES, "200");
    Desktop::click(options, ID_RULES);
    Desktop::keys(options, {VK_CONTROL, VK_END});
    Desktop::type(options, "....bak");
    Desktop::click(options, ID_AUTO_INCREMENT);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(options, ID_AUTO_INCREMENT); }));
    Desktop::click(options, ID_OK);
    EXPECT_TRUE(app.gone("Options"));
    synchronise(app, main);
    EXPECT_TRUE(Desktop::until([&] { return listing("S") == Listing{{"keep.txt", "k"}}; }));
    // Reopened: what ID_OK applied is shown; Cancel drops a typed change.
    Desktop::menu(main, 'C', 'O');
    options = app.window("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(Desktop::text(options, ID_RULES), "...\\never\r\n....bak\r\n");
    EXPECT_EQ(Desktop::text(options, ID_TIME_RES), "200");
    EXPECT_TRUE(Desktop::checked(options, ID_AUTO_INCREMENT));
    Desktop::select_all_and_type(options, ID_TIME_RES, "5");
    Desktop::click(options, ID_CANCEL);
    EXPECT_TRUE(app.gone("Options"));
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["TimeRes"], "200");
    EXPECT_EQ(stored_settings()["AutoIncrement"], "1");

    // Restarted: the time resolution and the box are back, the rules are not.
    Desktop again({});
    main = again.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::menu(main, 'C', 'O');
    options = again.window("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(Desktop::text(options, ID_RULES), "");
    EXPECT_EQ(Desktop::text(options, ID_TIME_RES), "200");
    EXPECT_TRUE(Desktop::checked(options, ID_AUTO_INCREMENT));
    Desktop::click(options, ID_OK);
    EXPECT_TRUE(again.gone("Options"));
    exit_program(again, main);
}

// The Logging dialog: its boxes act at once (Cancel does not undo them), its field waits for
// ID_OK; the next Synchronise logs; View hands the log to the shell, and refuses a missing one.
TEST_F(Journey, LoggingRoundTrip)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    Desktop app({"-primary", path("P"), "-secondary", path("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::menu(main, 'C', 'L');
    HWND logging = app.window("Logging");
    ASSERT_TRUE(logging);
    EXPECT_FALSE(Desktop::checked(logging, ID_LOG_ON));
    Desktop::click(logging, ID_LOG_ON);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(logging, ID_LOG_ON); }));
    Desktop::select_all_and_type(logging, ID_LOG_FILE, path("cancelled.log"));
    Desktop::click(logging, ID_CANCEL);
    EXPECT_TRUE(app.gone("Logging"));
    Desktop::menu(main, 'C', 'L');
    logging = app.window("Logging");
    ASSERT_TRUE(logging);
    EXPECT_TRUE(Desktop::checked(logging, ID_LOG_ON));
    EXPECT_EQ(Desktop::text(logging, ID_LOG_FILE), "");
    Desktop::select_all_and_type(logging, ID_LOG_FILE, path("run.log"));
    Desktop::click(logging, 1006);  // View: no such file yet
    EXPECT_EQ(app.answer_box(), "There is no directory or file \"" + path("run.log") + "\" to view.");
    Desktop::click(logging, ID_OK);
    EXPECT_TRUE(app.gone("Logging"));
    synchronise(app, main);
    std::vector<std::string> log = log_lines(path("run.log"));
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "Twinfolds at <now>");
    EXPECT_EQ(log[5], "copy:" + path("P\\a.txt") + " to " + path("S\\a.txt"));
    Desktop::menu(main, 'C', 'L');
    logging = app.window("Logging");
    ASSERT_TRUE(logging);
    Desktop::click(logging, 1006);
    EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 1; }));
    EXPECT_EQ(recorded(), std::vector<std::string>{path("run.log")});
    Desktop::keys(logging, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Logging"));
    exit_program(app, main);
    EXPECT_EQ(stored_settings(), stored_with({{"Primary", path("P")}, {"Secondary", path("S")},
                                              {"LogFile", path("run.log")}, {"Log", "1"}}));
}

// A log file name longer than its setting is refused on OK, as the main window refuses its
// fields: the box names the field, the dialog stays with what was typed, the setting is kept.
TEST_F(Journey, ALogFileTooLongIsRefused)
{
    std::string long_log = path("L") + "\\" + std::string(300 - path("L").size() - 1, 'x');
    ASSERT_EQ(long_log.size(), 300u);
    Desktop app({"-primary", path("P")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::menu(main, 'C', 'L');
    HWND logging = app.window("Logging");
    ASSERT_TRUE(logging);
    Desktop::select_all_and_type(logging, ID_LOG_FILE, long_log);
    Desktop::click(logging, ID_OK);
    EXPECT_EQ(app.answer_box(), "A file field holds at most 259 characters: the Log file name "
                                "would be longer.");
    EXPECT_EQ(Desktop::text(logging, ID_LOG_FILE), long_log);
    Desktop::click(logging, ID_CANCEL);
    EXPECT_TRUE(app.gone("Logging"));
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["LogFile"], "");
}

// The Info window: one however often it is asked for, its links handed to the shell, Escape
// closes it. Help opens the help file that "App Paths" names, and says so when it is missing.
TEST_F(Journey, InfoWindowAndHelp)
{
    const char app_paths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Twinfolds.exe";
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, app_paths);
    Desktop app({"-primary", path("P")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::menu(main, 'H', VK_DOWN);
    Desktop::keys(main, {VK_RETURN});
    HWND info = app.window("About Twinfolds");
    ASSERT_TRUE(info);
    EXPECT_EQ(Desktop::text(info, ID_INFO_VERSION), "1.09 (08-March-2003)");
    Desktop::menu(main, 'H', VK_DOWN);
    Desktop::keys(main, {VK_RETURN});
    Sleep(500);
    int count = 0;
    fixture::top_window(0, [&](HWND window) {
        char title[64] = "";
        GetWindowTextA(window, title, sizeof title);
        count += strcmp(title, "About Twinfolds") == 0;
        return false;  // every window is counted
    });
    EXPECT_EQ(count, 1);
    // Each link's recording is awaited before the next click: the shell starts one recorder
    // per link, and two of them would record in either order.
    size_t clicked = 0;
    for (int link : {ID_INFO_EMAIL, ID_INFO_WEB, ID_INFO_HOME}) {
        Desktop::click(info, link);
        ++clicked;
        EXPECT_TRUE(Desktop::until([&] { return recorded().size() == clicked; })) << link;
    }
    EXPECT_EQ(recorded(), (std::vector<std::string>{"mailto:twinfolds@brackenhill.example",
                                                    "http://www.brackenhill.example/",
                                                    "http://www.brackenhill.example/twinfolds/"}));
    EXPECT_TRUE(IsWindowVisible(info));
    Desktop::keys(info, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("About Twinfolds"));

    // Without the "App Paths" entry the help file cannot be found.
    Desktop::menu(main, 'H', 'H');
    EXPECT_NE(app.answer_box(), "");
    fixture::set_text(HKEY_LOCAL_MACHINE, app_paths, "Path",
                      fixture::from_environment("TF_HELP_DIR"));
    Desktop::menu(main, 'H', 'H');
    HWND help = app.window("Twinfolds Help");
    EXPECT_TRUE(help);
    EXPECT_EQ(app.answer_box(1000), "");
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, app_paths);
    exit_program(app, main);
}

// The command line without "-quit" opens the window showing the values it set; they are
// stored at close-down and used by the next start, the rule only until the program ends.
TEST_F(Journey, CommandLineWithoutQuitOpensTheWindow)
{
    make_tree(path("P"), {{"a.txt", "a"}, {"b.txt", "b"}});
    make_tree(path("S"), {{"s.txt", "s"}});
    Desktop app({"-primary", path("P"), "-secondary", path("S"), "-extra", "-rule",
                 path("P\\a.txt")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    EXPECT_EQ(Desktop::text(main, ID_PRIMARY), path("P"));
    EXPECT_EQ(Desktop::text(main, ID_SECONDARY), path("S"));
    EXPECT_EQ(Desktop::text(main, ID_SCRAP), "");
    EXPECT_TRUE(Desktop::checked(main, ID_EXTRA));
    EXPECT_FALSE(Desktop::checked(main, ID_NEWER));
    EXPECT_EQ(listing("S"), (Listing{{"s.txt", "s"}}));  // nothing ran
    exit_program(app, main);
    EXPECT_EQ(stored_settings(),
              stored_with({{"Primary", path("P")}, {"Secondary", path("S")}, {"Extra", "1"}}));
    ProgramRun run = program_run({"-quit"});
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(listing("S"), (Listing{{"a.txt", "a"}, {"b.txt", "b"}, {"s.txt", "s"}}));
}

}  // namespace

namespace {

const char WORKSPACES_KEY[] = "Software\\Brackenhill\\Twinfolds\\Twinfolds\\Workspaces";

// A value of the workspaces' key (name empty) or of a workspace's, or "<none>".
std::string workspace_value(const std::string &workspace, const char *name)
{
    std::string path = std::string(WORKSPACES_KEY) + (workspace.empty() ? "" : "\\" + workspace);
    char data[1024];
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size)
        != ERROR_SUCCESS)
        return "<none>";
    return data;
}

}  // namespace

namespace {

// View opens only what exists; the folder chooser cancelled leaves its field; the New
// workspace dialog stores the set-up under its name; in context help mode a click asks about
// the control instead of pressing it.
TEST_F(Journey, ViewBrowseWorkspaceAndContextHelp)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    Desktop app({"-primary", path("P") + "|" + path("Q"), "-secondary", path("missing")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::click(main, 1015);  // View beside the primary list: its first directory
    EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 1; }));
    EXPECT_EQ(recorded(), std::vector<std::string>{path("P")});
    Desktop::click(main, 1014);
    EXPECT_EQ(app.answer_box(),
              "There is no directory or file \"" + path("missing") + "\" to view.");
    EXPECT_EQ(recorded().size(), 1u);

    Desktop::click(main, 1020);  // browse for the secondary directory, then cancel
    HWND chooser = app.window("Browse for Folder");
    ASSERT_TRUE(chooser);
    Desktop::keys(chooser, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Browse for Folder"));
    EXPECT_EQ(Desktop::text(main, ID_SECONDARY), path("missing"));

    Desktop::menu(main, 'W', 'N');
    HWND workspace = app.window("New Workspace");
    ASSERT_TRUE(workspace);
    Desktop::type(workspace, "Holiday");
    Desktop::click(workspace, ID_OK);
    EXPECT_TRUE(app.gone("New Workspace"));
    EXPECT_EQ(workspace_value("Holiday", "Secondary"), path("missing"));

    // Shift+F1, then a click on Compare: no report is made. The next click runs it.
    Desktop::keys(main, {VK_SHIFT, VK_F1});
    Sleep(300);
    Desktop::click(main, ID_COMPARE);
    Sleep(1500);
    EXPECT_EQ(recorded().size(), 1u);
    EXPECT_FALSE(exists(path("missing")));
    Desktop::click(main, ID_COMPARE);
    EXPECT_EQ(app.answer_box(), "Secondary path has fewer entries than primary");
    EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 2; }));
    exit_program(app, main);
    EXPECT_EQ(stored_settings(), stored_with({{"Primary", path("P") + "|" + path("Q")},
                                              {"Secondary", path("missing")}}));
}

}  // namespace

namespace {

// A field longer than its setting can hold stops the run before anything happens: a cut path
// could name another directory.
TEST_F(Journey, AFieldTooLongStopsTheRun)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    std::string long_secondary = path("S") + "\\" + std::string(260, 'x');
    Desktop app({"-primary", path("P")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::select_all_and_type(main, ID_SECONDARY, long_secondary);
    Desktop::click(main, ID_SYNCHRONISE);
    EXPECT_EQ(app.answer_box(), "A directory field holds at most 259 characters: the Secondary "
                                "list would be longer.");
    EXPECT_FALSE(exists(path("S")));
    EXPECT_EQ(Desktop::text(main, ID_SECONDARY), long_secondary);
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["Secondary"], "");  // the setting kept its value
}

// A stored Scrap that cannot be read is shown at the start, and stops every run until a scrap
// directory is given: the empty field would make the run delete what it should keep. Left
// alone, it is still stored as it was when the program ends.
TEST_F(Journey, AStoredValueThatCannotBeReadIsShownAndKept)
{
    make_tree(path("P"), {{"a.txt", "new text"}});
    make_tree(path("S"), {{"a.txt", "old"}, {"x.txt", "extra"}});
    for (const auto &value : stored_with({{"Primary", path("P")}, {"Secondary", path("S")}}))
        store_raw_setting(value.first, REG_SZ, value.second + '\0');
    const std::string dword("\x07\0\0\0", 4);
    store_raw_setting("Scrap", REG_DWORD, dword);
    const std::string error = "Stored setting HKEY_CURRENT_USER\\Software\\Brackenhill\\"
                              "Twinfolds\\Twinfolds\\Scrap cannot be used: it is of type "
                              "REG_DWORD, not text. It stays as stored until it is set again.";
    {
        Desktop app({});
        HWND main = app.window(MAIN);
        ASSERT_TRUE(main);
        EXPECT_EQ(app.answer_box(), error);
        EXPECT_EQ(app.answer_box(1000), "");
        EXPECT_EQ(Desktop::text(main, ID_PRIMARY), path("P"));
        EXPECT_EQ(Desktop::text(main, ID_SCRAP), "");
        Desktop::click(main, ID_SYNCHRONISE);
        EXPECT_EQ(app.answer_box(), error);
        EXPECT_EQ(app.answer_box(1000), "");
        EXPECT_TRUE(Desktop::until([&] { return Desktop::enabled(main); }));
        EXPECT_EQ(listing("S"), (Listing{{"a.txt", "old"}, {"x.txt", "extra"}}));
        exit_program(app, main);
    }
    EXPECT_EQ(stored_raw_settings()["Scrap"], (RawSetting{REG_DWORD, dword}));

    // A directory typed into the field replaces it.
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    EXPECT_EQ(app.answer_box(), error);
    Desktop::select_all_and_type(main, ID_SCRAP, path("SC"));
    synchronise(app, main);
    EXPECT_EQ(listing("S"), listing("P"));
    EXPECT_EQ(listing("SC"), (Listing{{"a.txt", "old"}, {"x.txt", "extra"}}));
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["Scrap"], path("SC"));
}

}  // namespace

namespace {

// A drop from outside the program, as a file manager on the X side makes it: the drag source
// runs as a Unix program and drops the path's Unix name, as a file URI, at the centre of the
// window's control while the key (0: none) is held. Its report of the protocol, once it ended.
std::string drop_from_x(HWND window, int icon, const std::string &dropped, WORD key,
                        const std::string &report)
{
    RECT rect;
    GetWindowRect(GetDlgItem(window, icon), &rect);
    std::string uri = "file://";
    for (unsigned char c : fixture::unix_path(dropped)) {
        char escaped[4];
        snprintf(escaped, sizeof escaped, "%%%02X", c);
        uri += isalnum(c) || strchr("/-._~", c) ? std::string(1, static_cast<char>(c)) : escaped;
    }
    DeleteFileA(report.c_str());
    if (key)
        Desktop::hold(window, key);
    const char *source = getenv("TF_XDROP");
    std::string text = "the drag source did not start";
    if (source && fixture::run_unix({source, std::to_string((rect.left + rect.right) / 2),
                                     std::to_string((rect.top + rect.bottom) / 2), uri,
                                     fixture::unix_path(report)}))
        Desktop::until([&] {
            text = fixture::read_file(report, "");
            return text.find("exit ") != std::string::npos;
        });
    if (key)
        Desktop::release(key);
    return text;
}

// Directories dropped on the Secondary field: a plain drop puts the directory there, Shift adds
// it to the list, Ctrl takes a dropped file's folder, and a drop that would make the list
// longer than its setting holds is refused with a box and leaves the field.
TEST_F(Journey, DirectoriesDroppedFromOutsideFillTheField)
{
    make_tree(path("A"), {});
    make_tree(path("B"), {{"f.txt", "f"}});
    // The longest name a drop passes on is 259 characters: this one fits, the list would not.
    std::string long_name = path(std::string(250 - path("").size(), 'x'));
    ASSERT_TRUE(CreateDirectoryA(long_name.c_str(), nullptr));
    std::string list = path("A") + "|" + path("B");
    struct Drop {
        const char *name;
        std::string dropped;
        WORD key;
        std::string text, box;
    } drops[] = {
        {"plain", path("A"), 0, path("A"), ""},
        {"Shift adds to the list", path("B"), VK_SHIFT, list, ""},
        {"too long for the setting", long_name, VK_SHIFT, list,
         "A directory field holds at most 259 characters: the Secondary list would be longer."},
        {"Ctrl takes the folder", path("B\\f.txt"), VK_CONTROL, path("B"), ""},
    };
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    for (const Drop &drop : drops) {
        SCOPED_TRACE(drop.name);
        std::string report =
            drop_from_x(main, ID_SECONDARY, drop.dropped, drop.key, path("xdrop.txt"));
        // The program's window takes the drop on the X side whatever it makes of it.
        EXPECT_NE(report.find("finished, performed\nexit 0"), std::string::npos) << report;
        EXPECT_EQ(app.answer_box(drop.box.empty() ? 1000 : 20000), drop.box);
        EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_SECONDARY) == drop.text; }))
            << Desktop::text(main, ID_SECONDARY);
    }
    EXPECT_EQ(Desktop::text(main, ID_PRIMARY), "");
    exit_program(app, main);
    EXPECT_EQ(stored_settings(), stored_with({{"Secondary", path("B")}}));
}

}  // namespace

// The time resolution's up-down control: its arrows, and Up and Down in its field, step the
// number by one within 0 to 32767, wherever the pointer rests (over the arrows after a click
// on them, as a user leaves it).
TEST_F(Journey, TimeResolutionStepsByOne)
{
    Desktop app({"-timeres", "200"});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    HWND label = GetWindow(GetDlgItem(options, ID_TIME_RES), GW_HWNDPREV);
    EXPECT_NE(Desktop::text(label, -1).find("(hundredths of a second)"), std::string::npos)
        << Desktop::text(label, -1);
    RECT arrows;
    GetWindowRect(GetDlgItem(options, ID_TIME_RES_ARROWS), &arrows);
    int x = (arrows.left + arrows.right) / 2;
    int up = (3 * arrows.top + arrows.bottom) / 4, down = (arrows.top + 3 * arrows.bottom) / 4;
    auto shows = [&](const char *text) {
        return Desktop::until([&] { return Desktop::text(options, ID_TIME_RES) == text; }, 5000);
    };
    struct Step {
        const char *typed;  // typed into the field first, or null
        int click_y;        // an arrow clicked, or 0 for a key
        WORD key;
        const char *shown;
    };
    const Step steps[] = {
        {nullptr, up, 0, "201"},     {nullptr, down, 0, "200"},  {nullptr, 0, VK_UP, "201"},
        {nullptr, 0, VK_UP, "202"},  {nullptr, 0, VK_DOWN, "201"}, {"0", 0, VK_DOWN, "0"},
        {nullptr, down, 0, "0"},     {nullptr, 0, VK_UP, "1"},   {"32767", up, 0, "32767"},
        {nullptr, 0, VK_UP, "32767"}, {nullptr, 0, VK_DOWN, "32766"},
    };
    for (const Step &step : steps) {
        if (step.typed)
            Desktop::select_all_and_type(options, ID_TIME_RES, step.typed);
        if (step.click_y)
            Desktop::click_at(x, step.click_y);
        else
            Desktop::keys(options, {step.key});
        // A second step would come from the control's timer, a quarter of a second or so
        // after the first: the number must still be the same after that.
        bool stepped = shows(step.shown);
        Sleep(600);
        EXPECT_TRUE(stepped && shows(step.shown))
            << "after " << (step.click_y ? "a click" : "a key") << " the field shows "
            << Desktop::text(options, ID_TIME_RES) << ", not " << step.shown;
    }
    Desktop::click(options, ID_OK);
    EXPECT_TRUE(app.gone("Options"));
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["TimeRes"], "32766");
}

// Two workspaces made from the window, switched between (the window and an open dialog show
// each one's set-up), the current one remembered across a restart, then deleted after a
// question, which brings back the set-up of no workspace.
TEST_F(Journey, TwoWorkspacesAreMadeSwitchedKeptAndOneIsDeleted)
{
    Desktop app({"-primary", path("N"), "-secondary", path("NS"), "-timeres", "250"});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    auto delete_greyed = [&] {
        Desktop::menu(main, 'W', 'D');
        EXPECT_EQ(app.answer_box(3000), "");
        Desktop::press({VK_ESCAPE});
        Desktop::press({VK_ESCAPE});
        EXPECT_TRUE(Desktop::until([&] { return !Desktop::menu_open(main); }, 5000));
    };
    auto new_workspace = [&](const std::string &name) {
        Desktop::menu(main, 'W', 'N');
        HWND dialog = app.window("New Workspace");
        ASSERT_TRUE(dialog);
        Desktop::type(dialog, name);
        Desktop::click(dialog, ID_OK);
    };
    // With no workspace current, Delete is greyed: choosing it asks nothing.
    delete_greyed();

    // A name that cannot be a key's is refused and the dialog stays with it.
    new_workspace("Photos\\2024");
    EXPECT_EQ(app.answer_box(), "The workspace name \"Photos\\2024\" holds a \\, which Windows "
                                "does not allow in the name of a registry key");
    HWND dialog = app.window("New Workspace");
    ASSERT_TRUE(dialog);
    Desktop::select_all_and_type(dialog, 1037, "Photos");
    Desktop::click(dialog, ID_OK);
    EXPECT_TRUE(app.gone("New Workspace"));
    EXPECT_EQ(workspace_value("Photos", "Primary"), path("N"));

    // What is changed now belongs to Photos.
    Desktop::select_all_and_type(main, ID_PRIMARY, path("P1"));
    Desktop::select_all_and_type(main, ID_SECONDARY, path("S1"));
    Desktop::click(main, ID_NEWER);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(main, ID_NEWER); }));
    new_workspace("Work");
    EXPECT_TRUE(app.gone("New Workspace"));
    Desktop::select_all_and_type(main, ID_PRIMARY, path("P2"));
    Desktop::click(main, ID_NEWER);
    Desktop::click(main, ID_EXTRA);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(main, ID_EXTRA); }));
    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    Desktop::select_all_and_type(options, ID_TIME_RES, "40");
    Desktop::click(options, ID_OK);
    EXPECT_TRUE(app.gone("Options"));

    // The same name again asks first; No keeps the dialog and stores nothing.
    new_workspace("photos");
    EXPECT_EQ(app.answer_box(20000, nullptr, IDNO),
              "A workspace \"photos\" is stored already. Replace it with the present set-up?");
    dialog = app.window("New Workspace");
    ASSERT_TRUE(dialog);
    Desktop::click(dialog, ID_CANCEL);
    EXPECT_TRUE(app.gone("New Workspace"));
    EXPECT_EQ(workspace_value("Photos", "Primary"), path("P1"));

    // Photos comes back into the window and into the open Options dialog.
    Desktop::menu(main, 'C', 'O');
    options = app.window("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(Desktop::text(options, ID_TIME_RES), "40");
    Desktop::menu(main, 'W', '1');
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_PRIMARY) == path("P1"); }));
    EXPECT_EQ(Desktop::text(main, ID_SECONDARY), path("S1"));
    EXPECT_TRUE(Desktop::checked(main, ID_NEWER));
    EXPECT_FALSE(Desktop::checked(main, ID_EXTRA));
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(options, ID_TIME_RES) == "250"; }));
    Desktop::click(options, ID_CANCEL);
    EXPECT_TRUE(app.gone("Options"));
    Desktop::menu(main, 'W', '2');
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_PRIMARY) == path("P2"); }));
    EXPECT_TRUE(Desktop::checked(main, ID_EXTRA));
    Desktop::menu(main, 'W', '1');
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_PRIMARY) == path("P1"); }));
    exit_program(app, main);
    EXPECT_EQ(workspace_value("", "Current"), "Photos");
    EXPECT_EQ(workspace_value("Work", "TimeRes"), "40");
    EXPECT_EQ(workspace_value("Work", "Extra"), "1");
    // The settings' own values are the set-up of no workspace.
    EXPECT_EQ(stored_settings(), stored_with({{"Primary", path("N")}, {"Secondary", path("NS")},
                                              {"TimeRes", "250"}}));

    // Restarted: Photos is current again; deleted after its question, no workspace's set-up.
    Desktop again({});
    main = again.window(MAIN);
    ASSERT_TRUE(main);
    EXPECT_EQ(Desktop::text(main, ID_PRIMARY), path("P1"));
    EXPECT_TRUE(Desktop::checked(main, ID_NEWER));
    Desktop::menu(main, 'W', 'D');
    EXPECT_EQ(again.answer_box(20000, nullptr, IDYES),
              "Delete the workspace \"Photos\"? The set-up of no workspace comes back.");
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_PRIMARY) == path("N"); }));
    EXPECT_EQ(Desktop::text(main, ID_SECONDARY), path("NS"));
    EXPECT_FALSE(Desktop::checked(main, ID_NEWER));
    EXPECT_EQ(workspace_value("Photos", "Primary"), "<none>");
    EXPECT_EQ(workspace_value("Work", "Primary"), path("P2"));
    // Delete is greyed again, and the menu lists Work alone, first.
    Desktop::menu(main, 'W', 'D');
    EXPECT_EQ(again.answer_box(3000), "");
    Desktop::press({VK_ESCAPE});
    Desktop::press({VK_ESCAPE});
    EXPECT_TRUE(Desktop::until([&] { return !Desktop::menu_open(main); }, 5000));
    exit_program(again, main);
    EXPECT_EQ(workspace_value("", "Current"), "");
    EXPECT_EQ(stored_settings(), stored_with({{"Primary", path("N")}, {"Secondary", path("NS")},
                                              {"TimeRes", "250"}}));
    Desktop third({});
    main = third.window(MAIN);
    ASSERT_TRUE(main);
    EXPECT_EQ(Desktop::text(main, ID_PRIMARY), path("N"));
    Desktop::menu(main, 'W', '1');
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_PRIMARY) == path("P2"); }));
    exit_program(third, main);
    EXPECT_EQ(workspace_value("", "Current"), "Work");
}

// A scheduled run: "-workspace NAME -quit" synchronises that workspace's directories with no
// window, whichever workspace was current; an option given with it changes the run and is
// stored into the workspace; an unknown name ends with exit code 3 and a message naming it,
// and runs nothing.
TEST_F(Journey, AScheduledRunSynchronisesAWorkspace)
{
    make_tree(path("P"), {{"a.txt", "a"}, {"d", DIR_MARK}, {"d\\b.txt", "b"}});
    {
        Desktop app({});
        HWND main = app.window(MAIN);
        ASSERT_TRUE(main);
        for (const char *name : {"Nightly", "Other"}) {
            Desktop::menu(main, 'W', 'N');
            HWND dialog = app.window("New Workspace");
            ASSERT_TRUE(dialog);
            Desktop::type(dialog, name);
            Desktop::keys(dialog, {VK_RETURN});
            EXPECT_TRUE(app.gone("New Workspace"));
            Desktop::select_all_and_type(main, ID_PRIMARY, path("P"));
            Desktop::select_all_and_type(main, ID_SECONDARY, path(name[0] == 'N' ? "S" : "S2"));
            Desktop::select_all_and_type(main, ID_SCRAP, path("Scrap"));
        }
        exit_program(app, main);
    }
    EXPECT_EQ(workspace_value("", "Current"), "Other");

    ProgramRun run = program_run({"-workspace", "Nightly", "-quit"});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
    EXPECT_EQ(listing("S"), listing("P"));
    EXPECT_FALSE(exists(path("S2")));

    // Changed for this run, and kept in the workspace: the newer file comes back to the primary.
    fixture::write_file(path("S\\a.txt"), "newer on the secondary",
                        fixture::FIXTURE_FILETIME + 36000000000ULL);
    run = program_run({"-workspace", "Nightly", "-newer", "-quit"});
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(read_file(path("P\\a.txt")), "newer on the secondary");
    EXPECT_EQ(workspace_value("Nightly", "Newer"), "1");
    EXPECT_EQ(workspace_value("Other", "Newer"), "0");
    EXPECT_EQ(stored_settings()["Newer"], "0");

    Listing before = listing("S");
    run = program_run({"-workspace", "Nowhere", "-quit"});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 3u);
    EXPECT_EQ(run.boxes, std::vector<std::string>{"There is no stored workspace \"Nowhere\""});
    EXPECT_EQ(listing("S"), before);
}

// Auto increment ticked in the Options dialog: three Synchronise runs, each after the same
// primary file was changed, keep the three versions they replaced, each in a folder of its
// own named by the run's time; the folders sort in the order of the runs and each run's log
// names its folder.
TEST_F(Journey, ScrapHistoryKeepsEveryReplacedVersion)
{
    ULONGLONG time = fixture::FIXTURE_FILETIME;
    make_tree(path("S"), {{"a.txt", "version 0"}}, time);
    make_tree(path("P"), {{"a.txt", "version 1"}}, time += 100000000);
    Desktop app({"-primary", path("P"), "-secondary", path("S"), "-log", path("run.log")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    Desktop::select_all_and_type(main, ID_SCRAP, path("Scrap"));
    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    EXPECT_FALSE(Desktop::checked(options, ID_AUTO_INCREMENT));
    Desktop::click(options, ID_AUTO_INCREMENT);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(options, ID_AUTO_INCREMENT); }));
    Desktop::click(options, ID_OK);
    EXPECT_TRUE(app.gone("Options"));

    const std::string head = "Scrap folder " + path("Scrap") + "\\";
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d( \(\d+\))?)");
    std::vector<std::string> folders;
    for (int run = 1; run <= 3; run++) {
        if (run > 1) {
            fixture::write_file(path("P\\a.txt"), "version " + std::to_string(run),
                                time += 100000000);
        }
        synchronise(app, main);
        EXPECT_EQ(read_file(path("S\\a.txt")), "version " + std::to_string(run));
        // The log is written afresh by each run: its one header names this run's folder.
        std::vector<std::string> log = log_lines(path("run.log"));
        EXPECT_EQ(std::count(log.begin(), log.end(), "Twinfolds at <now>"), 1) << run;
        auto named = std::find_if(log.begin(), log.end(), [&](const std::string &line) {
            return line.compare(0, head.size(), head) == 0;
        });
        ASSERT_NE(named, log.end()) << "run " << run << " names no scrap folder";
        folders.push_back(named->substr(head.size()));
        EXPECT_TRUE(std::regex_match(folders.back(), stamp)) << folders.back();
    }
    // Named by time, the folders sort as the runs came, none reused.
    EXPECT_LT(folders[0], folders[1]);
    EXPECT_LT(folders[1], folders[2]);
    Listing expected;
    for (int run = 0; run < 3; run++) {
        expected[folders[run]] = DIR_MARK;
        expected[folders[run] + "\\a.txt"] = "version " + std::to_string(run);
    }
    EXPECT_EQ(listing("Scrap"), expected);
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["AutoIncrement"], "1");
}

// The Logging dialog's Append box: off, each Synchronise writes the log afresh, so it holds
// only the last run's block; ticked (and seen ticked when the dialog is reopened), the next
// run adds its block after the one there.
TEST_F(Journey, AppendToLogFileOffAndOn)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    Desktop app({"-primary", path("P"), "-secondary", path("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    auto open_logging = [&] {
        Desktop::menu(main, 'C', 'L');
        return app.window("Logging");
    };
    HWND logging = open_logging();
    ASSERT_TRUE(logging);
    EXPECT_FALSE(Desktop::checked(logging, ID_LOG_ON));
    EXPECT_FALSE(Desktop::checked(logging, ID_LOG_APPEND));
    Desktop::click(logging, ID_LOG_ON);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(logging, ID_LOG_ON); }));
    Desktop::select_all_and_type(logging, ID_LOG_FILE, path("run.log"));
    Desktop::click(logging, ID_OK);
    EXPECT_TRUE(app.gone("Logging"));

    // Each run copies the file added before it, so its block is known by its copy line.
    auto copy_line = [&](const std::string &name) {
        return "copy:" + path("P\\" + name) + " to " + path("S\\" + name);
    };
    // The log's blocks, each the copy lines that follow one header.
    auto blocks = [&] {
        std::vector<std::vector<std::string>> found;
        for (const std::string &line : log_lines(path("run.log"))) {
            if (line == "Twinfolds at <now>")
                found.emplace_back();
            else if (!found.empty() && line.compare(0, 5, "copy:") == 0)
                found.back().push_back(line);
        }
        return found;
    };
    synchronise(app, main);
    EXPECT_EQ(blocks(), (std::vector<std::vector<std::string>>{{copy_line("a.txt")}}));
    fixture::write_file(path("P\\b.txt"), "b", fixture::FIXTURE_FILETIME);
    synchronise(app, main);
    EXPECT_EQ(blocks(), (std::vector<std::vector<std::string>>{{copy_line("b.txt")}}));

    logging = open_logging();
    ASSERT_TRUE(logging);
    EXPECT_TRUE(Desktop::checked(logging, ID_LOG_ON));
    EXPECT_FALSE(Desktop::checked(logging, ID_LOG_APPEND));
    Desktop::click(logging, ID_LOG_APPEND);
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(logging, ID_LOG_APPEND); }));
    Desktop::click(logging, ID_OK);
    EXPECT_TRUE(app.gone("Logging"));
    logging = open_logging();
    ASSERT_TRUE(logging);
    EXPECT_TRUE(Desktop::checked(logging, ID_LOG_ON));
    EXPECT_TRUE(Desktop::checked(logging, ID_LOG_APPEND));
    Desktop::keys(logging, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Logging"));

    fixture::write_file(path("P\\c.txt"), "c", fixture::FIXTURE_FILETIME);
    synchronise(app, main);
    EXPECT_EQ(blocks(), (std::vector<std::vector<std::string>>{{copy_line("b.txt")},
                                                               {copy_line("c.txt")}}));
    EXPECT_EQ(listing("S"), listing("P"));
    exit_program(app, main);
    EXPECT_EQ(stored_settings()["Log"], "1");
    EXPECT_EQ(stored_settings()["Logappend"], "1");
}
