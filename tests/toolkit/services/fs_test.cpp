// The filing layer on real files in a private temporary directory: path text, file types,
// path variables, catalogue records and time stamps, open files, whole-file loading and the
// shared directory enumeration, including names too long for the working copies.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "toolkit/base/filetype.h"
#include "toolkit/base/memory.h"
#include "toolkit/services/filetree.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/shell.h"

namespace {

bool ends_with(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class FsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filetype_tables_reset();
        filetype_table_register(filetype_application_table, &application);
    }

    void TearDown() override
    {
        fs_enum_begin();  // no enumeration holds the tree when it goes
        filetype_tables_reset();
    }

    std::string path(const std::string &leaf) const { return tree.path(leaf); }

    // Written and read straight through Win32, independently of the code under test.
    void make_dir(const std::string &leaf) const { tree.dir(leaf); }
    void make_file(const std::string &leaf, const std::string &content) const
    {
        tree.file(leaf, content);
    }

    std::string file_content(const std::string &leaf) const
    {
        return fixture::read_file(path(leaf), "(missing)");
    }

    int object_type(const std::string &name) const
    {
        int type = -1;
        EXPECT_EQ(fs_object_type(name.c_str(), &type), nullptr) << name;
        return type;
    }

    // The objects fs_enum_next gives for the directory, in its order.
    static std::vector<ObjectInfo> entries(const std::string &directory)
    {
        std::vector<ObjectInfo> found;
        fs_enum_begin();
        for (;;) {
            ObjectInfo info;
            int finished = 0;
            ErrorBlock *e = fs_enum_next(directory.c_str(), &info, "*.*", &finished);
            EXPECT_EQ(e, nullptr) << (e ? e->text : "");
            if (e || finished)
                break;
            found.push_back(info);
        }
        EXPECT_EQ(fs_enum_end(), nullptr);
        return found;
    }

