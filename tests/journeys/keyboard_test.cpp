// The program used from the keyboard alone, as a Windows user expects it: where the focus is
// when a window opens and after a message box, the Tab order, the access keys (Alt and the
// underlined letter), F1 and the default buttons. The keys go through the system's input queue
// to wherever the program put the focus; the windows are read back.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "journeys/desktop.h"

namespace {

enum {
    ID_PRIMARY = 1000, ID_SECONDARY = 1001, ID_SCRAP = 1002,
    ID_CHOOSE_PRIMARY = 1019, ID_VIEW_PRIMARY = 1015,
    ID_NEWER = 1004, ID_EXTRA = 1005, ID_OVERWRITE = 1011,
    ID_SYNCHRONISE = 1008, ID_COMPARE = 1012,
    ID_OK = 1,
    ID_RULES = 1032, ID_AUTO_INCREMENT = 1004,
    ID_LOG_FILE = 1003, ID_LOG_CHOOSE = 1028, ID_LOG_VIEW = 1006, ID_LOG_ON = 1007, ID_LOG_APPEND = 1008,
    ID_WORKSPACE_NAME = 1037,
};

const char MAIN[] = "Twinfolds";
const char CHOOSER[] = "Browse for Folder";
const char HELP[] = "Twinfolds Help";
const char APP_PATHS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Twinfolds.exe";

bool is_default_button(HWND window, int icon)
{
    return (GetWindowLongA(GetDlgItem(window, icon), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

LRESULT default_id(HWND window)
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return static_cast<LRESULT>(answer);
}

// The focus is awaited where it should go, and then the end of the window's handling of
// what moved it, so that what the test reads next (the default button) is settled too.
bool focus_on(HWND window, int icon)
{
    return Desktop::until([&] { return Desktop::focus(window) == icon; }, 5000) &&
           Desktop::served(window);
}

// The key goes to the program's window in front, and the focus is awaited where it should go.
bool focus_after(HWND window, const std::vector<WORD> &keys, int icon)
{
    Desktop::press(keys);
    return focus_on(window, icon);
}

class KeyboardJourney : public ::testing::Test {
protected:
    static void SetUpTestSuite() { recorder_install(); }
    void SetUp() override
    {
        forget_settings();
        recorded_reset();
    }
    void TearDown() override
    {
        forget_settings();
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, APP_PATHS);
    }

    std::string path(const std::string &relative) const { return tree_.path(relative); }

    // A click on the window's empty corner makes it the active window again after the
    // viewers the shell started came and went (given a moment to end).
    static void to_front(HWND main)
    {
        Sleep(1000);
        RECT rect;
        GetWindowRect(main, &rect);
        Desktop::focus_window(main);
        Desktop::click_at(rect.left + 4, rect.bottom - 4);
    }

    static void exit_program(Desktop &app, HWND main)
    {
        to_front(main);
        Desktop::menu(main, 'F', 'X');
        DWORD code = 99;
        EXPECT_TRUE(app.ended(20000, &code));
        EXPECT_EQ(code, 0u);
    }

    fixture::TempTree tree_{"tf_keys_"};
    const std::string root_ = tree_.root();
};

// The main window opens with the focus on the primary field and Synchronise as its default
// button; after a message box the focus is back in the field, so that typing goes on there.
TEST_F(KeyboardJourney, TheFocusStartsInThePrimaryFieldAndComesBackAfterABox)
{
    CreateDirectoryA(path("Empty").c_str(), nullptr);
    Desktop app({"-primary", path("Empty"), "-secondary", path("S")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    EXPECT_TRUE(focus_on(main, ID_PRIMARY)) << Desktop::focus(main);
    EXPECT_TRUE(is_default_button(main, ID_SYNCHRONISE));
    EXPECT_FALSE(is_default_button(main, ID_COMPARE));
    EXPECT_EQ(default_id(main), MAKELONG(ID_SYNCHRONISE, DC_HASDEFID));
    // Return in the field runs a Synchronise, which finds nothing to do.
    Desktop::press({VK_RETURN});
    EXPECT_EQ(app.answer_box(), "Primary directory is empty");
    EXPECT_TRUE(Desktop::until([&] { return GetForegroundWindow() == main; }, 5000));
    EXPECT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_PRIMARY; }, 5000))
        << Desktop::focus(main);
    Desktop::press({VK_END});
    Desktop::press({'Q'});
    EXPECT_TRUE(Desktop::until([&] { return Desktop::text(main, ID_PRIMARY) == path("Empty") + "q"; },
                               5000))
        << Desktop::text(main, ID_PRIMARY);
    EXPECT_TRUE(is_default_button(main, ID_SYNCHRONISE));
    exit_program(app, main);
}

// Each dialog, opened from the menu with the keyboard, has the focus on its first field and OK
// as its default button; closed with Escape, the focus is back where it was in the main window.
TEST_F(KeyboardJourney, EveryDialogOpensWithTheFocusOnItsFirstField)
{
    struct Dialog {
        WORD menu, entry;
        const char *title;
        int first;
    } dialogs[] = {
        {'C', 'O', "Options", ID_RULES},
        {'C', 'L', "Logging", ID_LOG_FILE},
        {'W', 'N', "New Workspace", ID_WORKSPACE_NAME},
        {'H', 'A', "About Twinfolds", ID_OK},
    };
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_PRIMARY; }, 5000));
    // A button with the focus is the one Return presses, and drawn so; once the focus has
    // moved on to a field, Synchronise is the default again, and the only one.
    ASSERT_TRUE(focus_after(main, {VK_TAB}, ID_CHOOSE_PRIMARY));
    ASSERT_TRUE(focus_after(main, {VK_TAB}, ID_VIEW_PRIMARY));
    EXPECT_TRUE(is_default_button(main, ID_VIEW_PRIMARY));
    EXPECT_FALSE(is_default_button(main, ID_SYNCHRONISE));
    ASSERT_TRUE(focus_after(main, {VK_TAB}, ID_SECONDARY));
    EXPECT_FALSE(is_default_button(main, ID_VIEW_PRIMARY));
    EXPECT_FALSE(is_default_button(main, ID_CHOOSE_PRIMARY));
    EXPECT_TRUE(is_default_button(main, ID_SYNCHRONISE));
    EXPECT_EQ(default_id(main), MAKELONG(ID_SYNCHRONISE, DC_HASDEFID));
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.title);
        Desktop::menu(main, d.menu, d.entry);
        HWND dialog = app.window(d.title);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(focus_on(dialog, d.first)) << Desktop::focus(dialog);
        EXPECT_TRUE(is_default_button(dialog, ID_OK));
        EXPECT_EQ(default_id(dialog), MAKELONG(ID_OK, DC_HASDEFID));
        Desktop::press({VK_ESCAPE});
        EXPECT_TRUE(app.gone(d.title));
        EXPECT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_SECONDARY; }, 5000))
            << Desktop::focus(main);
    }
    exit_program(app, main);
}

