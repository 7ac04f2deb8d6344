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
#include <vector>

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
    return fixture::text_value(HKEY_CURRENT_USER, key, value);
}

bool key_exists(const std::string &key)
{
    return fixture::key_exists(HKEY_CURRENT_USER, key);
}

void set_value(const std::string &key, const std::string &value, const std::string &data)
{
    fixture::set_text(HKEY_CURRENT_USER, key, value, data);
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
        process.end();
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
        process = fixture::Program(program, argument.empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{argument},
                                   app);
        ASSERT_TRUE(process.started()) << process.command();
        ASSERT_TRUE(fixture::wait_for([&] { return page() != nullptr; }));
    }

    HWND main_window(void)
    {
        return fixture::top_window_of_class(process.id(), "Uninstall");
    }

    HWND page(void)
    {
        return wizard_page(main_window());
    }

    HWND box(void)
    {
        return fixture::top_window_of_class(process.id(), "#32770");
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
        EXPECT_EQ(fixture::box_text(shown), expected);
        EXPECT_EQ(fixture::control_text(shown, -1), "Uninstall");
        fixture::press_in(shown, {key});
        ASSERT_TRUE(fixture::wait_for([&] { return !IsWindow(shown); }));
    }

    // Takes the program from its start through the first two pages.
    void go_on_to_removal(void)
    {
        start(script);
        fixture::press_in(main_window(), {VK_RETURN});
        expect_page(1014, "You are now ready to remove Twinfolds.");
        fixture::press_in(main_window(), {VK_RETURN});
    }

    bool ended(void)
    {
        DWORD code = 1;
        return process.ended(10000, &code) && code == 0;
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
    fixture::Program process;
};

const char *const first_text = "This program will remove Brackenhill's Twinfolds from your computer";

}  // namespace

TEST_F(UninstallProgram, ThroughEveryPageRemovesTheProductAndItself)
{
    start(script);
    expect_page(1011, first_text);
    fixture::press_in(main_window(), {VK_RETURN});
    expect_page(1014, "You are now ready to remove Twinfolds.");
    expect_page(1015, "Click on Continue to commence.");
    fixture::click_on(main_window(), GetDlgItem(page(), WIZARD_BACK));
    expect_page(1011, first_text);
    fixture::click_on(main_window(), GetDlgItem(page(), IDOK));
    expect_page(1014, "You are now ready to remove Twinfolds.");
    EXPECT_EQ(fixture::listing_of(root), before);
    fixture::press_in(main_window(), {VK_RETURN});
    expect_page(1019, "The removal of Twinfolds is now complete.");
    expect_page(1020, "Click on OK to finish this program");
    expect_page(1018, "");
    // The removal is done before the last page; only the deferred objects wait for the copy.
    EXPECT_FALSE(fixture::exists(app + "\\Twinfolds.exe"));
    EXPECT_TRUE(fixture::exists(program));
    fixture::press_in(main_window(), {VK_RETURN});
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
    fixture::press_in(main_window(), {VK_ESCAPE});
    answer_box('N');
    expect_page(1011, first_text);
    fixture::click_on(main_window(), GetDlgItem(page(), IDCANCEL));
    answer_box('Y');
    ASSERT_TRUE(ended());
    expect_nothing_removed();
}

TEST_F(UninstallProgram, ClosingTheWindowOnTheSecondPageAsksToStop)
{
    start(script);
    fixture::press_in(main_window(), {VK_RETURN});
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
    fixture::press_in(main_window(), {VK_RETURN});
    expect_page(1014, "You are now ready to remove Twinfolds.");
    fixture::press_in(main_window(), {VK_RETURN});
    expect_page(1019, "The removal of Twinfolds is now complete.");
    fixture::press_in(main_window(), {VK_ESCAPE});  // the last page finishes like OK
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
    fixture::press_in(main_window(), {VK_RETURN});
    ASSERT_TRUE(ended());
    process.end();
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
    fixture::press_in(main_window(), {VK_RETURN});
    ASSERT_TRUE(ended());
    EXPECT_TRUE(fixture::wait_for([&] { return !fixture::exists(app); }));
    EXPECT_FALSE(key_exists(settings_key));
    EXPECT_FALSE(key_exists(test + "\\App Paths\\Twinfolds.exe"));
    EXPECT_EQ(registry_value(test + "\\Settings", "Gone"), "<missing>");
}

// A script that cannot be read removes nothing and is no complete removal: the box names it
// and its reason, Retry reads it again, and Cancel leaves the whole product in place.
TEST_F(UninstallProgram, AScriptThatCannotBeReadRemovesNothing)
{
    HANDLE held = CreateFileA(script.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    char reason[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_SHARING_VIOLATION, 0, reason, sizeof reason, nullptr);
    std::string shown = reason;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' '))
        shown.pop_back();
    const std::string unread = "The list of the files of Twinfolds to remove cannot be read:\n\n" +
                               script + ": " + shown +
                               "\n\nClick Retry to try again. Cancel leaves Twinfolds installed, "
                               "and it stays in the list of installed programs.";
    go_on_to_removal();
    answer_box('R', unread);  // still held: asked again
    answer_box(VK_ESCAPE, unread);
    expect_page(1019, "The removal of Twinfolds is incomplete: some of its files could not be "
                      "removed.");
    fixture::press_in(main_window(), {VK_RETURN});
    ASSERT_TRUE(ended());
    CloseHandle(held);
    expect_nothing_removed();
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
        // Whatever ends the test, the program goes with it.
        fixture::Program program(installed, {}, app);
        ASSERT_TRUE(program.started()) << program.command();
        ASSERT_TRUE(fixture::wait_for([] {
            HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, PRODUCT_RUNNING_MUTEX);
            return mutex && CloseHandle(mutex);
        }));
        // The program's window takes the front when it opens: Uninstall starts once it has, so
        // that the keys for Uninstall's pages go to Uninstall.
        HWND window = nullptr;
        ASSERT_TRUE(fixture::wait_for([&] {
            return (window = fixture::top_window_of_class(program.id(), "Task")) != nullptr;
        }));
        fixture::wait_for([&] { return GetForegroundWindow() == window; });
        go_on_to_removal();
        answer_box('R', running_text);  // still running: asked again
        if (answer == 'R') {
            ASSERT_TRUE(fixture::wait_for([&] { return box() != nullptr; }));
            program.end();
        }
        EXPECT_EQ(fixture::listing_of(root), before);
        answer_box(answer, running_text);
        if (answer == VK_ESCAPE) {
            ASSERT_TRUE(ended());
            process.end();
            expect_nothing_removed();
            program.end();
        } else {
            expect_page(1019, "The removal of Twinfolds is now complete.");
            EXPECT_FALSE(fixture::exists(installed));
            fixture::press_in(main_window(), {VK_RETURN});
            ASSERT_TRUE(ended());
            EXPECT_TRUE(fixture::wait_for([&] { return !fixture::exists(app); }));
            EXPECT_FALSE(key_exists(settings_key));
        }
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
