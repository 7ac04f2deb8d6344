// The scrap area and the file-tree operations on real directories under the temporary
// directory: leftover removal, slot paths and the allocation order, removal of the area,
// path creation, tree deletion (also nested inside another enumeration) and file copies.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "fixture.h"
#include "toolkit/services/filetree.h"
#include "toolkit/services/scrap.h"
#include "toolkit/services/fs.h"

namespace {

// Every object below dir by relative path: a file's content, or "<dir>".
std::map<std::string, std::string> listing(const std::string &dir)
{
    return fixture::tree_listing(dir);
}

using fixture::remove_tree;

class ScrapTest : public ::testing::Test, protected fixture::TempTree {
protected:
    ScrapTest() : TempTree("tf-scrap-") {}

    bool exists(const std::string &relative) const
    {
        return fixture::exists(path(relative));
    }
};

TEST_F(ScrapTest, StartUpDeletesOnlyAreasNamedBaseAndDigits)
{
    const struct {
        const char *name;
        bool is_dir;
        bool removed;
    } cases[] = {
        {"Twinfolds0", true, true},
        {"Twinfolds17", true, true},
        {"twinfolds5", false, true},  // the file system's names are case-blind
        {"Twinfolds-old", true, false},
        {"Twinfolds", true, false},
        {"Twinfolds17x", false, false},
        {"Other3", true, false},
    };
    for (const auto &c : cases) {
        if (c.is_dir) {
            dir(c.name);
            dir(std::string(c.name) + "\\inner");
            file(std::string(c.name) + "\\inner\\f.txt", "x");
        } else {
            file(c.name, "x");
        }
    }
    ASSERT_EQ(scrap_initialise("Twinfolds", root().c_str()), nullptr);
    for (const auto &c : cases)
        EXPECT_EQ(exists(c.name), !c.removed) << c.name;
    EXPECT_TRUE(exists("Twinfolds-old\\inner\\f.txt"));
}

TEST_F(ScrapTest, SlotPathsAddOneLevelPerNonZeroGroup)
{
    ASSERT_EQ(scrap_initialise("Twinfolds", root().c_str()), nullptr);
    const std::string area = path("Twinfolds0");
    const struct {
        int32_t slot;
        const char *tail;
    } cases[] = {
        {0, ""},
        {1, "\\F01"},
        {31, "\\F31"},
        {32, "\\D01"},
        {33, "\\D01\\F01"},
        {63, "\\D01\\F31"},
        {65, "\\D02\\F01"},
        {1024 + 32 + 1, "\\D01\\D01\\F01"},
        {(1 << 25) + 1, "\\D01\\F01"},  // zero groups add nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(scrap_path(c.slot), area + c.tail) << c.slot;
}

TEST_F(ScrapTest, AllocationSkipsDirectorySlotsAndCreatesThem)
{
    ASSERT_EQ(scrap_initialise("Twinfolds", root().c_str()), nullptr);
    EXPECT_FALSE(exists("Twinfolds0"));
    for (int32_t expected = 1; expected <= 31; expected++) {
        int32_t slot = -1;
        ASSERT_EQ(scrap_slot_allocate(&slot), nullptr);
        ASSERT_EQ(slot, expected);
    }
    EXPECT_TRUE(exists("Twinfolds0"));  // slot 0, made by the first allocation
    EXPECT_FALSE(exists("Twinfolds0\\D01"));
    int32_t slot = -1;
    ASSERT_EQ(scrap_slot_allocate(&slot), nullptr);
    EXPECT_EQ(slot, 33);
    EXPECT_TRUE(exists("Twinfolds0\\D01"));
    ASSERT_EQ(scrap_slot_allocate(&slot), nullptr);
    EXPECT_EQ(slot, 34);

    // A new start hands out from 1 again, in the fresh area.
    ASSERT_EQ(scrap_initialise("Twinfolds", root().c_str()), nullptr);
    EXPECT_FALSE(exists("Twinfolds0"));
    ASSERT_EQ(scrap_slot_allocate(&slot), nullptr);
    EXPECT_EQ(slot, 1);
}

TEST_F(ScrapTest, AllocationGrowsTheBitmapPastItsFirstBlock)
{
    // 128 bytes hold slots 0 to 1023; the next slots need the bitmap extended.
    ASSERT_EQ(scrap_initialise("Twinfolds", root().c_str()), nullptr);
    int32_t slot = 0;
    int32_t handed_out = 0;
    while (slot < 1030) {
        ASSERT_EQ(scrap_slot_allocate(&slot), nullptr) << handed_out;
        ASSERT_NE(slot % 32, 0);
        handed_out++;
    }
    EXPECT_EQ(slot, 1030);
    EXPECT_EQ(handed_out, 1030 - 1030 / 32);
}

TEST_F(ScrapTest, RemoveAllDeletesTheAreaAndNothingBeside)
{
    dir("Twinfolds-keep");
    ASSERT_EQ(scrap_initialise("Twinfolds", root().c_str()), nullptr);
    int32_t slot;
    for (int i = 0; i < 33; i++)
        ASSERT_EQ(scrap_slot_allocate(&slot), nullptr);
    FILE *f = fopen(scrap_path(slot), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_TRUE(exists("Twinfolds0\\D01\\F02"));
    EXPECT_EQ(scrap_remove_all(), nullptr);
    EXPECT_FALSE(exists("Twinfolds0"));
    EXPECT_TRUE(exists("Twinfolds-keep"));
    EXPECT_EQ(scrap_remove_all(), nullptr);  // nothing left to delete
}

TEST_F(ScrapTest, RootsThatDoNotFitAreNeverCut)
{
    // A root too long is refused; one that fits but leaves no room for the area's name
    // gives empty slot paths, so that removal deletes nothing.
    std::string too_long = root() + "\\" + std::string(300, 'a');
    ErrorBlock *e = scrap_initialise("Twinfolds", too_long.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(scrap_path(1), "");

    std::string nearly = root() + "\\" + std::string(250 - root().size(), 'a');
    ASSERT_EQ(scrap_initialise("Twinfolds", nearly.c_str()), nullptr);
    EXPECT_STREQ(scrap_path(0), "");
    EXPECT_EQ(scrap_remove_all(), nullptr);
    int32_t slot;
    e = scrap_slot_allocate(&slot);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(e->text, "String too long (scrap_path)");  // not a call on an empty name
}

TEST_F(ScrapTest, TheSystemTemporaryDirectoryIsTheDefaultRoot)
{
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    temp[length - 1] = 0;
    // A base name no other instance uses, so no real area is touched.
    ASSERT_EQ(scrap_initialise("tf-scrap-default", nullptr), nullptr);
    EXPECT_EQ(std::string(scrap_path(1)), std::string(temp) + "\\tf-scrap-default0\\F01");
}

TEST_F(ScrapTest, DirCreatePathMakesEveryMissingLevel)
{
    file("plain", "x");
    const struct {
        const char *path;
        bool include_last;
        const char *made;     // the deepest level that must exist afterwards
        const char *not_made; // the level that must not, or null
    } cases[] = {
        {"a\\b\\c", false, "a\\b", "a\\b\\c"},
        {"d\\e\\f", true, "d\\e\\f", nullptr},
        {"g\\h\\", true, "g\\h", nullptr},
        {"a\\b\\c", true, "a\\b\\c", nullptr},  // an existing start is resumed
        {"i", false, nullptr, "i"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filetree_create_path(path(c.path).c_str(), c.include_last), nullptr) << c.path;
        if (c.made) {
            EXPECT_EQ(GetFileAttributesA(path(c.made).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
                      static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << c.path;
        }
        if (c.not_made) {
            EXPECT_FALSE(exists(c.not_made)) << c.path;
        }
    }
    // An existing whole path is no error; a file in the way is the system's error.
    EXPECT_EQ(filetree_create_path(path("d\\e\\f").c_str(), true), nullptr);
    ErrorBlock *e = filetree_create_path(path("plain\\x\\y").c_str(), true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(std::string(e->text),
              fixture::system_text(ERROR_PATH_NOT_FOUND) + "(Create Directory) (3) (" + path("plain\\x") + ")");
}

TEST_F(ScrapTest, DirCreatePathWalksBackToTheDriveRoot)
{
    // Three new levels straight under the drive root: the backward walk ends at "C:".
    char top[MAX_PATH];
    snprintf(top, sizeof top, "%.2s\\tf-dcp-%lu", root().c_str(), GetCurrentProcessId());
    std::string three = std::string(top) + "\\one\\two";
    ASSERT_EQ(GetFileAttributesA(top), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(filetree_create_path(three.c_str(), false), nullptr);
    EXPECT_NE(GetFileAttributesA((std::string(top) + "\\one").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(three.c_str()), INVALID_FILE_ATTRIBUTES);
    remove_tree(top);
}

TEST_F(ScrapTest, PathDeleteTreeDeletesFilesAndWholeTrees)
{
    dir("t");
    dir("t\\empty");
    dir("t\\sub");
    dir("t\\sub\\deeper");
    file("t\\a.txt", "a");
    file("t\\sub\\deeper\\b.txt", "b");
    file("single.txt", "s");
    file("beside.txt", "k");

    EXPECT_EQ(filetree_delete(path("missing").c_str()), nullptr);
    EXPECT_EQ(filetree_delete(path("t").c_str()), nullptr);
    EXPECT_EQ(filetree_delete(path("single.txt").c_str()), nullptr);
    EXPECT_EQ(listing(root()), (std::map<std::string, std::string>{{"beside.txt", "k"}}));
}

TEST_F(ScrapTest, PathDeleteTreeStopsAtAFileInUse)
{
    dir("t");
    file("t\\busy.txt", "b");
    HANDLE busy = CreateFileA(path("t\\busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    ErrorBlock *e = filetree_delete(path("t").c_str());
    CloseHandle(busy);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(std::string(e->text), fixture::system_text(ERROR_SHARING_VIOLATION) + "(DeleteFile) (32) (" +
                                         path("t\\busy.txt") + ")");
    EXPECT_TRUE(exists("t\\busy.txt"));
}

TEST_F(ScrapTest, PathDeleteTreeLeavesAnEnclosingEnumerationWhereItWas)
{
    // Deleting each directory as an outer walk meets it: the outer walk must still see
    // every entry of its own directory.
    dir("outer");
    const char *names[] = {"d1", "d2", "d3", "d4"};
    for (const char *name : names) {
        dir(std::string("outer\\") + name);
        dir(std::string("outer\\") + name + "\\x");
        file(std::string("outer\\") + name + "\\x\\f", "f");
    }
    fs_enum_begin();
    ObjectInfo info;
    int finished = 0;
    int seen = 0;
    std::string outer = path("outer");
    while (!fs_enum_next(outer.c_str(), &info, "*", &finished) && !finished) {
        seen++;
        EXPECT_EQ(filetree_delete((outer + "\\" + info.name).c_str()), nullptr) << info.name;
    }
    EXPECT_EQ(fs_enum_end(), nullptr);
    EXPECT_EQ(seen, 4);
    EXPECT_TRUE(listing(outer).empty());
}

TEST_F(ScrapTest, FileCopyReplacesTheDestinationAndKeepsTheTime)
{
    file("from.txt", "new content");
    file("to.txt", "old");
    FILETIME stamp = {0x12345600u, 0x01D5C000u};
    HANDLE h = CreateFileA(path("from.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &stamp);
    CloseHandle(h);

    ASSERT_EQ(filetree_copy(path("from.txt").c_str(), path("to.txt").c_str()), nullptr);
    EXPECT_EQ(listing(root())["to.txt"], "new content");
    WIN32_FILE_ATTRIBUTE_DATA copied;
    ASSERT_TRUE(GetFileAttributesExA(path("to.txt").c_str(), GetFileExInfoStandard, &copied));
    EXPECT_EQ(CompareFileTime(&copied.ftLastWriteTime, &stamp), 0);

    ErrorBlock *e = filetree_copy(path("missing.txt").c_str(), path("to.txt").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(std::string(e->text), fixture::system_text(ERROR_FILE_NOT_FOUND) + "(CopyFile) (2) (" +
                                         path("missing.txt") + " " + path("to.txt") + ")");
    EXPECT_EQ(listing(root())["to.txt"], "new content");
}

TEST_F(ScrapTest, FileExistsInNamesFilesAndDirectories)
{
    file("f.txt", "x");
    dir("d");
    EXPECT_TRUE(scrap_file_exists_in(root().c_str(), "f.txt"));
    EXPECT_TRUE(scrap_file_exists_in(root().c_str(), "D"));
    EXPECT_FALSE(scrap_file_exists_in(root().c_str(), "none"));
    EXPECT_FALSE(scrap_file_exists_in(root().c_str(), std::string(300, 'n').c_str()));
}

}  // namespace