    // The leaf names fs_enum_next gives for the directory, sorted.
    static std::vector<std::string> listing(const std::string &directory)
    {
        std::vector<std::string> names;
        for (const ObjectInfo &info : entries(directory))
            names.push_back(info.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    FileTypeTableLink application;
    fixture::TempTree tree{"tf-fs-"};
    const std::string dir = tree.root();
};

}  // namespace

TEST(FsPaths, Strcat)
{
    struct Case {
        const char *path;
        int size;
        const char *leaf;
        const char *expected;
        int error;
    } cases[] = {
        {"C:\\Data", 260, "x", "C:\\Data\\x", 0},
        {"C:\\Data\\", 260, "x", "C:\\Data\\x", 0},
        {"", 260, "x", "\\x", 0},
        {"abc", 4, "x", "abc", ERR_MAXSTRING},       // full: no room for the separator
        {"ab", 6, "xyz", "ab\\xy", ERR_MAXSTRING},  // the leaf is cut, and that is reported
        {"ab", 7, "xyz", "ab\\xyz", 0},
    };
    for (const Case &c : cases) {
        char buffer[300];
        strcpy(buffer, c.path);
        ErrorBlock *e = fs_strcat(buffer, c.size, c.leaf);
        EXPECT_EQ(e ? e->number : 0, c.error) << c.path << " + " << c.leaf;
        EXPECT_STREQ(buffer, c.expected);
    }

    char joined[14];
    EXPECT_EQ(fs_join(joined, sizeof joined, "C:\\Data", "x.txt"), nullptr);
    EXPECT_STREQ(joined, "C:\\Data\\x.txt");
    ErrorBlock *e = fs_join(joined, sizeof joined, "C:\\Directory\\x", "y");  // directory too long
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(e->text, "String too long (xzstrncpyu)");
}

TEST(FsPaths, Leaf)
{
    struct Case {
        const char *path;
        const char *leaf;
    } cases[] = {
        {"a\\b/c", "b/c"}, {"a/b", "b"}, {"C:x", "x"}, {"x", "x"}, {"C:\\dir\\", ""}, {"a/b:c", "b:c"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(fs_leaf(c.path), c.leaf) << c.path;
}

TEST(FsPaths, Extensions)
{
    struct Case {
        const char *path;
        const char *extension;
        const char *expected;
    } set_cases[] = {
        {"notes", "txt", "notes.txt"},
        {"notes.TXT", "txt", "notes.TXT"},  // equal ignoring case: left alone
        {"notes.doc", "txt", "notes.txt"},
        {"notes.", "txt", "notes.txt"},
        {"a.b\\notes", "txt", "a.b\\notes.txt"},  // a dot in a directory is no extension
    };
    for (const Case &c : set_cases) {
        char buffer[32];
        strcpy(buffer, c.path);
        EXPECT_EQ(fs_set_ext(buffer, sizeof buffer, c.extension), nullptr);
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }

    EXPECT_EQ(fs_ext_differs("a.TXT", "txt"), 0);
    EXPECT_NE(fs_ext_differs("a.doc", "txt"), 0);
    EXPECT_NE(fs_ext_differs("atxt", "txt"), 0);

    char log[32] = "log.txt";
    EXPECT_EQ(fs_insert_before_ext(log, sizeof log, "1"), nullptr);
    EXPECT_STREQ(log, "log1.txt");
    char bare[32] = "dir.d\\log";
    EXPECT_EQ(fs_insert_before_ext(bare, sizeof bare, "-2"), nullptr);
    EXPECT_STREQ(bare, "dir.d\\log-2");
}

// The extension is found by the project's own code; it must agree with the shell's finder,
// which names where an extension starts on this system.
TEST(FsPaths, ExtensionFoundWhereTheShellFindsIt)
{
    const char *paths[] = {"a.txt", "a", "a.", ".txt", "a.b.c", "dir.d\\log", "dir.d\\log.1",
                           "a.b c", "a b.c", "C:\\x\\y.z\\", "\\\\host\\share.s\\f", "a.b/c",
                           "C:a.b", "", "..", "x\\.hidden"};
    for (const char *path : paths) {
        char buffer[64];
        strcpy(buffer, path);
        ASSERT_EQ(fs_insert_before_ext(buffer, sizeof buffer, "#"), nullptr);
        size_t shell = PathFindExtensionA(path) - path;
        EXPECT_EQ(strchr(buffer, '#') - buffer, static_cast<ptrdiff_t>(shell)) << path;
    }
}

TEST(FsPaths, ExtensionEditsThatDoNotFitChangeNothing)
{
    char notes[10] = "notes";  // notes.txt needs 10 bytes
    EXPECT_EQ(fs_set_ext(notes, 10, "txt"), nullptr);
    EXPECT_STREQ(notes, "notes.txt");
    char longer[10] = "note";
    ErrorBlock *e = fs_set_ext(longer, 8, "text");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(longer, "note");

    char log[8] = "log.txt";
    e = fs_insert_before_ext(log, sizeof log, "1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(log, "log.txt");
}

TEST(FsPaths, PartialCopyNamesAreAsLongAsTheFinalName)
{
    const std::string deep = "C:\\" + std::string(240, 'd') + "\\";  // 244 characters
    const struct {
        std::string destination;
        uint32_t attempt;
        std::string expected;  // "" when no name is left for the attempt
    } cases[] = {
        {"C:\\Data\\a.txt", 0, "C:\\Data\\~0000"},
        {"C:\\Data\\a.txt", 35, "C:\\Data\\~000z"},
        {"C:\\Data\\a.txt", 36, "C:\\Data\\~0010"},
        {"ab", 0, "~0"},
        {"ab", 35, "~z"},
        {"ab", 36, ""},
        // One character: the digits and letters alone, never the final name itself.
        {"C:\\x", 0, "C:\\0"},
        {"C:\\x", 32, "C:\\w"},
        {"C:\\x", 33, "C:\\y"},
        {"C:\\x", 34, "C:\\z"},
        {"C:\\x", 35, ""},
        {"C:\\~1", 0, "C:\\~0"},
        {"C:\\~1", 1, "C:\\~2"},
        {"C:\\~Z", 34, "C:\\~y"},
        {"C:\\~Z", 35, ""},
        // A directory part of 244 characters and more fits as the final name does.
        {deep + "name.txt.bak", 0, deep + "~00000000000"},
        {deep + std::string(259 - deep.size(), 'f'), 2, deep + "~" + std::string(259 - deep.size() - 2, '0') + "2"},
        {"C:\\Data\\", 0, ""},
    };
    for (const auto &c : cases) {
        char buffer[MAX_PATH];
        bool named = fs_partial_name(buffer, sizeof buffer, c.destination.c_str(), c.attempt);
        ASSERT_EQ(named, !c.expected.empty()) << c.destination << " " << c.attempt;
        if (named) {
            EXPECT_EQ(buffer, c.expected);
            EXPECT_EQ(strlen(buffer), c.destination.size());
        }
    }
    // A buffer too short for the destination names nothing.
    char small[8];
    EXPECT_FALSE(fs_partial_name(small, sizeof small, "C:\\Data\\a.txt", 0));
}

TEST(FsPaths, NamesWindowsDoesNotAllow)
{
    const struct {
        const char *leaf;
        bool forbidden;
    } names[] = {
        {"keep.txt", false},     {"x:keep.txt", true},  {"a<b", true},     {"a>b", true},
        {"say \"hi\"", true},    {"a|b", true},         {"what?", true},   {"*.txt", true},
        {"tab\there", true},      {"trailing.", true},   {"space ", true},  {".hidden", false},
        {"caf\xE9.txt", false},   {"a b.c", false},      {".", false},      {"..", false},
        {"aux.c", true},         {"CON", true},         {"nul.tar.gz", true}, {"Com7.txt", true},
        {"lpt1", true},          {"com0", false},       {"console", false}, {"auxiliary.c", false},
        {"prn_x", false},        {"COM10", false},
    };
    for (const auto &n : names)
        EXPECT_EQ(fs_name_forbidden(n.leaf), n.forbidden) << n.leaf;
}

TEST_F(FsTest, EnumeratedNamesOutsideTheCodePageAreMarked)
{
    // Made through the wide calls, as another system's share holds them. A name in the code
    // page comes back exactly, and the program's code page is UTF-8: every one does.
    for (const wchar_t *name : {L"\x65E5\x672C.txt", L"caf\xE9.txt", L"ab.txt"}) {
        std::wstring full = std::wstring(dir.begin(), dir.end()) + L"\\" + name;
        HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    std::map<std::string, bool> seen;
    for (const ObjectInfo &info : entries(dir))
        seen[info.name] = info.name_lossy;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"\xE6\x97\xA5\xE6\x9C\xAC.txt", false},
                                                 {"ab.txt", false}, {"caf\xC3\xA9.txt", false}}));
    ObjectInfo info;
    ASSERT_EQ(fs_read_info(path("ab.txt").c_str(), &info), nullptr);
    EXPECT_FALSE(info.name_lossy);
    DeleteFileW((std::wstring(dir.begin(), dir.end()) + L"\\\x65E5\x672C.txt").c_str());
}

TEST_F(FsTest, FileTypeOfName)
{
    static const FileTypeRow commas[] = {
        {0x123, "fff", "Comma typed"},
        {FILETYPE_END, nullptr, nullptr},
    };
    FileTypeTableLink link;
    filetype_table_register(commas, &link);
    struct Case {
        const char *path;
        int type;
    } cases[] = {
        {"C:\\readme.txt", 0xFFF},
        {"README.TXT", 0xFFF},
        {"x.doc", 0xFFD},
        {"x", 0xFFD},
        {"x.dat", -2},
        {"readme,fff", 0x123},
        {"readme,doc", 0xFFD},
        {"a,b\\readme", 0xFFD},    // the comma lies before the leaf
        {"a,fff\\readme", 0xFFD},
        {"x.txt,fff", 0xFFD},       // it has an extension, "txt,fff"
    };
    for (const Case &c : cases)
        EXPECT_EQ(fs_file_type(c.path), c.type) << c.path;
}

TEST(FsTime, ConversionBothWays)
{
    // 1 January 2000 is 36524 days after 1 January 1900.
    FILETIME y2000 = {0x256D4000u, 0x01BF53EBu};  // 125911584000000000
    EXPECT_EQ(fs_time_from_filetime(&y2000), 36524LL * 8640000);

    // 15 July 2003 12:34:56.78, plus a fraction of a centisecond that is dropped.
    const uint64_t ticks = 127027460967800000ULL;
    FILETIME stamp = {static_cast<DWORD>(ticks + 99999), static_cast<DWORD>(ticks >> 32)};
    EXPECT_EQ(fs_time_from_filetime(&stamp), 326726129678LL);
    FILETIME back;
    fs_filetime_from_time(326726129678LL, &back);
    EXPECT_EQ(back.dwLowDateTime, static_cast<DWORD>(ticks));
    EXPECT_EQ(back.dwHighDateTime, static_cast<DWORD>(ticks >> 32));

    FILETIME origin;
    fs_filetime_from_time(0, &origin);
    EXPECT_EQ((static_cast<uint64_t>(origin.dwHighDateTime) << 32) | origin.dwLowDateTime,
              94354848000000000ULL);
}

TEST_F(FsTest, CatalogueRecord)
{
    make_file("stamp.doc", "12345");
    HANDLE file = CreateFileA(path("stamp.doc").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME stamp;
    fs_filetime_from_time(326726129678LL, &stamp);  // 0x4C1265180E
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    CloseHandle(file);

    ObjectInfo info;
    ASSERT_EQ(fs_read_info(path("stamp.doc").c_str(), &info), nullptr);
    EXPECT_EQ(info.type, OBJECT_FILE);
    EXPECT_EQ(info.length, 5u);
    EXPECT_EQ(info.file_type, 0xFFD);
    EXPECT_EQ(info.load, 0xFFFFFD4Cu);
    EXPECT_EQ(info.exec, 0x1265180Eu);
    EXPECT_EQ(fs_info_time(&info), 326726129678LL);
    EXPECT_FALSE(info.attributes & FILE_ATTRIBUTE_DIRECTORY);

    ASSERT_EQ(fs_read_info(dir.c_str(), &info), nullptr);
    EXPECT_EQ(info.type, OBJECT_DIRECTORY);

    // Nothing of that name: type 0, no error, and the other fields untouched.
    memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(fs_read_info(path("missing.txt").c_str(), &info), nullptr);
    EXPECT_EQ(info.type, OBJECT_NOTHING);
    EXPECT_EQ(info.length, 0x5A5A5A5A5A5A5A5Aull);

    EXPECT_EQ(object_type(path("stamp.doc")), OBJECT_FILE);
    EXPECT_EQ(object_type(dir), OBJECT_DIRECTORY);
    EXPECT_EQ(object_type(path("missing")), OBJECT_NOTHING);
    int type = -1;
    EXPECT_EQ(fs_object_type(nullptr, &type), nullptr);
    EXPECT_EQ(type, OBJECT_NOTHING);
    EXPECT_EQ(fs_object_type_raw(nullptr, &type), nullptr);
    EXPECT_EQ(type, OBJECT_NOTHING);
}

TEST_F(FsTest, CreateDeleteRename)
{
    EXPECT_EQ(fs_create_dir(path("sub").c_str()), nullptr);
    EXPECT_EQ(object_type(path("sub")), OBJECT_DIRECTORY);
    EXPECT_EQ(fs_create_dir(path("sub").c_str()), nullptr);  // already there

    make_file("plain", "keep");
    EXPECT_EQ(fs_create_dir(path("plain").c_str()), nullptr);  // a file of that name stays
    EXPECT_EQ(object_type(path("plain")), OBJECT_FILE);
    EXPECT_EQ(file_content("plain"), "keep");

    ErrorBlock *e = fs_create_dir(path("no\\deeper").c_str());  // only the last level is made
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ends_with(e->text, "(Create Directory) (3) (" + path("no\\deeper") + ")")) << e->text;

    e = fs_delete(path("missing.txt").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ends_with(e->text, "(DeleteFile) (2) (" + path("missing.txt") + ")")) << e->text;

    EXPECT_EQ(fs_rename(path("plain").c_str(), path("sub\\moved").c_str()), nullptr);
    EXPECT_EQ(file_content("sub\\moved"), "keep");
    EXPECT_EQ(object_type(path("plain")), OBJECT_NOTHING);

    e = fs_delete(path("sub").c_str());  // not empty
    ASSERT_NE(e, nullptr);
    EXPECT_NE(strstr(e->text, "(Remove Directory)"), nullptr) << e->text;
    EXPECT_EQ(fs_delete(path("sub\\moved").c_str()), nullptr);
    EXPECT_EQ(fs_delete(path("sub").c_str()), nullptr);
    EXPECT_EQ(object_type(path("sub")), OBJECT_NOTHING);
}

TEST_F(FsTest, ACopyOntoAnExistingFileIsRefused)
{
    // Refused before anything is written, with the code the callers take for "exists".
    make_file("from.txt", "new data");
    make_file("to.txt", "old");
    ErrorBlock *e = fs_copy_raw(path("from.txt").c_str(), path("to.txt").c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, static_cast<int32_t>(ERROR_FILE_EXISTS));
    EXPECT_EQ(e->text, fixture::system_text(ERROR_FILE_EXISTS) + "(CopyFile) (80) (" +
                           path("from.txt") + " " + path("to.txt") + ")");
    EXPECT_TRUE(fs_error_exists(e));
    EXPECT_EQ(file_content("to.txt"), "old");
}

TEST_F(FsTest, OpenReadWrite)
{
    // "w" creates a new file and truncates an existing one.
    HANDLE file = nullptr;
    ASSERT_EQ(fs_open(path("out.txt").c_str(), 'w', &file), nullptr);
    EXPECT_EQ(fs_close(file, fs_write(file, "hello world", 11)), nullptr);
    EXPECT_EQ(file_content("out.txt"), "hello world");
    ASSERT_EQ(fs_open(path("out.txt").c_str(), 'w', &file), nullptr);
    EXPECT_EQ(fs_close(file, nullptr), nullptr);
    EXPECT_EQ(file_content("out.txt"), "");

    // "u" keeps what is there; writes land where the file pointer is.
    make_file("data", "abcdef");
    ASSERT_EQ(fs_open(path("data").c_str(), 'u', &file), nullptr);
    uint32_t written = 0;
    ErrorBlock *e = fs_seek(file, 2);
    if (!e)
        e = fs_write_some(file, "XY", 2, &written);
    EXPECT_EQ(fs_close(file, e), nullptr);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(file_content("data"), "abXYef");

    // Reading past the end delivers what is there, then ERD.
    char buffer[16] = {};
    ASSERT_EQ(fs_open(path("data").c_str(), 'r', &file), nullptr);
    e = fs_close(file, fs_read(file, buffer, 10));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_READ);
    EXPECT_STREQ(e->text, "Error reading data.");
    EXPECT_STREQ(buffer, "abXYef");

