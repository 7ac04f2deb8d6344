// Shell services: keyboard modifiers, COM start and stop, shortcut resolution with real
// shortcut files, the chooser's handling of the chosen item, the save-as dialog's filter
// list, starting point and chosen-name rule, and opening a program through the shell.
// The modal dialogs themselves are not opened.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <thread>

#include "fixture.h"
#include "toolkit/base/error.h"
#include "toolkit/base/filetype.h"
#include "toolkit/base/fs_paths.h"
#include "toolkit/base/messages.h"
#include "toolkit/services/shell.h"

namespace {

// A fresh directory under the temporary directory, removed with its files afterwards.
class ShellDir : public ::testing::Test {
protected:
    fixture::TempTree tree{"tf_shell_"};
    const std::string dir = tree.root();

    std::string path(const char *leaf) const { return tree.path(leaf); }

    void write_file(const char *leaf, const char *content) const { tree.file(leaf, content); }

    // A shortcut made the way the shell makes one; needs COM on this thread.
    void make_link(const char *leaf, const std::string &target) const
    {
        ASSERT_TRUE(fixture::make_shortcut(path(leaf), target)) << leaf;
    }
};

std::string resolved(const std::string &link)
{
    char target[MAX_PATH];
    strcpy(target, "untouched");
    shell_resolve_link(link.c_str(), target, sizeof target);
    return target;
}

}  // namespace

TEST(Keyboard, ModifiersFollowTheThreadKeyState)
{
    BYTE saved[256];
    ASSERT_TRUE(GetKeyboardState(saved));
    struct Case {
        bool shift, ctrl;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case &c : cases) {
        BYTE state[256] = {};
        state[VK_SHIFT] = c.shift ? 0x80 : 0;
        state[VK_CONTROL] = c.ctrl ? 0x80 : 0;
        ASSERT_TRUE(SetKeyboardState(state));
        EXPECT_EQ(shell_shift_down(), c.shift) << c.shift << c.ctrl;
        EXPECT_EQ(shell_ctrl_down(), c.ctrl) << c.shift << c.ctrl;
    }
    // The toggle bit alone (Caps Lock style) is no key held.
    BYTE toggled[256] = {};
    toggled[VK_SHIFT] = 0x01;
    ASSERT_TRUE(SetKeyboardState(toggled));
    EXPECT_FALSE(shell_shift_down());
    SetKeyboardState(saved);
}

TEST_F(ShellDir, ShortcutResolvesOnlyWhileComIsStarted)
{
    write_file("report.txt", "data");
    const std::string target = path("report.txt");
    const std::string link = path("report.lnk");
    // Each run on a new thread, which starts with no COM of its own.
    for (int flags : {0, 1}) {
        std::thread([&] {
            EXPECT_EQ(resolved(link), "") << "before ole_allow " << flags;
            shell_ole_allow(flags);
            make_link("report.lnk", target);
            EXPECT_EQ(resolved(link), target) << flags;
            shell_ole_stop(flags);
            EXPECT_EQ(resolved(link), "") << "after ole_stop " << flags;
        }).join();
    }
}

TEST_F(ShellDir, UnresolvableShortcutsLeaveTheTargetEmpty)
{
    shell_ole_allow(0);
    write_file("report.txt", "data");
    make_link("good.lnk", path("report.txt"));
    write_file("text.lnk", "just some text, not a shortcut");
    write_file("empty.lnk", "");
    struct Case {
        const char *leaf;
        std::string expected;
    } cases[] = {
        {"good.lnk", path("report.txt")},
        {"text.lnk", ""},
        {"empty.lnk", ""},
        {"missing.lnk", ""},
        {"report.txt", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolved(path(c.leaf)), c.expected) << c.leaf;

    // A name too long for the 260-character conversion is not resolved.
    EXPECT_EQ(resolved(dir + "\\" + std::string(300, 'a') + ".lnk"), "");
    // The target is bounded by the caller's size.
    char small[8];
    shell_resolve_link(path("good.lnk").c_str(), small, sizeof small);
    EXPECT_LT(strlen(small), sizeof small);
    shell_ole_stop(0);
}

TEST(ShellChooseDir, ChosenItemGivesItsPathOrKeepsTheDisplayName)
{
    shell_ole_allow(0);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    struct Case {
        int folder;  // -1: the user cancelled, no item
        const char *before;
        const char *expected;
    } cases[] = {
        {-1, "C:\\Data", "C:\\Data"},
        {CSIDL_WINDOWS, "windows", windows},
        // A virtual folder has no file-system path: the display name stays.
        {CSIDL_DRIVES, "My Computer", "My Computer"},
    };
    for (const Case &c : cases) {
        ITEMIDLIST *item = nullptr;
        if (c.folder >= 0) {
            ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, c.folder, &item)));
        }
        char path[MAX_PATH];
        strcpy(path, c.before);
        shell_choose_dir_take(path, item);
        EXPECT_STRCASEEQ(path, c.expected) << c.folder;
    }
    shell_ole_stop(0);
}