// The arrow beside a field is in the Tab order between the field and its View button; Space
// and Return open the folder chooser, Escape leaves it with the focus back on the arrow. The
// Logging dialog's arrow opens the save-as dialog the same way.
TEST_F(KeyboardJourney, TheChooserArrowsAreInTheTabOrder)
{
    Desktop app({"-primary", path("P")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_PRIMARY; }, 5000));
    ASSERT_TRUE(focus_after(main, {VK_TAB}, ID_CHOOSE_PRIMARY));
    for (WORD key : {VK_SPACE, VK_RETURN}) {
        SCOPED_TRACE(key);
        Desktop::press({key});
        HWND chooser = app.window(CHOOSER);
        ASSERT_TRUE(chooser);
        Desktop::keys(chooser, {VK_ESCAPE});
        EXPECT_TRUE(app.gone(CHOOSER));
        EXPECT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_CHOOSE_PRIMARY; }, 5000))
            << Desktop::focus(main);
    }
    EXPECT_EQ(Desktop::text(main, ID_PRIMARY), path("P"));
    EXPECT_TRUE(focus_after(main, {VK_SHIFT, VK_TAB}, ID_PRIMARY));
    EXPECT_TRUE(recorded().empty());  // no run started

    Desktop::menu(main, 'C', 'L');
    HWND logging = app.window("Logging");
    ASSERT_TRUE(logging);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(logging) == ID_LOG_FILE; }, 5000));
    ASSERT_TRUE(focus_after(logging, {VK_TAB}, ID_LOG_CHOOSE));
    EXPECT_FALSE(is_default_button(logging, ID_OK));
    Desktop::press({VK_SPACE});
    HWND save_as = app.window("Save As");
    ASSERT_TRUE(save_as);
    Desktop::keys(save_as, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Save As"));
    EXPECT_TRUE(Desktop::until([&] { return Desktop::focus(logging) == ID_LOG_CHOOSE; }, 5000));
    ASSERT_TRUE(focus_after(logging, {VK_TAB}, ID_LOG_VIEW));
    ASSERT_TRUE(focus_after(logging, {VK_TAB}, ID_LOG_ON));
    EXPECT_FALSE(is_default_button(logging, ID_LOG_VIEW));
    EXPECT_FALSE(is_default_button(logging, ID_LOG_CHOOSE));
    EXPECT_TRUE(is_default_button(logging, ID_OK));
    Desktop::press({VK_ESCAPE});
    EXPECT_TRUE(app.gone("Logging"));
    exit_program(app, main);
}

