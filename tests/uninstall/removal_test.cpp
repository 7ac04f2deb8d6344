// The removal's actions against real trees and registry keys: a script of every kind of line
// and every refusal, compared with the tree and keys that must be left; deferral; the fixed
// list of the program's settings; and failures (a missing or locked script, locked files).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "uninstall/trees.h"
#include "uninstall/removal.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;

const char test_key[] = "Software\\TfUninstallTest";

using fixture::key_exists;
using fixture::value_exists;

// A value that marks a key as there (its data does not count).
void set_value(HKEY root, const std::string &key, const std::string &value)
{
    fixture::set_text(root, key, value, "1");
}

class Removal : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fixture::unique_path("tf-removal");
        removal_forget_deferred();
        removal_forget_left();
        removal_set_own_name((root + "\\App\\Uninstall.exe").c_str());
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
    }

    void TearDown() override
    {
        SetCurrentDirectoryA(fixture::temp_dir().c_str());
        fixture::remove_tree(root);
        SHDeleteKeyA(HKEY_CURRENT_USER, test_key);
        removal_forget_deferred();
        removal_forget_left();
        removal_set_own_name("");
    }

    // Writes the script with LF line ends and no end after the last line, and runs both its
    // passes.
    ErrorBlock *run(const std::string &script)
    {
        script_name = root + "\\remove.txt";
        fixture::write_file(script_name, script);
        ErrorBlock *e = removal_run_script(script_name.c_str(), REMOVAL_OBJECTS);
        return e ? e : removal_run_script(script_name.c_str(), REMOVAL_ENTRIES);
    }

    std::string root, script_name;
};

}  // namespace

TEST_F(Removal, ScriptRemovesWhatItNamesAndNothingElse)
{
    const std::string r = root + "\\";
    const std::string long_dir = r + std::string(259 - r.size() - 10, 'd');
    const std::string longest = long_dir + "\\x23456789";  // 259 characters, which fit
    make_files(root, {
        {"App\\Uninstall.exe", "own"}, {"App\\readme.txt", "r"}, {"App\\upper.txt", "u"},
        {"App\\a.log", "l"}, {"App\\dot.txt", "d"}, {"App\\relative.txt", "rel"},
        {"App\\Twinfolds.lnk", "link"},
        {"Apple\\keep.txt", "k"}, {"Ap", DIR_MARK}, {"Empty", DIR_MARK},
        {"Full\\inside.txt", "i"}, {"Tree\\a.txt", "a"}, {"Tree\\sub\\b.txt", "b"},
        {"Tree\\sub\\deeper\\c.txt", "c"}, {"Tree\\empty", DIR_MARK}, {"Treetop.txt", "t"},
    });
    ASSERT_TRUE(CreateDirectoryA(long_dir.c_str(), nullptr));
    fixture::write_file(longest, "long");
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_TRUE(SetCurrentDirectoryA((r + "App").c_str()));

    ErrorBlock *e = run(
        "file:" + r + "App\\readme.txt\n"
        "FILE:" + r + "App\\upper.txt\n"
        "file:relative.txt\n"                  // relative: would hit the current directory
        "file:" + r + "App\\*.log\n"           // wildcard
        "file:" + r + "App\\..\\Apple\\keep.txt\n"
        "file:" + r + "App\\.\\dot.txt\n"
        "file:" + longest + "x\n"              // 260 characters: skipped, never cut
        "DiR:" + r + "Empty\\\n"
        "dir:" + r + "Full\n"                  // not empty: stays
        "dir:" + r + "Ap\n"                    // a leading part of App, but not a whole one
        "dirW:" + r + "Tree\\\n"
        "Link:" + r + "App\\Twinfolds.lnk\n"
        "something else\n"
        "dir:" + r.substr(0, 3) + "\n"          // a drive root
        "dirw:" + r + "App");                  // holds the program: deferred, not walked
    EXPECT_EQ(e, nullptr) << e->text;
    EXPECT_EQ(fixture::listing_of(root), (Listing{
        {"App", DIR_MARK}, {"App\\Uninstall.exe", "own"}, {"App\\a.log", "l"}, {"App\\dot.txt", "d"},
        {"App\\relative.txt", "rel"}, {"Apple", DIR_MARK}, {"Apple\\keep.txt", "k"},
        {"Full", DIR_MARK}, {"Full\\inside.txt", "i"}, {"Treetop.txt", "t"},
        {long_dir.substr(r.size()), DIR_MARK}, {longest.substr(r.size()), "long"},
        {"remove.txt", fixture::read_file(script_name)},
    }));
    EXPECT_EQ(std::string(removal_deferred()), "\"" + r + "App\"");
    EXPECT_EQ(std::string(removal_left()), "");  // Full holds what the script does not name
}