    // A missing file for reading: the system's error naming the file, and a null handle.
    file = INVALID_HANDLE_VALUE;
    e = fs_open(path("missing").c_str(), 'r', &file);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ends_with(e->text, "(CreateFile) (2) (" + path("missing") + ")")) << e->text;
    EXPECT_EQ(file, nullptr);

    // Writing through a handle opened for reading fails with the call's error, which the
    // close then passes on.
    ASSERT_EQ(fs_open(path("data").c_str(), 'r', &file), nullptr);
    e = fs_close(file, fs_write(file, "z", 1));
    ASSERT_NE(e, nullptr);
    EXPECT_NE(strstr(e->text, "(WriteFile)"), nullptr) << e->text;
}

TEST_F(FsTest, WholeFiles)
{
    make_file("five", "12345");
    char buffer[8] = {};
    EXPECT_EQ(fs_load(path("five").c_str(), buffer), nullptr);
    EXPECT_STREQ(buffer, "12345");

    char *block = nullptr;
    uint32_t length = 99;
    ASSERT_EQ(fs_load_alloc(path("five").c_str(), &block, &length), nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(block, length), "12345");
    mem_free(&block);

    make_file("empty", "");
    ASSERT_EQ(fs_load_alloc(path("empty").c_str(), &block, &length), nullptr);
    ASSERT_NE(block, nullptr);  // a block of one zero byte
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(length, 0u);
    mem_free(&block);

    // A missing name or a directory loads nothing and is no error.
    for (const std::string &name : {path("missing"), dir}) {
        block = buffer;
        length = 99;
        EXPECT_EQ(fs_load_alloc(name.c_str(), &block, &length), nullptr) << name;
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(FsTest, EnumerateDirectory)
{
    make_file("a.txt", "x");
    make_file("b.dat", "yy");
    CreateDirectoryA(path("sub").c_str(), nullptr);

    struct Seen {
        int type;
        int file_type;
        uint64_t length;
    };
    std::vector<std::pair<std::string, Seen>> seen;
    fs_enum_begin();
    for (;;) {
        ObjectInfo info;
        int finished = 0;
        ASSERT_EQ(fs_enum_next(dir.c_str(), &info, "*.*", &finished), nullptr);
        if (finished)
            break;
        seen.push_back({info.name, {info.type, info.file_type, info.length}});
    }
    EXPECT_EQ(fs_enum_save(), nullptr);  // closed at the end of the directory
    std::sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "a.txt");
    EXPECT_EQ(seen[0].second.type, OBJECT_FILE);
    EXPECT_EQ(seen[0].second.file_type, 0xFFF);
    EXPECT_EQ(seen[0].second.length, 1u);
    EXPECT_EQ(seen[1].first, "b.dat");
    EXPECT_EQ(seen[1].second.file_type, -2);
    EXPECT_EQ(seen[1].second.length, 2u);
    EXPECT_EQ(seen[2].first, "sub");
    EXPECT_EQ(seen[2].second.type, OBJECT_DIRECTORY);

    // A pattern narrows the search; an empty directory ends at once.
    ObjectInfo info;
    int finished = 0;
    fs_enum_begin();
    ASSERT_EQ(fs_enum_next(dir.c_str(), &info, "*.dat", &finished), nullptr);
    EXPECT_EQ(finished, 0);
    EXPECT_STREQ(info.name, "b.dat");
    EXPECT_NE(fs_enum_save(), nullptr);
    EXPECT_EQ(fs_enum_end(), nullptr);  // stopping early closes the handle
    EXPECT_EQ(fs_enum_save(), nullptr);

    fs_enum_begin();
    finished = 0;
    EXPECT_EQ(fs_enum_next(path("sub").c_str(), &info, "*.*", &finished), nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(fs_enum_save(), nullptr);
}

TEST_F(FsTest, EnumerateMissingDirectoryNamesThePattern)
{
    ObjectInfo info;
    int finished = 0;
    fs_enum_begin();
    ErrorBlock *e = fs_enum_next(path("missing").c_str(), &info, "*.*", &finished);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(ends_with(e->text, "(FindFirstFile) (3) (" + path("missing\\*.*") + ")")) << e->text;
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(fs_enum_save(), nullptr);
}

// The enumeration the engine and the file-tree walks use: a visit may enumerate in turn, a
// visit can stop the enumeration or end it with its error, and every way out closes it.
struct EachWalk {
    std::string directory;
    std::string prefix;
    std::vector<std::string> *walked;
    bool stop_inner;          // the inner enumerations stop after their first entry
    ErrorBlock *fail_at_top;  // returned by the visit of "top", or null
    bool stop_here;
};

ErrorBlock *visit_entry(void *context, const ObjectInfo *info, bool *stop)
{
    auto *walk = static_cast<EachWalk *>(context);
    walk->walked->push_back(walk->prefix + info->name);
    if (walk->fail_at_top && strcmp(info->name, "top") == 0)
        return walk->fail_at_top;
    *stop = walk->stop_here;
    if (info->type != OBJECT_DIRECTORY)
        return nullptr;
    EachWalk inner = {walk->directory + "\\" + info->name, walk->prefix + info->name + "\\",
                      walk->walked, false, nullptr, walk->stop_inner};
    return fs_enum_each_raw(inner.directory.c_str(), "*.*", visit_entry, &inner);
}

TEST_F(FsTest, EnumerationsNestStopAndEndWithTheVisitsError)
{
    CreateDirectoryA(path("one").c_str(), nullptr);
    CreateDirectoryA(path("two").c_str(), nullptr);
    make_file("one\\x", "");
    make_file("one\\y", "");
    make_file("two\\z", "");
    make_file("top", "");

    std::vector<std::string> walked;
    EachWalk whole = {dir, "", &walked, false, nullptr, false};
    ASSERT_EQ(fs_enum_each(dir.c_str(), "*.*", visit_entry, &whole), nullptr);
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, (std::vector<std::string>{"one", "one\\x", "one\\y", "top", "two", "two\\z"}));
    EXPECT_EQ(fs_enum_save(), nullptr);

    // Stopped inside the inner enumerations: the outer one goes on.
    walked.clear();
    EachWalk stopping = {dir, "", &walked, true, nullptr, false};
    ASSERT_EQ(fs_enum_each_raw(dir.c_str(), "*.*", visit_entry, &stopping), nullptr);
    auto under = [&](const std::string &head) {
        return std::count_if(walked.begin(), walked.end(), [&](const std::string &name) {
            return name.compare(0, head.size(), head) == 0;
        });
    };
    EXPECT_EQ(under("one\\"), 1) << ::testing::PrintToString(walked);
    EXPECT_EQ(under("two\\"), 1) << ::testing::PrintToString(walked);
    EXPECT_EQ(walked.size(), 5u) << ::testing::PrintToString(walked);
    EXPECT_EQ(fs_enum_save(), nullptr);

    walked.clear();
    EachWalk failing = {dir, "", &walked, false, error_from_format(0, "visit failed"), false};
    ErrorBlock *e = fs_enum_each_raw(dir.c_str(), "*.*", visit_entry, &failing);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0);
    EXPECT_STREQ(e->text, "visit failed");
    EXPECT_EQ(walked.back(), "top");
    EXPECT_EQ(fs_enum_save(), nullptr);

    // A directory that is not there: the search's own error, nothing visited.
    walked.clear();
    e = fs_enum_each_raw(path("missing").c_str(), "*.*", visit_entry, &whole);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(std::string(e->text), fixture::system_text(ERROR_PATH_NOT_FOUND) + "(FindFirstFile) (3) (" +
                                        path("missing\\*.*") + ")");
    EXPECT_TRUE(walked.empty());
}

