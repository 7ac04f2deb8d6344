// The real Uninstall.exe as a user meets it: copied into a fake installed tree with its
// registry entries and sentinels beside them, started in the install directory with its
// script, and driven through its pages with keys and clicks sent through the system's input
// queue. Afterwards everything the script names is gone, the program and its directories
// included once the temporary copy has ended, and every sentinel is still there.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "product.h"
#include "uninstall/trees.h"
#include "uninstall/wizard_input.h"
#include "uninstall/wizard_ids.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;

const char settings_key[] = "Software\\Brackenhill\\Twinfolds";
const char test_key[] = "Software\\TfUninstallTest";

std::string registry_value(const std::string &key, const std::string &value)
{
    char data[256] = "";
    DWORD size = sizeof data;
    if (SHGetValueA(HKEY_CURRENT_USER, key.c_str(), value.c_str(), nullptr, data, &size))
        return "<missing>";
    return data;
}

bool key_exists(const std::string &key)
{
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k))
        return false;
    RegCloseKey(k);
    return true;
}

void set_value(const std::string &key, const std::string &value, const std::string &data)
{
    SHSetValueA(HKEY_CURRENT_USER, key.c_str(), value.c_str(), REG_SZ, data.c_str(),
                static_cast<DWORD>(data.size() + 1));
}

// The installed product: files, a shortcut, registry entries, and the sentinels beside them.
class UninstallProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fixture::unique_path("tf-uninstall");
        app = root + "\\Program Files\\Twinfolds";
        program = app + "\\Uninstall.exe";
        script = app + "\\Uninstall.txt";
        copy = fixture::temp_dir() + "uninstallqx.exe";
        const char *built = getenv("TF_UNINSTALL");
        ASSERT_NE(built, nullptr);
        make_files(root, {
            {"Program Files\\Twinfolds\\Twinfolds.exe", "exe"},
            {"Program Files\\Twinfolds\\Twinfolds.chm", "help"},
            {"Program Files\\Twinfolds\\sub\\extra.txt", "extra"},
            {"Program Files\\Twinfold\\keep.txt", "sibling"},
            {"Menu\\Twinfolds.lnk", "shortcut"},
            {"Menu\\Other.lnk", "other shortcut"},
            {"Data\\mine.txt", "the user's"},
        });
        ASSERT_TRUE(CopyFileA(built, program.c_str(), FALSE));
        // Mixed case, LF alone, and no line end after the last line.
        fixture::write_file(script,
            "LINK:" + root + "\\Menu\\Twinfolds.lnk\n"
            "File:" + app + "\\Twinfolds.exe\n"
            "file:" + app + "\\TWINFOLDS.CHM\n"
            "DIRW:" + app + "\\sub\\\n"
            "key:HKCU\\" + test + "\\App Paths\\Twinfolds.exe\\\n"
            "key:HKCU\\" + test + "\\Parent\\\n"
            "key:HKCU\\" + test + "\\Missing\\\n"
            "key:HKCU\\" + test + "\\Settings\\Gone\n"
            "file:" + script + "\n"
            "file:" + program + "\n"
            "dir:" + app + "\\");
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
        SHDeleteKeyA(HKEY_CURRENT_USER, settings_key);
        set_value(std::string(settings_key) + "\\Twinfolds", "Primary", "C:\\Data");
        set_value(std::string(settings_key) + "\\Twinfolds", "Logappend", "1");
        set_value("Software\\Brackenhill\\Other", "Kept", "1");
        set_value(test + "\\App Paths\\Twinfolds.exe", "Path", app);
        set_value(test + "\\App Paths\\Other.exe", "Path", "C:\\Other");
        set_value(test + "\\Parent\\Child", "v", "1");
        set_value(test + "\\Settings", "Gone", "1");
        set_value(test + "\\Settings", "Kept", "1");
        before = fixture::listing_of(root);
    }

    void TearDown() override
    {
        if (process.hProcess) {
            TerminateProcess(process.hProcess, 99);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        fixture::wait_for([&] { return !fixture::exists(copy); });
        fixture::remove_tree(root);
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Brackenhill\\Other");
        SHDeleteKeyA(HKEY_CURRENT_USER, settings_key);
    }

    // Starts the program in the install directory, with the script unless it is empty, and
    // waits for its first page.
    void start(const std::string &argument)
    {
        std::string command = "\"" + program + "\"";
        if (!argument.empty())
            command += " \"" + argument + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   app.c_str(), &startup, &process));
        ASSERT_TRUE(fixture::wait_for([&] { return page() != nullptr; }));
    }

    HWND main_window(void)
    {
        return wizard_top_window(process.dwProcessId, "Uninstall");
    }

    HWND page(void)
    {
        return wizard_page(main_window());
    }

    HWND box(void)
    {
        return wizard_top_window(process.dwProcessId, "#32770");
    }

    void expect_page(int control, const char *text)
    {
        EXPECT_TRUE(fixture::wait_for([&] { return wizard_page_shows(page(), control, text); })) << text;
    }

    // Waits for a message box with the text, answers it with the key and waits until that box
    // has gone. Retry asks again at once in a new box, which may show before the old one is
    // seen to be gone: the wait is for the answered box, not for a moment without any.
    void answer_box(WORD key, const std::string &expected = "Do you want to stop uninstallation?")
    {
        HWND shown = nullptr;
        ASSERT_TRUE(fixture::wait_for([&] { return (shown = box()) != nullptr; }));
        char text[1024] = "";
        GetDlgItemTextA(shown, 0xFFFF, text, sizeof text);
        EXPECT_EQ(text, expected);
        GetWindowTextA(shown, text, sizeof text);
        EXPECT_STREQ(text, "Uninstall");
        wizard_press_key(shown, key);
        ASSERT_TRUE(fixture::wait_for([&] { return !IsWindow(shown); }));
    }

    // Takes the program from its start through the first two pages.
    void go_on_to_removal(void)
    {
        start(script);
        wizard_press_key(main_window(), VK_RETURN);
        expect_page(1014, "You are now ready to remove Twinfolds.");
        wizard_press_key(main_window(), VK_RETURN);
    }

    bool ended(void)
    {
        DWORD code = 1;
        return WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(process.hProcess, &code) && code == 0;
    }

    void expect_nothing_removed(void)
    {
        EXPECT_EQ(fixture::listing_of(root), before);
        EXPECT_EQ(registry_value(std::string(settings_key) + "\\Twinfolds", "Logappend"), "1");
        EXPECT_EQ(registry_value(test + "\\App Paths\\Twinfolds.exe", "Path"), app);
        EXPECT_EQ(registry_value(test + "\\Settings", "Gone"), "1");
    }

    const std::string test = test_key;
    std::string root, app, program, script, copy;
    Listing before;
    PROCESS_INFORMATION process = {};
};