TEST_F(Removal, NamesHoldingTheProgramAreDeferredOnceEachInOrder)
{
    const std::string app = root + "\\App";
    make_files(root, {{"App\\Uninstall.exe", "own"}, {"App\\help.chm", "h"}});
    EXPECT_EQ(run("file:" + app + "\\help.chm\n"
                  "file:" + app + "\\UNINSTALL.EXE\n"
                  "dir:" + app + "\\\n"
                  "dirw:" + app + "\n"
                  "dir:" + root + "\n"
                  "file:" + app + "\\Uninstall.exe\n"),
              nullptr);
    EXPECT_EQ(std::string(removal_deferred()),
              "\"" + app + "\\UNINSTALL.EXE\" \"" + app + "\" \"" + root + "\"");
    EXPECT_EQ(fixture::listing_of(root)["App\\Uninstall.exe"], "own");
    EXPECT_FALSE(fixture::exists(app + "\\help.chm"));
}

TEST_F(Removal, KeysAndValuesOneKeyAtATime)
{
    const std::string k = test_key;
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    set_value(HKEY_CURRENT_USER, k + "\\Settings", "Size");
    set_value(HKEY_CURRENT_USER, k + "\\Settings", "Other");
    set_value(HKEY_CURRENT_USER, k + "\\Gone", "v");
    set_value(HKEY_CURRENT_USER, k + "\\Parent\\Child", "v");
    set_value(HKEY_CURRENT_USER, k + "\\App Paths\\Other.exe", "Path");
    set_value(HKEY_CURRENT_USER, k + "\\App Paths\\Twinfolds.exe", "Path");
    set_value(HKEY_CURRENT_USER, "", "TfUninstallRootValue");
    EXPECT_EQ(run("key:HKCU\\" + k + "\\Settings\\Size\n"
                  "KEY:hkey_current_user\\" + k + "\\Gone\\\n"
                  "key:HKCU\\" + k + "\\Parent\\\n"                 // has a sub-key: stays
                  "key:HKCU\\" + k + "\\App Paths\\Twinfolds.exe\\\n"
                  "key:HKCU\\Software\n"                             // no key and value
                  "key:HKCU\\\\TfUninstallRootValue\n"               // empty key
                  "key:HKCU\\\\\n"
                  "key:HKNOWHERE\\" + k + "\\Settings\\Other"),
              nullptr);
    EXPECT_FALSE(value_exists(HKEY_CURRENT_USER, k + "\\Settings", "Size"));
    EXPECT_TRUE(value_exists(HKEY_CURRENT_USER, k + "\\Settings", "Other"));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, k + "\\Gone"));
    EXPECT_TRUE(value_exists(HKEY_CURRENT_USER, k + "\\Parent\\Child", "v"));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, k + "\\App Paths\\Twinfolds.exe"));
    EXPECT_TRUE(value_exists(HKEY_CURRENT_USER, k + "\\App Paths\\Other.exe", "Path"));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, "Software"));
    EXPECT_TRUE(value_exists(HKEY_CURRENT_USER, "", "TfUninstallRootValue"));
    RegDeleteValueA(HKEY_CURRENT_USER, "TfUninstallRootValue");
}

TEST_F(Removal, LockedFilesStayAndTheRestGoesOn)
{
    make_files(root, {{"held.txt", "h"}, {"free.txt", "f"}, {"Tree\\a.txt", "a"},
                              {"Tree\\sub\\held.txt", "h2"}, {"Tree\\sub\\z.txt", "z"},
                              {"After", DIR_MARK}});
    HANDLE held = CreateFileA((root + "\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE held_in_tree = CreateFileA((root + "\\Tree\\sub\\held.txt").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_NE(held_in_tree, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run("file:" + root + "\\held.txt\n"
                  "file:" + root + "\\free.txt\n"
                  "dirw:" + root + "\\Tree\n"
                  "dir:" + root + "\\After\n"),
              nullptr);
    Listing left = fixture::listing_of(root);
    CloseHandle(held);
    CloseHandle(held_in_tree);
    EXPECT_EQ(left["held.txt"], "h");
    EXPECT_EQ(left.count("free.txt"), 0u);
    EXPECT_EQ(left["Tree\\sub\\held.txt"], "h2");  // the walk stops at the locked file
    EXPECT_EQ(left.count("Tree"), 1u);
    EXPECT_EQ(left.count("After"), 0u);
    EXPECT_EQ(std::string(removal_left()),
              root + "\\held.txt\n" + root + "\\Tree\\sub\\held.txt\n");
}