TEST_F(FsTest, PathVariables)
{
    ASSERT_TRUE(SetEnvironmentVariableA("TF_FS_DIR", dir.c_str()));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TwinfoldsFsTest", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE *>("C:\\Reg"), 7);
    HKEY odd;
    ASSERT_EQ(RegCreateKeyExA(key, "a>b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &odd, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(odd, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE *>("C:\\Odd"), 7);
    RegCloseKey(odd);
    RegCloseKey(key);

    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {"<%TF_FS_DIR%>\\x.txt", dir + "\\x.txt"},
        {"<HKEY_CURRENT_USER\\Software\\TwinfoldsFsTest\\Dir>\\x", "C:\\Reg\\x"},
        {"<HKCU\\Software\\TwinfoldsFsTest\\Dir>", "C:\\Reg"},
        // No such value: brackets and text stay as written.
        {"<HKEY_CURRENT_USER\\Software\\TwinfoldsFsTest\\None>\\x", "<HKEY_CURRENT_USER\\Software\\TwinfoldsFsTest\\None>\\x"},
        // The first ">" that gives an expansion ends the variable...
        {"<%TF_FS_DIR%>x>", dir + "x>"},
        // ...and one that gives nothing lets the longer text up to the next ">" be tried.
        {"<HKCU\\Software\\TwinfoldsFsTest\\a>b\\Dir>\\x", "C:\\Odd\\x"},
        {"<nothing>a>b", "<nothing>a>b"},
        {"a<<b", "a<b"},
        {"a<b", "a<b"},
        {"\"C:\\Program Files\\x\"", "C:\\Program Files\\x"},
        {"missing.lnk", "missing.lnk"},  // a shortcut that cannot be resolved keeps its name
    };
    for (const Case &c : cases) {
        char buffer[MAX_PATH];
        ASSERT_EQ(fs_canonicalise(c.name.c_str(), buffer, sizeof buffer), nullptr) << c.name;
        EXPECT_EQ(buffer, c.expected) << c.name;
    }

    // Every named operation goes through them.
    HANDLE file;
    ASSERT_EQ(fs_open("<%TF_FS_DIR%>\\via.txt", 'w', &file), nullptr);
    EXPECT_EQ(fs_close(file, fs_write(file, "v", 1)), nullptr);
    EXPECT_EQ(file_content("via.txt"), "v");

    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TwinfoldsFsTest\\a>b");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TwinfoldsFsTest");
    SetEnvironmentVariableA("TF_FS_DIR", nullptr);
}