namespace {

class SaveAs : public ::testing::Test {
protected:
    static FileTypeTableLink link;
    static std::string saved_name;
    static int saved_type;
    static int calls;
    static ErrorBlock *result;

    static ErrorBlock *after_save(const char *name, int file_type)
    {
        saved_name = name;
        saved_type = file_type;
        calls++;
        return result;
    }

    void SetUp() override
    {
        filetype_tables_reset();
        filetype_table_register(filetype_application_table, &link);
        saved_name.clear();
        saved_type = 0;
        calls = 0;
        result = nullptr;
    }

    void TearDown() override { filetype_tables_reset(); }
};

FileTypeTableLink SaveAs::link;
std::string SaveAs::saved_name;
int SaveAs::saved_type;
int SaveAs::calls;
ErrorBlock *SaveAs::result;

std::string filter_bytes(const char *buffer, int size)
{
    return std::string(buffer, size);
}

}  // namespace

TEST_F(SaveAs, FilterListIsDescriptionPatternAndClosingZero)
{
    // "Text (*.txt)" 0 "*.txt" 0 0 needs exactly 20 bytes.
    const std::string expected("Text (*.txt)\0*.txt\0\0", 20);
    char buffer[512];
    memset(buffer, 'z', sizeof buffer);
    ASSERT_EQ(shell_save_as_filter(FILETYPE_TEXT, buffer, sizeof buffer), nullptr);
    EXPECT_EQ(filter_bytes(buffer, 20), expected);

    memset(buffer, 'z', sizeof buffer);
    ASSERT_EQ(shell_save_as_filter(FILETYPE_TEXT, buffer, 20), nullptr);
    EXPECT_EQ(filter_bytes(buffer, 20), expected);
    EXPECT_EQ(buffer[20], 'z');

    // One byte short: the closing zero has no room.
    ErrorBlock *e = shell_save_as_filter(FILETYPE_TEXT, buffer, 19);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(e->text, "String too long (*.%s)");  // the format that did not fit

    // A type without a row of its own takes the default row.
    ASSERT_EQ(shell_save_as_filter(0x123, buffer, sizeof buffer), nullptr);
    EXPECT_EQ(filter_bytes(buffer, 20), std::string("Data (*.dat)\0*.dat\0\0", 20));
}

TEST_F(SaveAs, FilterDescriptionExpandsTokens)
{
    const char data[] = "SHTESTDESC:Shell test files\n";
    ASSERT_EQ(messages_load_data(data, strlen(data)), nullptr);
    static const FileTypeRow table[] = {
        {0x456, "stf", "{SHTESTDESC} (*.stf)"},
        {FILETYPE_END, nullptr, nullptr},
    };
    static FileTypeTableLink own;
    filetype_table_register(table, &own);
    char buffer[512];
    ASSERT_EQ(shell_save_as_filter(0x456, buffer, sizeof buffer), nullptr);
    const std::string expected("Shell test files (*.stf)\0*.stf\0\0", 32);
    EXPECT_EQ(filter_bytes(buffer, 32), expected);
}