// The registry entries and the script's own file wait for the second pass, which the wizard
// runs only once nothing is left: a product that is not removed whole can be removed again.
TEST_F(Removal, TheEntriesAndTheScriptItselfComeInTheSecondPass)
{
    const std::string k = test_key;
    make_files(root, {{"App\\a.txt", "a"}, {"App\\b.txt", "b"}});
    set_value(HKEY_CURRENT_USER, k + "\\Entry", "DisplayName");
    script_name = root + "\\App\\Uninstall.txt";
    // Named in another case and with the script name given in its short form: the same file.
    fixture::write_file(script_name, "file:" + root + "\\App\\a.txt\n"
                                     "key:HKCU\\" + k + "\\Entry\\\n"
                                     "FILE:" + root + "\\APP\\UNINSTALL.TXT\n"
                                     "file:" + root + "\\App\\b.txt\n");
    char short_name[MAX_PATH];
    ASSERT_NE(GetShortPathNameA(script_name.c_str(), short_name, sizeof short_name), 0u);

    EXPECT_EQ(removal_run_script(short_name, REMOVAL_OBJECTS), nullptr);
    EXPECT_EQ(fixture::listing_of(root + "\\App"),
              (Listing{{"Uninstall.txt", fixture::read_file(script_name)}}));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, k + "\\Entry"));
    EXPECT_EQ(std::string(removal_left()), "");

    EXPECT_EQ(removal_run_script(short_name, REMOVAL_ENTRIES), nullptr);
    EXPECT_EQ(fixture::listing_of(root + "\\App"), Listing{});
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, k + "\\Entry"));
}

TEST_F(Removal, MissingDirectoryOrLockedScriptDoesNothing)
{
    make_files(root, {{"keep.txt", "k"}, {"Script", DIR_MARK}});
    const std::string line = "file:" + root + "\\keep.txt\n";
    ErrorBlock *e = removal_run_script((root + "\\missing.txt").c_str(), REMOVAL_OBJECTS);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND);
    e = removal_run_script((root + "\\Script").c_str(), REMOVAL_OBJECTS);
    ASSERT_NE(e, nullptr);  // a directory is no script: nothing was removed
    EXPECT_EQ(e->number, ERROR_BAD_FORMAT);

    fixture::write_file(root + "\\locked.txt", line);
    HANDLE locked = CreateFileA((root + "\\locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    e = removal_run_script((root + "\\locked.txt").c_str(), REMOVAL_OBJECTS);
    CloseHandle(locked);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fixture::exists(root + "\\keep.txt"));
}

TEST_F(Removal, ATreeWalkStopsWhereANameWouldNotFit)
{
    // Wine refuses names of 260 characters or more, so the longest that can be made is the
    // directory's own limit: "\*.*" after it no longer fits.
    const std::string r = root + "\\";
    const std::string tree = r + "Tree";
    const std::string deep = tree + "\\" + std::string(259 - tree.size() - 3, 'd');
    make_files(root, {{"Tree\\a.txt", "a"}});
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr)) << deep.size();
    EXPECT_EQ(run("dirw:" + tree), nullptr);
    EXPECT_TRUE(fixture::exists(deep));
    EXPECT_TRUE(fixture::exists(tree));
}

// The program itself stores its settings; every value it writes is on the fixed list, and the
// list takes the program's key and the product's, but not the maker's other keys.
TEST_F(Removal, EverySettingTheProgramStoresIsRemoved)
{
    const std::string product = "Software\\Brackenhill\\Twinfolds";
    SHDeleteKeyA(HKEY_CURRENT_USER, product.c_str());
    make_files(root, {{"Primary\\a.txt", "a"}, {"Secondary", DIR_MARK}});
    fixture::Program program(fixture::from_environment("TF_PROGRAM"),
                             {"-quit", "-primary", root + "\\Primary", "-secondary",
                              root + "\\Secondary", "-log", root + "\\log.txt"});
    ASSERT_TRUE(program.started()) << program.command();
    ASSERT_TRUE(program.ended(60000));  // else stuck on a message box, ended with the test
    ASSERT_EQ(fixture::read_file(root + "\\Secondary\\a.txt"), "a");

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (product + "\\Twinfolds").c_str(), 0, KEY_READ,
                            &key), ERROR_SUCCESS);
    int stored = 0;
    char name[256];
    for (DWORD i = 0, size = sizeof name;
         RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == 0;
         i++, size = sizeof name, stored++) {
        std::string path = "HKEY_CURRENT_USER\\" + product + "\\Twinfolds\\" + name;
        bool listed = false;
        for (const char *const *p = removal_settings_paths; *p; p++)
            listed = listed || path == *p;
        EXPECT_TRUE(listed) << name;
    }
    RegCloseKey(key);
    EXPECT_GE(stored, 10);

    set_value(HKEY_CURRENT_USER, "Software\\Brackenhill\\Other", "Kept");
    // A run killed in the middle of a copy leaves its record of partial copies behind.
    set_value(HKEY_CURRENT_USER, product + "\\Partials", "Z:\\tmp\\S\\~1");
    // Workspaces are keys of their own below the settings.
    set_value(HKEY_CURRENT_USER, product + "\\Twinfolds\\Workspaces\\Photos", "Primary");
    set_value(HKEY_CURRENT_USER, product + "\\Twinfolds\\Workspaces\\Work", "Primary");
    removal_delete_settings();
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, product));
    EXPECT_TRUE(value_exists(HKEY_CURRENT_USER, "Software\\Brackenhill\\Other", "Kept"));
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Brackenhill\\Other");
}