TEST_F(FsTest, NamesTooLongAreErrorsNotCut)
{
    // A name that does not fit the working copy: the operation reports it and touches nothing,
    // rather than acting on the first 259 characters, which name another object.
    std::string long_name = path(std::string(300 - dir.size(), 'n'));
    // The error names it with its middle left out.
    const std::string name_start = long_name.substr(0, 90);
    const std::string name_end = long_name.substr(long_name.size() - 100);
    const std::string expected = "The path " + name_start + "..." + name_end +
                                 " is longer than the 259 characters Windows allows";
    char buffer[MAX_PATH];
    ErrorBlock *e = fs_canonicalise(long_name.c_str(), buffer, sizeof buffer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_EQ(std::string(e->text), expected);

    HANDLE file = INVALID_HANDLE_VALUE;
    e = fs_open(long_name.c_str(), 'w', &file);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_EQ(std::string(e->text), expected);
    EXPECT_EQ(file, nullptr);
    int type = -1;
    e = fs_object_type(long_name.c_str(), &type);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_EQ(std::string(e->text), expected);
    EXPECT_EQ(type, OBJECT_NOTHING);
    ObjectInfo info;
    e = fs_read_info(long_name.c_str(), &info);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_EQ(std::string(e->text), expected);
    EXPECT_NE(fs_create_dir(long_name.c_str()), nullptr);
    EXPECT_NE(fs_delete(long_name.c_str()), nullptr);
    EXPECT_TRUE(listing(dir).empty());

    // The raw variants refuse it before any call, with the same error.
    const std::string short_name = path("short");
    const std::function<ErrorBlock *()> raw_calls[] = {
        [&] { return fs_object_type_raw(long_name.c_str(), &type); },
        [&] { return fs_read_info_raw(long_name.c_str(), &info); },
        [&] { return fs_create_dir_raw(long_name.c_str()); },
        [&] { return fs_delete_raw(long_name.c_str()); },
        [&] { return fs_rename_raw(long_name.c_str(), short_name.c_str()); },
        [&] { return fs_rename_raw(short_name.c_str(), long_name.c_str()); },
        [&] { return fs_open_raw(long_name.c_str(), 'w', &file); },
        [&] { fs_enum_begin(); int f; return fs_enum_next_raw(long_name.c_str(), &info, "", &f); },
        [&] { return fs_name_fits(long_name.c_str()); },
    };
    make_file("short", "s");
    for (const auto &call : raw_calls) {
        e = call();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, ERR_MAXSTRING);
        EXPECT_EQ(e->text, expected);
    }
    EXPECT_EQ(listing(dir), std::vector<std::string>{"short"});
    EXPECT_EQ(fs_name_fits(long_name.substr(0, 259).c_str()), nullptr);
    EXPECT_NE(fs_name_fits(long_name.substr(0, 260).c_str()), nullptr);
    // The canonicalising forms name what they were given; braces are not taken for tokens.
    e = fs_canonicalise(long_name.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(e->text, expected);
    e = fs_too_long("C:\\{EME}\\x");
    EXPECT_STREQ(e->text, "The path C:\\{EME}\\x is longer than the 259 characters Windows allows");

    // A path variable whose expansion does not fit.
    std::string value(250, 'v');
    SetEnvironmentVariableA("TF_FS_LONG", value.c_str());
    e = fs_canonicalise("<%TF_FS_LONG%>\\abcdefghijk", buffer, sizeof buffer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(e->text, "The path <%TF_FS_LONG%>\\abcdefghijk is longer than the 259 characters "
                 "Windows allows");
    EXPECT_EQ(fs_canonicalise("<%TF_FS_LONG%>\\abcdefgh", buffer, sizeof buffer), nullptr);
    EXPECT_EQ(strlen(buffer), 259u);
    SetEnvironmentVariableA("TF_FS_LONG", nullptr);

    // A directory that leaves no room for the pattern: no search of a cut pattern.
    std::string deep = path(std::string(257 - dir.size(), 'd'));
    ASSERT_EQ(deep.size(), 258u);
    int finished = 0;
    fs_enum_begin();
    e = fs_enum_next(deep.c_str(), &info, "*.*", &finished);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_EQ(std::string(e->text), "The path " + deep.substr(0, 90) + "..." +
                                         deep.substr(deep.size() - 100) +
                                         " is longer than the 259 characters Windows allows");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(fs_enum_save(), nullptr);

    char small[8];
    e = fs_full_path("C:\\a\\long\\name", small, sizeof small);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    EXPECT_STREQ(small, "");
    char full[1024];
    EXPECT_EQ(fs_full_path("C:\\a\\.\\b\\..\\c", full, sizeof full), nullptr);
    EXPECT_STREQ(full, "C:\\a\\c");
}

// Under Wine a Unix file system holds 255 bytes to a name and a longer one of characters of
// three bytes was made cut to 85 of them with success reported. 100 euro signs of the code
// page are 300 bytes of UTF-8 there: whatever makes the name reports it, and nothing is left
// under the cut name.
namespace {

// count times the character in the process's code page.
std::string repeated_in_code_page(wchar_t character, int count)
{
    char bytes[8];
    int length = WideCharToMultiByte(CP_ACP, 0, &character, 1, bytes, sizeof bytes, nullptr, nullptr);
    std::string text;
    for (int i = 0; i < count; i++)
        text.append(bytes, static_cast<size_t>(length));
    return text;
}

}  // namespace

TEST_F(FsTest, ANameMadeCutShortIsAnErrorAndLeavesNothing)
{
    // The euro sign takes three bytes in UTF-8, as the programs name it; 85 of them are the
    // 255 bytes a Linux name holds.
    const std::string long_name = path(repeated_in_code_page(L'\u20ac', 100));
    // The name is shown shortened in the middle when the message would be too long.
    const std::string expected = " was made cut short: the file system there holds shorter names";
    make_file("source", "s");
    const std::string source = path("source");
    const struct {
        const char *what;
        std::function<ErrorBlock *()> make;
    } makers[] = {
        {"directory", [&] { return fs_create_dir_raw(long_name.c_str()); }},
        {"rename", [&] { return fs_rename_raw(source.c_str(), long_name.c_str()); }},
        {"copy", [&] { return filetree_copy_new(source.c_str(), long_name.c_str(), long_name.c_str()); }},
        {"partial copy", [&] { return filetree_copy(source.c_str(), long_name.c_str()); }},
        {"log", [&] {
             HANDLE file;
             return fs_open_raw(long_name.c_str(), 'u', &file);
         }},
    };
    for (const auto &maker : makers) {
        ErrorBlock *e = maker.make();
        ASSERT_NE(e, nullptr) << maker.what;
        const std::string text = e->text;
        EXPECT_EQ(text.rfind("The name " + path(""), 0), 0u) << maker.what;
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(listing(tree.root()), std::vector<std::string>{"source"}) << maker.what;
        EXPECT_EQ(file_content("source"), "s") << maker.what;
    }
    // A name that fits is made as before, read back or not.
    for (const std::string &fits : {path(repeated_in_code_page(L'\u00e9', 100)),
                                    path(repeated_in_code_page(L'\u20ac', 85))}) {
        EXPECT_EQ(fs_create_dir_raw(fits.c_str()), nullptr);
        EXPECT_EQ(object_type(fits), OBJECT_DIRECTORY);
    }
}

TEST_F(FsTest, RawFormsTakeShortcutFilesLiterally)
{
    // With COM started the canonicalising forms follow a shortcut to its target; the raw
    // forms act on the shortcut file itself and never touch the target.
    shell_ole_allow(0);
    make_file("target.txt", "target");
    ASSERT_TRUE(fixture::make_shortcut(path("x.lnk"), path("target.txt")));
    const std::string link = path("x.lnk");
    const std::string shortcut = file_content("x.lnk");
    ASSERT_NE(shortcut, "target");

    ObjectInfo info;
    ASSERT_EQ(fs_read_info(link.c_str(), &info), nullptr);
    EXPECT_EQ(info.length, 6u);
    ASSERT_EQ(fs_read_info_raw(link.c_str(), &info), nullptr);
    EXPECT_EQ(info.length, shortcut.size());

    HANDLE file = nullptr;
    ASSERT_EQ(fs_open_raw(link.c_str(), 'r', &file), nullptr);
    std::string read(shortcut.size(), 0);
    EXPECT_EQ(fs_close(file, fs_read(file, &read[0], static_cast<uint32_t>(read.size()))), nullptr);
    EXPECT_EQ(read, shortcut);

    ASSERT_EQ(fs_create_dir_raw(path("sub").c_str()), nullptr);
    ASSERT_EQ(fs_rename_raw(link.c_str(), path("sub\\y.lnk").c_str()), nullptr);
    EXPECT_EQ(file_content("sub\\y.lnk"), shortcut);
    ASSERT_EQ(fs_delete_raw(path("sub\\y.lnk").c_str()), nullptr);
    EXPECT_EQ(object_type(path("sub\\y.lnk")), OBJECT_NOTHING);
    EXPECT_EQ(file_content("target.txt"), "target");
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"sub", "target.txt"}));
    shell_ole_stop(0);
}

