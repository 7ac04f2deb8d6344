// The file-tree operations where data can be lost: file copies that fail part of the way,
// links met by the tree deletion, shortcut files and paths too long, all on real files
// under the temporary directory.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "toolkit/services/filetree.h"
#include "toolkit/services/stream.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/shell.h"

namespace {

using fixture::Listing;

// Every object below dir by relative path: a file's content ("" when unreadable), or "<dir>";
// links to directories are not entered.
Listing listing(const std::string &dir)
{
    return fixture::tree_listing(dir, "", false);
}

class FileTree : public ::testing::Test, protected fixture::TempTree {
protected:
    FileTree() : TempTree("tf-filetree-") {}

    WIN32_FILE_ATTRIBUTE_DATA attributes(const std::string &relative) const
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        EXPECT_TRUE(GetFileAttributesExA(path(relative).c_str(), GetFileExInfoStandard, &data))
            << relative;
        return data;
    }
    void set_write_time(const std::string &relative, FILETIME time) const
    {
        ULARGE_INTEGER value = {{time.dwLowDateTime, time.dwHighDateTime}};
        ASSERT_TRUE(fixture::set_file_time(path(relative), value.QuadPart)) << relative;
    }
    // A symbolic link at relative to the fixture object target; false (skip) when none can
    // be made here.
    bool symlink(const std::string &target, const std::string &relative)
    {
        return fixture::make_symlink(path(target), path(relative));
    }
};

const FILETIME OLD_TIME = {0x11110000u, 0x01D00000u};
const FILETIME NEW_TIME = {0x22220000u, 0x01D5C000u};