const char *const first_text = "This program will remove Brackenhill's Twinfolds from your computer";

}  // namespace

TEST_F(UninstallProgram, ThroughEveryPageRemovesTheProductAndItself)
{
    start(script);
    expect_page(1011, first_text);
    wizard_press_key(main_window(), VK_RETURN);
    expect_page(1014, "You are now ready to remove Twinfolds.");
    expect_page(1015, "Click on Continue to commence.");
    wizard_click(main_window(), GetDlgItem(page(), WIZARD_BACK));
    expect_page(1011, first_text);
    wizard_click(main_window(), GetDlgItem(page(), IDOK));
    expect_page(1014, "You are now ready to remove Twinfolds.");
    EXPECT_EQ(fixture::listing_of(root), before);
    wizard_press_key(main_window(), VK_RETURN);
    expect_page(1019, "The removal of Twinfolds is now complete.");
    expect_page(1020, "Click on OK to finish this program");
    expect_page(1018, "");
    // The removal is done before the last page; only the deferred objects wait for the copy.
    EXPECT_FALSE(fixture::exists(app + "\\Twinfolds.exe"));
    EXPECT_TRUE(fixture::exists(program));
    wizard_press_key(main_window(), VK_RETURN);
    ASSERT_TRUE(ended());

    EXPECT_TRUE(fixture::wait_for([&] { return !fixture::exists(app); }));
    EXPECT_TRUE(fixture::wait_for([&] { return !fixture::exists(copy); }));
    EXPECT_EQ(fixture::listing_of(root), (Listing{
        {"Data", DIR_MARK}, {"Data\\mine.txt", "the user's"}, {"Menu", DIR_MARK},
        {"Menu\\Other.lnk", "other shortcut"}, {"Program Files", DIR_MARK},
        {"Program Files\\Twinfold", DIR_MARK}, {"Program Files\\Twinfold\\keep.txt", "sibling"},
    }));
    EXPECT_FALSE(key_exists(settings_key));
    EXPECT_EQ(registry_value("Software\\Brackenhill\\Other", "Kept"), "1");
    EXPECT_FALSE(key_exists(test + "\\App Paths\\Twinfolds.exe"));
    EXPECT_EQ(registry_value(test + "\\App Paths\\Other.exe", "Path"), "C:\\Other");
    EXPECT_EQ(registry_value(test + "\\Parent\\Child", "v"), "1");
    EXPECT_EQ(registry_value(test + "\\Settings", "Gone"), "<missing>");
    EXPECT_EQ(registry_value(test + "\\Settings", "Kept"), "1");
}