TEST_F(SaveAs, StartingPointSplitsAtTheLeaf)
{
    const std::string long_dir(FS_PATH_SIZE + 40, 'd');
    struct Case {
        std::string path, directory, name;
    } cases[] = {
        {"C:\\x.txt", "C:", "x.txt"},
        {"C:\\Logs\\log.txt", "C:\\Logs", "log.txt"},
        {"C:\\Logs\\", "C:\\Logs", ""},
        {"log.txt", "", "log.txt"},
        {"", "", ""},
        {"C:x.txt", "C:", "x.txt"},  // drive-relative: the colon is part of the directory
        {"a/b/c.txt", "a/b", "c.txt"},
        {"a\\b/c.txt", "a", "b/c.txt"},
        {long_dir + "\\n.txt", std::string(FS_PATH_SIZE - 1, 'd'), "n.txt"},
        {"C:\\" + std::string(FS_PATH_SIZE + 40, 'n'), "C:", std::string(FS_PATH_SIZE - 1, 'n')},
        {"C:\\Ελληνικά\\日本語.txt", "C:\\Ελληνικά", "日本語.txt"},
    };
    for (const Case &c : cases) {
        char directory[FS_PATH_SIZE];
        char name[FS_PATH_SIZE];
        memset(directory, 'z', sizeof directory);
        memset(name, 'z', sizeof name);
        shell_save_as_split(c.path.c_str(), directory, name);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST_F(SaveAs, ChosenNameGetsTheTypeExtension)
{
    struct Case {
        const char *chosen, *stored;
    } cases[] = {
        {"C:\\Logs\\log", "C:\\Logs\\log.txt"},
        {"C:\\Logs\\log.TXT", "C:\\Logs\\log.TXT"},
        {"C:\\Logs\\log.doc", "C:\\Logs\\log.txt"},
        {"C:\\Logs.d\\log", "C:\\Logs.d\\log.txt"},
    };
    for (const Case &c : cases) {
        char path[MAX_PATH] = "C:\\old.txt";
        calls = 0;
        EXPECT_EQ(shell_save_as_chosen(path, sizeof path, c.chosen, FILETYPE_TEXT, after_save), nullptr);
        EXPECT_STREQ(path, c.stored) << c.chosen;
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(saved_name, c.stored);
        EXPECT_EQ(saved_type, FILETYPE_TEXT);
    }
    // Without an after-save function the name is stored all the same.
    char path[MAX_PATH] = "";
    EXPECT_EQ(shell_save_as_chosen(path, sizeof path, "C:\\a", FILETYPE_TEXT, nullptr), nullptr);
    EXPECT_STREQ(path, "C:\\a.txt");
}

TEST_F(SaveAs, CancelAndFailures)
{
    // Cancelled: null, the buffer unchanged, no after-save call.
    char path[MAX_PATH] = "C:\\Logs\\log.txt";
    EXPECT_EQ(shell_save_as_chosen(path, sizeof path, nullptr, FILETYPE_TEXT, after_save), nullptr);
    EXPECT_STREQ(path, "C:\\Logs\\log.txt");
    EXPECT_EQ(calls, 0);

    // The after-save function's error is the result.
    static ErrorBlock failure = {0x105, "after-save failed"};
    result = &failure;
    EXPECT_EQ(shell_save_as_chosen(path, sizeof path, "C:\\b", FILETYPE_TEXT, after_save), &failure);
    EXPECT_STREQ(path, "C:\\b.txt");
    EXPECT_EQ(calls, 1);
    result = nullptr;

    // A name that does not fit the caller's buffer once its extension is added is an error:
    // nothing is written past the buffer and no after-save function is called.
    char small[12];
    memset(small, 'z', sizeof small);
    calls = 0;
    ErrorBlock *e = shell_save_as_chosen(small, 10, "C:\\abcdef", FILETYPE_TEXT, after_save);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_EQ(calls, 0);
    EXPECT_STREQ(small, "C:\\abcdef");
    EXPECT_EQ(small[10], 'z');

    const std::string longest = "C:\\" + std::string(256, 'n');  // 259 characters
    char full[MAX_PATH];
    e = shell_save_as_chosen(full, sizeof full, longest.c_str(), FILETYPE_TEXT, after_save);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(e->text, "String too long (fs_set_ext)");
    EXPECT_EQ(strlen(full), 259u);
    EXPECT_EQ(calls, 0);
}

// A request the shell cannot carry out is the system's error, naming the file, and no box.
TEST_F(ShellDir, ExecuteThatFailsNamesTheFileAndTheReason)
{
    const std::string unknown = path("report.tf-no-such-type");
    fixture::write_file(unknown, "x");
    struct Case {
        std::string file;
        DWORD code;
    } cases[] = {
        {unknown, ERROR_NO_ASSOCIATION},
        {path("missing.txt"), ERROR_FILE_NOT_FOUND},
    };
    for (const Case &c : cases) {
        ErrorBlock *e = shell_execute(nullptr, "open", c.file.c_str(), nullptr, nullptr);
        ASSERT_NE(e, nullptr) << c.file;
        EXPECT_EQ(e->number, static_cast<int32_t>(c.code)) << e->text;
        EXPECT_EQ(std::string(e->text),
                  fixture::system_text(c.code) + "(ShellExecuteEx) (" + std::to_string(c.code) +
                      ") (" + c.file + ")");
    }
}

TEST_F(ShellDir, ExecuteRunsTheVerbWithParametersInTheDirectory)
{
    // cmd ends by itself once it has written the file into the given directory.
    EXPECT_EQ(shell_execute(nullptr, "open", "cmd.exe", "/c echo shell>out.txt", dir.c_str()),
              nullptr);
    std::string content;
    EXPECT_TRUE(fixture::wait_for([&] {
        content = fixture::read_file(path("out.txt"), "");
        return content.find("shell") != std::string::npos;
    })) << content;
    EXPECT_EQ(content.substr(0, 5), "shell");
    // cmd has let go of the file once it can be opened for writing alone, so that the
    // directory can be removed.
    EXPECT_TRUE(fixture::wait_for([&] {
        HANDLE file = CreateFileA(path("out.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
        return true;
    }));
}