TEST_F(FileTree, FileCopyReplacesThroughAPartialCopy)
{
    // The longest destination a working copy takes: its partial copy has a name as long.
    const std::string deep_dir = "deep-" + std::string(200 - root().size(), 'd');
    const std::string deep_leaf = std::string(259 - root().size() - deep_dir.size() - 2, 'f');
    const struct {
        const char *name;
        std::string destination;
        DWORD source_attributes;
        bool taken;  // another object (read-only) has the first partial name: it stays
    } cases[] = {
        {"plain", "to.txt", FILE_ATTRIBUTE_ARCHIVE, false},
        {"read-only source", "to-ro.txt", FILE_ATTRIBUTE_READONLY, false},
        {"taken", "to-left.txt", FILE_ATTRIBUTE_ARCHIVE, true},
        {"longest", deep_dir + "\\" + deep_leaf, FILE_ATTRIBUTE_ARCHIVE, false},
        {"new", "fresh.txt", FILE_ATTRIBUTE_ARCHIVE, false},
    };
    dir(deep_dir);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(path(c.destination).size(), 259u);
        file("from.txt", std::string("new content of ") + c.name);
        set_write_time("from.txt", NEW_TIME);
        SetFileAttributesA(path("from.txt").c_str(), c.source_attributes);
        if (std::string(c.name) != "new")
            file(c.destination, "old");
        char partial[MAX_PATH];
        ASSERT_TRUE(fs_partial_name(partial, sizeof partial, path(c.destination).c_str(), 0));
        if (c.taken) {
            ASSERT_NO_FATAL_FAILURE(fixture::write_file(partial, "someone else's"));
            SetFileAttributesA(partial, FILE_ATTRIBUTE_READONLY);
        }
        const Listing before = listing(root());

        ErrorBlock *e = filetree_copy(path("from.txt").c_str(), path(c.destination).c_str());
        ASSERT_EQ(e, nullptr) << e->text;
        Listing expected = before;
        expected[c.destination] = std::string("new content of ") + c.name;
        EXPECT_EQ(listing(root()), expected);
        WIN32_FILE_ATTRIBUTE_DATA copied = attributes(c.destination);
        EXPECT_EQ(CompareFileTime(&copied.ftLastWriteTime, &NEW_TIME), 0);
        EXPECT_EQ(copied.dwFileAttributes & FILE_ATTRIBUTE_READONLY,
                  c.source_attributes & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesA(path("from.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(path(c.destination).c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(partial, FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FileTree, AFailedCopyLeavesTheDestinationAsItWas)
{
    // Each case makes one step fail: CopyFile before it writes anything, or the rename of
    // the finished partial copy over the destination.
    const struct {
        const char *name;
        const char *locked;  // held open by another handle without sharing, or null
        bool destination_is_directory;
    } cases[] = {
        {"destination in use", "to.txt", false},
        {"source in use", "from.txt", false},
        {"directory in the way", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        file("from.txt", "new content");
        set_write_time("from.txt", NEW_TIME);
        if (c.destination_is_directory) {
            dir("to.txt");
            file("to.txt\\inside", "kept");
        } else {
            file("to.txt", "old content");
            set_write_time("to.txt", OLD_TIME);
        }
        const Listing before = listing(root());
        const WIN32_FILE_ATTRIBUTE_DATA old = attributes("to.txt");
        HANDLE busy = INVALID_HANDLE_VALUE;
        if (c.locked) {
            busy = CreateFileA(path(c.locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
            ASSERT_NE(busy, INVALID_HANDLE_VALUE);
        }

        ErrorBlock *e = filetree_copy(path("from.txt").c_str(), path("to.txt").c_str());
        if (busy != INVALID_HANDLE_VALUE)
            CloseHandle(busy);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->number, 0);
        // Whichever step failed, the error names the copy the caller asked for.
        const std::string named = std::string(") (") + std::to_string(e->number) + ") (" +
                                  path("from.txt") + " " + path("to.txt") + ")";
        EXPECT_NE(strstr(e->text, ("(CopyFile" + named).c_str()), nullptr) << e->text;
        EXPECT_EQ(strstr(e->text, "~0"), nullptr) << e->text;  // never the partial copy
        EXPECT_EQ(listing(root()), before);
        const WIN32_FILE_ATTRIBUTE_DATA now = attributes("to.txt");
        EXPECT_EQ(CompareFileTime(&now.ftLastWriteTime, &old.ftLastWriteTime), 0);
        fixture::remove_tree(path("to.txt"));
    }
}

TEST_F(FileTree, ACopyOntoAReadOnlyDestinationFails)
{
    // Also where the read-only bit does not stop writing (Wine run as root), and although a
    // rename over the file would succeed under Wine.
    file("from.txt", "new");
    file("to.txt", "old");
    ASSERT_TRUE(SetFileAttributesA(path("to.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ErrorBlock *e = filetree_copy(path("from.txt").c_str(), path("to.txt").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_ACCESS_DENIED);
    EXPECT_NE(strstr(e->text, ("(CopyFile) (5) (" + path("from.txt") + " " + path("to.txt") + ")").c_str()),
              nullptr) << e->text;
    EXPECT_EQ(attributes("to.txt").dwFileAttributes & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(path("to.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(listing(root()), (Listing{{"from.txt", "new"}, {"to.txt", "old"}}));
}

// The two ways a file is copied: over an existing file (through a partial copy), and to a
// name where nothing is. Each gives the destination's path.
const struct {
    const char *name;
    const char *destination;
    const char *old;  // what is there before the copy, or null
    ErrorBlock *(*copy)(const std::string &source, const std::string &destination);
} COPY_WAYS[] = {
    {"over", "to.bin", "old",
     [](const std::string &source, const std::string &destination) {
         return filetree_copy(source.c_str(), destination.c_str());
     }},
    {"new", "new.bin", nullptr,
     [](const std::string &source, const std::string &destination) {
         return filetree_copy_new(source.c_str(), destination.c_str(), destination.c_str());
     }},
};

// Bytes that differ from one buffer to the next, so that a buffer written twice or left out
// shows.
std::string pattern(size_t length)
{
    std::string data(length, 0);
    uint32_t x = 12345;
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

TEST_F(FileTree, FilesAroundTheCopysBufferAreCopiedWhole)
{
    const struct {
        const char *name;
        size_t length;
        DWORD attributes;
    } cases[] = {
        {"two buffers and a half", FS_COPY_BUFFER_SIZE * 5 / 2, FILE_ATTRIBUTE_READONLY},
        {"one buffer", FS_COPY_BUFFER_SIZE, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {"empty", 0, FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const auto &c : cases) {
        for (const auto &way : COPY_WAYS) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            const std::string data = pattern(c.length);
            file("from.bin", data);
            set_write_time("from.bin", NEW_TIME);
            ASSERT_TRUE(SetFileAttributesA(path("from.bin").c_str(), c.attributes));
            if (way.old)
                file(way.destination, way.old);

            ErrorBlock *e = way.copy(path("from.bin"), path(way.destination));
            ASSERT_EQ(e, nullptr) << e->text;
            // Compared whole, but not printed: the partial copy is gone.
            const Listing expected = {{"from.bin", data}, {way.destination, data}};
            EXPECT_TRUE(listing(root()) == expected);
            const WIN32_FILE_ATTRIBUTE_DATA copied = attributes(way.destination);
            EXPECT_EQ(CompareFileTime(&copied.ftLastWriteTime, &NEW_TIME), 0);
            EXPECT_EQ(copied.dwFileAttributes, attributes("from.bin").dwFileAttributes);
            EXPECT_EQ(copied.dwFileAttributes & FILE_ATTRIBUTE_READONLY,
                      c.attributes & FILE_ATTRIBUTE_READONLY);
            SetFileAttributesA(path("from.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
            SetFileAttributesA(path(way.destination).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path(way.destination).c_str());
        }
    }
}

TEST_F(FileTree, ACopyThatMeetsALockedRangeLeavesNothing)
{
    // Another handle locks a range past the first buffer: the copy has written a buffer of
    // its destination when its read meets the lock.
    const std::string data = pattern(FS_COPY_BUFFER_SIZE * 2);
    file("from.bin", data);
    HANDLE holder = CreateFileA(path("from.bin").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(holder, FS_COPY_BUFFER_SIZE + 100, 0, 4096, 0));
    // Wine 8 lets other handles read through a lock (and CopyFile copies such a file whole).
    if (fixture::read_file(path("from.bin")) == data) {
        CloseHandle(holder);
        GTEST_SKIP() << "a locked range does not stop the reads of other handles here";
    }
    for (const auto &way : COPY_WAYS) {
        SCOPED_TRACE(way.name);
        if (way.old) {
            file(way.destination, way.old);
            set_write_time(way.destination, OLD_TIME);
        }
        const Listing before = listing(root());

        ErrorBlock *e = way.copy(path("from.bin"), path(way.destination));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, ERROR_LOCK_VIOLATION);
        EXPECT_NE(strstr(e->text, ("(CopyFile) (33) (" + path("from.bin") + " " +
                                   path(way.destination) + ")").c_str()),
                  nullptr) << e->text;
        EXPECT_TRUE(listing(root()) == before);
        if (way.old) {
            const WIN32_FILE_ATTRIBUTE_DATA now = attributes(way.destination);
            EXPECT_EQ(CompareFileTime(&now.ftLastWriteTime, &OLD_TIME), 0);
        }
    }
    CloseHandle(holder);
}

TEST_F(FileTree, PathDeleteTreePassesOverLinks)
{
    dir("elsewhere");
    file("elsewhere\\precious.txt", "p");
    file("precious-file.txt", "f");
    dir("t");
    dir("t\\sub");
    dir("t\\inner");
    file("t\\a.txt", "a");
    file("t\\sub\\b.txt", "b");
    if (!symlink("elsewhere", "t\\dir-link") || !symlink("precious-file.txt", "t\\inner\\file-link"))
        GTEST_SKIP() << "no symbolic links can be made here";
    dir("lone");
    ASSERT_TRUE(symlink("elsewhere", "lone\\only-link"));

    Stream log = {};
    ASSERT_EQ(stream_open(path("log.txt").c_str(), 'w', 4096, &log), nullptr);
    ErrorBlock *e = filetree_delete(path("t").c_str(), &log);
    EXPECT_EQ(e, nullptr) << e->text;
    // A link at the top is passed over as well; no log stream, no line.
    EXPECT_EQ(filetree_delete(path("lone\\only-link").c_str(), nullptr), nullptr);
    ASSERT_EQ(stream_close(&log, nullptr, path("log.txt").c_str()), nullptr);

    // The links stay, and so do the directories that hold them; the targets are untouched.
    const Listing after = listing(root());
    EXPECT_EQ(after.count("t\\a.txt") + after.count("t\\sub"), 0u);
    EXPECT_EQ(after.at("t\\dir-link"), "<dir>");
    EXPECT_EQ(after.at("t\\inner\\file-link"), "f");
    EXPECT_EQ(after.at("lone\\only-link"), "<dir>");
    EXPECT_EQ(after.at("elsewhere\\precious.txt"), "p");
    EXPECT_EQ(after.at("precious-file.txt"), "f");
    std::string lines = after.at("log.txt");
    std::string dir_line = "ignore:" + path("t\\dir-link") + "\r\n";
    std::string file_line = "ignore:" + path("t\\inner\\file-link") + "\r\n";
    EXPECT_TRUE(lines == dir_line + file_line || lines == file_line + dir_line) << lines;
}

TEST_F(FileTree, PathDeleteTreeStopsWhereItsHandlerSays)
{
    // The handler is told of each object before it goes: the error it gives for the third ends
    // the deletion with that error, and what is not deleted yet stays, with its directory.
    dir("t");
    for (const char *name : {"a", "b", "c", "d", "e"})
        file(std::string("t\\") + name + ".txt", name);
    static std::vector<std::string> told;
    told.clear();
    ErrorBlock *e = filetree_delete(path("t").c_str(), nullptr, false, nullptr, [](const char *object) {
        told.push_back(object);
        return told.size() == 3 ? error_from_format(0x106, "Cancelled!") : nullptr;
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0x106);
    ASSERT_EQ(told.size(), 3u);
    const Listing after = listing(root());
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(after.count("t"), 1u);
    for (size_t i = 0; i < told.size(); i++) {
        std::string relative = told[i].substr(path("").size());
        EXPECT_EQ(after.count(relative), i < 2 ? 0u : 1u) << relative;
    }
}

TEST_F(FileTree, ShortcutFilesAreCopiedAndDeletedAsFiles)
{
    // With COM started a shortcut name resolves to its target wherever the filing layer
    // canonicalises: the tree operations must not.
    shell_ole_allow(0);
    file("target.txt", "target");
    dir("t");
    ASSERT_TRUE(fixture::make_shortcut(path("t\\x.lnk"), path("target.txt")));
    const std::string shortcut = listing(root()).at("t\\x.lnk");

    ASSERT_EQ(filetree_copy(path("t\\x.lnk").c_str(), path("copy.lnk").c_str()), nullptr);
    EXPECT_EQ(listing(root()).at("copy.lnk"), shortcut);
    file("other.txt", "other");
    ASSERT_EQ(filetree_copy(path("other.txt").c_str(), path("copy.lnk").c_str()), nullptr);
    ASSERT_EQ(filetree_delete(path("t").c_str()), nullptr);
    shell_ole_stop(0);

    EXPECT_EQ(listing(root()), (Listing{{"target.txt", "target"}, {"other.txt", "other"},
                                       {"copy.lnk", "other"}}));
}

TEST_F(FileTree, PathsTooLongAreRefusedWhole)
{
    // Every level of the path but the last would fit: none is made, nothing is touched.
    const std::string long_path = path(std::string(150, 'a') + "\\" + std::string(150, 'b'));
    file("f.txt", "f");
    const std::function<ErrorBlock *()> calls[] = {
        [&] { return filetree_create_path_raw(long_path.c_str(), false); },
        [&] { return filetree_create_path(long_path.c_str(), true); },
        [&] { return filetree_delete(long_path.c_str()); },
        [&] { return filetree_copy(path("f.txt").c_str(), long_path.c_str()); },
        [&] { return filetree_copy(long_path.c_str(), path("g.txt").c_str()); },
    };
    for (const auto &call : calls) {
        ErrorBlock *e = call();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, ERR_MAXSTRING);
        EXPECT_NE(strstr(e->text, std::string(100, 'b').c_str()), nullptr) << e->text;
    }
    EXPECT_EQ(listing(root()), (Listing{{"f.txt", "f"}}));
}

}  // namespace