TEST_F(FsTest, LinksAreRecognised)
{
    make_dir("target");
    make_file("target\\inside.txt", "in");
    make_file("plain.txt", "p");
    if (!fixture::make_symlink(path("target"), path("dir-link"))
        || !fixture::make_symlink(path("plain.txt"), path("file-link")))
        GTEST_SKIP() << "no symbolic links can be made here";
    // Held open without sharing by another handle: still examined, and no link.
    HANDLE busy = CreateFileA(path("plain.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    const struct {
        const char *name;
        bool link;
    } cases[] = {
        {"dir-link", true},   // Wine: directory and reparse point
        {"file-link", true},  // Wine: a plain file by its attributes
        {"target", false},
        {"plain.txt", false},
        {"target\\inside.txt", false},
        {"dir-link\\inside.txt", false},  // reached through a link, but no link itself
    };
    for (const auto &c : cases) {
        ObjectInfo info;
        ASSERT_EQ(fs_read_info_raw(path(c.name).c_str(), &info), nullptr) << c.name;
        ASSERT_NE(info.type, OBJECT_NOTHING) << c.name;
        EXPECT_EQ(fs_is_link(path(c.name).c_str(), info.attributes), c.link) << c.name;
    }
    CloseHandle(busy);
    EXPECT_TRUE(fs_is_link("C:\\anything", FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_FALSE(fs_is_link(path("missing").c_str(), 0));
}

TEST_F(FsTest, UnixObjectsAreListedWithWholeSizesTimesAndTheirKind)
{
    // Made on the Unix side, as a Linux directory holds them: a sparse file past 4 GiB dated
    // past mid-2248, where a centisecond stamp's 40 bits wrap, a FIFO and a socket. The
    // enumeration and the object's own record give the whole size and file time; the FIFO
    // and the socket, which the catalogue lists as empty files, are marked, and an empty file
    // beside them is not.
    const std::string unix_dir = fixture::unix_path(dir);
    if (unix_dir.empty())
        GTEST_SKIP() << "not under Wine: no Unix objects";
    make_file("empty", "");
    ASSERT_TRUE(fixture::run_unix(
        {"/bin/sh", "-c",
         "cd '" + unix_dir + "' && truncate -s 4294967301 big && touch -d '2300-01-01 00:00 UTC' big"
         " && mkfifo pipe && python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])'"
         " sock && touch done"}));
    ASSERT_TRUE(fixture::wait_for([&] { return fixture::exists(path("done")); }));
    const uint64_t BIG = (uint64_t{1} << 32) + 5;
    const int64_t Y2300 = 220582656000000000LL;  // 2300-01-01 00:00 UTC as a file time
    struct Seen {
        uint64_t length;
        bool special;
        bool operator==(const Seen &o) const { return length == o.length && special == o.special; }
    };
    std::map<std::string, Seen> seen;
    int64_t big_time = 0;
    for (const ObjectInfo &info : entries(dir)) {
        seen[info.name] = {info.length, info.special};
        if (strcmp(info.name, "big") == 0)
            big_time = info.written;
    }
    EXPECT_TRUE(seen == (std::map<std::string, Seen>{{"big", {BIG, false}}, {"done", {0, false}},
                                                     {"empty", {0, false}}, {"pipe", {0, true}},
                                                     {"sock", {0, true}}}));
    EXPECT_EQ(big_time, Y2300);
    ObjectInfo info;
    ASSERT_EQ(fs_read_info(path("big").c_str(), &info), nullptr);
    EXPECT_EQ(info.length, BIG);
    EXPECT_EQ(info.written, Y2300);
    EXPECT_EQ(fs_time_from_file_time(info.written), 12622780800LL * 100);  // 2300 in centiseconds since 1900
}

// Every name of a directory gives the same final path, and a name below it, even of levels
// not made yet, gives a path below that one.
TEST_F(FsTest, FinalPathNamesTheDirectoryItselfWhateverItIsCalled)
{
    make_dir("Long Directory Name");
    make_dir("Long Directory Name\\sub");
    ASSERT_TRUE(fixture::make_symlink(path("Long Directory Name"), path("alias")));
    char own[FS_PATH_SIZE];
    ASSERT_EQ(fs_final_path(path("Long Directory Name").c_str(), own, sizeof own), nullptr);
    const std::string final = own;
    EXPECT_NE(final.rfind("\\\\?\\", 0), 0u) << final;
    EXPECT_TRUE(ends_with(final, "\\Long Directory Name")) << final;
    char short_name[MAX_PATH] = "";
    GetShortPathNameA(path("Long Directory Name").c_str(), short_name, sizeof short_name);
    EXPECT_NE(std::string(short_name), path("Long Directory Name"));
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"\\\\?\\" + path("Long Directory Name"), final},
        {short_name, final},
        {path("alias"), final},
        {path("Long Directory Name\\"), final},
        {path("alias\\sub"), final + "\\sub"},
        {path("alias\\new\\deeper"), final + "\\new\\deeper"},
        {path("LONG DIRECTORY NAME\\New"), final + "\\New"},
    };
    for (const auto &c : cases) {
        char resolved[FS_PATH_SIZE];
        ASSERT_EQ(fs_final_path(c.name.c_str(), resolved, sizeof resolved), nullptr) << c.name;
        EXPECT_EQ(std::string(resolved), c.expected) << c.name;
    }
    // Nothing of a drive that is not there can be opened: the name stands for itself.
    char missing_drive[] = "?:\\x\\y";
    for (char letter = 'Y'; letter >= 'H' && missing_drive[0] == '?'; letter--) {
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
            missing_drive[0] = letter;
    }
    char resolved[FS_PATH_SIZE];
    ASSERT_EQ(fs_final_path(missing_drive, resolved, sizeof resolved), nullptr);
    EXPECT_STREQ(resolved, missing_drive);
    // Too long a name, or too small a buffer, is an error rather than a cut path.
    std::string long_name = path(std::string(FS_PATH_SIZE, 'x'));
    ErrorBlock *e = fs_final_path(long_name.c_str(), resolved, sizeof resolved);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
    char small[8];
    e = fs_final_path(path("alias\\sub").c_str(), small, sizeof small);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, ERR_MAXSTRING);
}