TEST_F(UninstallProgram, StoppingAsksAndYesEndsWithNothingRemoved)
{
    start(script);
    expect_page(1011, first_text);
    wizard_press_key(main_window(), VK_ESCAPE);
    answer_box('N');
    expect_page(1011, first_text);
    wizard_click(main_window(), GetDlgItem(page(), IDCANCEL));
    answer_box('Y');
    ASSERT_TRUE(ended());
    expect_nothing_removed();
}

TEST_F(UninstallProgram, ClosingTheWindowOnTheSecondPageAsksToStop)
{
    start(script);
    wizard_press_key(main_window(), VK_RETURN);
    expect_page(1014, "You are now ready to remove Twinfolds.");
    PostMessageA(main_window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    answer_box('Y');
    ASSERT_TRUE(ended());
    expect_nothing_removed();
    EXPECT_FALSE(fixture::exists(copy));
}

TEST_F(UninstallProgram, WithoutAScriptThePagesShowAndNothingIsRemoved)
{
    start("");
    expect_page(1011, first_text);
    wizard_press_key(main_window(), VK_RETURN);
    expect_page(1014, "You are now ready to remove Twinfolds.");
    wizard_press_key(main_window(), VK_RETURN);
    expect_page(1019, "The removal of Twinfolds is now complete.");
    wizard_press_key(main_window(), VK_ESCAPE);  // the last page finishes like OK
    ASSERT_TRUE(ended());
    expect_nothing_removed();
}

static const char *const running_text =
    "Twinfolds is running. Close it, then click Retry to go on with the removal, or click "
    "Cancel to stop it.";

static std::string left_text(const std::string &names)
{
    return "These files of Twinfolds could not be removed:\n\n" + names +
           "\nClose any program that uses them, then click Retry. Cancel leaves them, and "
           "Twinfolds stays in the list of installed programs.";
}

// A file that cannot be removed is named, and may be tried again; left there, it keeps
// everything that removes the product (Uninstall, its script, the registry entries and the
// settings), the last page says so, and a later removal takes the rest.
TEST_F(UninstallProgram, AFileThatCannotBeRemovedKeepsTheRemovalOpen)
{
    const std::string help = app + "\\TWINFOLDS.CHM";  // as the script names it
    HANDLE held = CreateFileA(help.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    go_on_to_removal();
    answer_box('R', left_text(help + "\n"));  // still held: asked again
    answer_box(VK_ESCAPE, left_text(help + "\n"));
    expect_page(1019, "The removal of Twinfolds is incomplete: some of its files could not be "
                      "removed.");
    expect_page(1020, "Twinfolds stays in the list of installed programs: remove it from there "
                      "again once its files are free. Click on OK to finish this program");
    wizard_press_key(main_window(), VK_RETURN);
    ASSERT_TRUE(ended());
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    process = {};
    EXPECT_FALSE(fixture::exists(copy));
    Listing left = fixture::listing_of(root);
    EXPECT_EQ(left.count("Program Files\\Twinfolds\\Twinfolds.exe"), 0u);
    EXPECT_EQ(left.count("Program Files\\Twinfolds\\sub"), 0u);
    EXPECT_EQ(left.count("Menu\\Twinfolds.lnk"), 0u);
    EXPECT_EQ(left["Program Files\\Twinfolds\\Twinfolds.chm"], "help");
    EXPECT_EQ(left["Program Files\\Twinfolds\\Uninstall.txt"], fixture::read_file(script));
    EXPECT_EQ(left.count("Program Files\\Twinfolds\\Uninstall.exe"), 1u);
    EXPECT_EQ(registry_value(std::string(settings_key) + "\\Twinfolds", "Logappend"), "1");
    EXPECT_EQ(registry_value(test + "\\App Paths\\Twinfolds.exe", "Path"), app);
    EXPECT_EQ(registry_value(test + "\\Settings", "Gone"), "1");

    // Freed while the question shows, Retry takes the rest.
    go_on_to_removal();
    answer_box('R', left_text(help + "\n"));
    ASSERT_TRUE(fixture::wait_for([&] { return box() != nullptr; }));
    CloseHandle(held);
    answer_box('R', left_text(help + "\n"));
    expect_page(1019, "The removal of Twinfolds is now complete.");
    wizard_press_key(main_window(), VK_RETURN);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(fixture::wait_for([&] { return !fixture::exists(app); }));
    EXPECT_FALSE(key_exists(settings_key));
    EXPECT_FALSE(key_exists(test + "\\App Paths\\Twinfolds.exe"));
    EXPECT_EQ(registry_value(test + "\\Settings", "Gone"), "<missing>");
}

// While Twinfolds runs nothing is removed: Uninstall asks to close it first, and goes on once
// it has ended; Cancel stops with everything in place.
TEST_F(UninstallProgram, ARunningProgramIsClosedFirst)
{
    const char *built = getenv("TF_PROGRAM");
    ASSERT_NE(built, nullptr);
    const std::string installed = app + "\\Twinfolds.exe";
    ASSERT_TRUE(CopyFileA(built, installed.c_str(), FALSE));
    before = fixture::listing_of(root);
    for (WORD answer : {WORD(VK_ESCAPE), WORD('R')}) {
        SCOPED_TRACE(answer == 'R' ? "Retry" : "Cancel");
        std::string command = "\"" + installed + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION program = {};
        ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   app.c_str(), &startup, &program));
        // Whatever ends the test, the program goes with it: left running, it would hold the
        // test's output open and its window would take the keys meant for the next test.
        struct Ender {
            HANDLE process;
            ~Ender()
            {
                TerminateProcess(process, 0);
                WaitForSingleObject(process, 10000);
                CloseHandle(process);
            }
        } ender = {program.hProcess};
        ASSERT_TRUE(fixture::wait_for([] {
            HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, PRODUCT_RUNNING_MUTEX);
            return mutex && CloseHandle(mutex);
        }));
        // The program's window takes the front when it opens: Uninstall starts once it has, so
        // that the keys for Uninstall's pages go to Uninstall.
        HWND window = nullptr;
        ASSERT_TRUE(fixture::wait_for([&] {
            return (window = wizard_top_window(program.dwProcessId, "Task")) != nullptr;
        }));
        fixture::wait_for([&] { return GetForegroundWindow() == window; });
        go_on_to_removal();
        answer_box('R', running_text);  // still running: asked again
        if (answer == 'R') {
            ASSERT_TRUE(fixture::wait_for([&] { return box() != nullptr; }));
            TerminateProcess(program.hProcess, 0);
            WaitForSingleObject(program.hProcess, 10000);
        }
        EXPECT_EQ(fixture::listing_of(root), before);
        answer_box(answer, running_text);
        if (answer == VK_ESCAPE) {
            ASSERT_TRUE(ended());
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            process = {};
            expect_nothing_removed();
            TerminateProcess(program.hProcess, 0);
            WaitForSingleObject(program.hProcess, 10000);
        } else {
            expect_page(1019, "The removal of Twinfolds is now complete.");
            EXPECT_FALSE(fixture::exists(installed));
            wizard_press_key(main_window(), VK_RETURN);
            ASSERT_TRUE(ended());
            EXPECT_TRUE(fixture::wait_for([&] { return !fixture::exists(app); }));
            EXPECT_FALSE(key_exists(settings_key));
        }
        CloseHandle(program.hThread);
    }
}

// The class takes its icon by name and the program asks for its templates by name: both must
// be in the built program under exactly those names.
TEST(UninstallResources, IconAndTemplatesAreThereByName)
{
    const char *built = getenv("TF_UNINSTALL");
    ASSERT_NE(built, nullptr);
    HMODULE module = LoadLibraryExA(built, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceA(module, "!Uninstall", RT_GROUP_ICON), nullptr);
    for (const char *name : {"Uninstall", "Prompt1", "Prompt2", "Prompt3"})
        EXPECT_NE(FindResourceA(module, name, RT_DIALOG), nullptr) << name;
    FreeLibrary(module);
}