// Alt and the underlined letter presses each button and check box of the main window and the
// dialogs, and takes the focus to each field; the menu bar keeps its own letters.
TEST_F(KeyboardJourney, AccessKeysPressEveryControl)
{
    make_tree(path("P"), {{"a.txt", "a"}});
    Desktop app({"-primary", path("P"), "-secondary", path("S"), "-scrap", path("Scrap")});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_PRIMARY; }, 5000));
    struct Field {
        WORD key;
        int icon;
    } fields[] = {{'D', ID_SECONDARY}, {'R', ID_SCRAP}, {'P', ID_PRIMARY}};
    for (const Field &f : fields)
        EXPECT_TRUE(focus_after(main, {VK_MENU, f.key}, f.icon)) << f.icon;
    struct Box {
        WORD key;
        int icon;
    } boxes[] = {{'N', ID_NEWER}, {'X', ID_EXTRA}, {'O', ID_OVERWRITE}};
    for (const Box &b : boxes) {
        Desktop::press({VK_MENU, b.key});
        EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(main, b.icon); }, 5000)) << b.icon;
        Desktop::press({VK_MENU, b.key});
        EXPECT_TRUE(Desktop::until([&] { return !Desktop::checked(main, b.icon); }, 5000)) << b.icon;
    }
    // The View buttons, each with its own letter: the secondary and scrap directories do not
    // exist yet, and the box says so.
    struct View {
        WORD key;
        std::string directory;
    } views[] = {{'I', path("S")}, {'E', path("Scrap")}};
    for (const View &v : views) {
        Desktop::press({VK_MENU, v.key});
        EXPECT_EQ(app.answer_box(), "There is no directory or file \"" + v.directory + "\" to view.");
        EXPECT_TRUE(Desktop::until([&] { return GetForegroundWindow() == main; }, 5000));
    }
    Desktop::press({VK_MENU, 'S'});  // Synchronise
    EXPECT_TRUE(Desktop::until([&] { return listing_of(path("S")) == listing_of(path("P")); }));
    Desktop::press({VK_MENU, 'V'});  // the primary directory goes to the shell
    EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 1; }));
    EXPECT_EQ(recorded(), std::vector<std::string>{path("P")});
    to_front(main);
    Desktop::press({VK_MENU, 'M'});  // Compare: its report goes to the shell
    EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 2; }));

    // The Logging dialog: its boxes, its field and its View button.
    fixture::write_file(path("run.log"), "log");
    to_front(main);
    Desktop::menu(main, 'C', 'L');
    HWND logging = app.window("Logging");
    ASSERT_TRUE(logging);
    Desktop::select_all_and_type(logging, ID_LOG_FILE, path("run.log"));
    for (int icon : {ID_LOG_ON, ID_LOG_APPEND}) {
        Desktop::keys(logging, {VK_MENU, static_cast<WORD>(icon == ID_LOG_ON ? 'L' : 'A')});
        EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(logging, icon); }, 5000)) << icon;
    }
    EXPECT_TRUE(focus_after(logging, {VK_MENU, 'F'}, ID_LOG_FILE));
    Desktop::press({VK_MENU, 'V'});
    EXPECT_TRUE(Desktop::until([&] { return recorded().size() == 3; }));
    EXPECT_EQ(recorded().back(), path("run.log"));
    Desktop::keys(logging, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Logging"));

    // The Options dialog: the auto-increment box and the rule field.
    to_front(main);
    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    Desktop::keys(options, {VK_MENU, 'A'});
    EXPECT_TRUE(Desktop::until([&] { return Desktop::checked(options, ID_AUTO_INCREMENT); }, 5000));
    EXPECT_TRUE(focus_after(options, {VK_MENU, 'R'}, ID_RULES));
    Desktop::press({VK_ESCAPE});
    EXPECT_TRUE(app.gone("Options"));

    // The New workspace dialog's name field.
    Desktop::menu(main, 'W', 'N');
    HWND workspace = app.window("New Workspace");
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(workspace) == ID_WORKSPACE_NAME; }, 5000));
    ASSERT_TRUE(focus_after(workspace, {VK_TAB}, ID_OK));
    EXPECT_TRUE(focus_after(workspace, {VK_MENU, 'N'}, ID_WORKSPACE_NAME));
    Desktop::press({VK_ESCAPE});
    EXPECT_TRUE(app.gone("New Workspace"));
    exit_program(app, main);
}

// F1 opens the help file, as Help / Help... does, from the main window and from a dialog.
TEST_F(KeyboardJourney, F1OpensTheHelp)
{
    fixture::set_text(HKEY_LOCAL_MACHINE, APP_PATHS, "Path",
                      fixture::from_environment("TF_HELP_DIR"));
    Desktop app({});
    HWND main = app.window(MAIN);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(main) == ID_PRIMARY; }, 5000));
    Desktop::press({VK_F1});
    HWND help = app.window(HELP);
    ASSERT_TRUE(help);
    EXPECT_EQ(app.answer_box(1000), "");
    PostMessageA(help, WM_CLOSE, 0, 0);
    EXPECT_TRUE(app.gone(HELP));

    Desktop::menu(main, 'C', 'O');
    HWND options = app.window("Options");
    ASSERT_TRUE(options);
    ASSERT_TRUE(Desktop::until([&] { return Desktop::focus(options) == ID_RULES; }, 5000));
    Desktop::press({VK_F1});
    help = app.window(HELP);
    ASSERT_TRUE(help);
    PostMessageA(help, WM_CLOSE, 0, 0);
    EXPECT_TRUE(app.gone(HELP));
    EXPECT_TRUE(IsWindowVisible(options));
    Desktop::keys(options, {VK_ESCAPE});
    EXPECT_TRUE(app.gone("Options"));
    exit_program(app, main);
}

}  // namespace
