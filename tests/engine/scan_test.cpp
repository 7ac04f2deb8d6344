// Directory scanning on real directories: a fixture tree under the temporary directory is
// scanned into the tree store and into counterpart lists, and the records, their order,
// the list's growth and the errors are checked.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/names.h"
#include "engine/run.h"
#include "engine/scan.h"
#include "engine/tree.h"
#include "fixture.h"
#include "toolkit/base/memory.h"
#include "toolkit/base/strings.h"

namespace {

// The run the engine's operations are given, set up afresh by each test.
Run test_run;

// The fixture files' time, 2020-01-01 00:00:12.34 UTC.
using fixture::FIXTURE_FILETIME;

// A unique directory under the temporary directory, removed with its contents at the end.
class FixtureDir {
public:
    FixtureDir() : root_(fixture::unique_path("tf_scan_")) { CreateDirectoryA(root_.c_str(), nullptr); }
    ~FixtureDir() { fixture::remove_tree(root_); }

    const char *root() const { return root_.c_str(); }
    std::string path(const std::string &relative) const { return root_ + "\\" + relative; }

    void dir(const std::string &relative) const
    {
        ASSERT_TRUE(CreateDirectoryA(path(relative).c_str(), nullptr)) << relative;
    }
    void file(const std::string &relative, DWORD length = 0) const
    {
        fixture::create_file(path(relative), std::string(length, 'x'), FIXTURE_FILETIME);
    }

private:
    std::string root_;
};

std::vector<std::string> names_of(const TreeEntry *records, int32_t count)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; i++)
        names.push_back(names_text(&test_run.trees.names, records[i].name));
    return names;
}

// The names of the direct children of dir, in tree order.
std::vector<std::string> children(int32_t root, int32_t dir)
{
    std::vector<std::string> names;
    int32_t index = dir + 1;
    for (int32_t n = tree_child_count(&test_run.trees, root, dir); n > 0; n--) {
        names.push_back(names_text(&test_run.trees.names, tree_entry(&test_run.trees, root, index)->name));
        int32_t below = tree_entry(&test_run.trees, root, index)->child_count >= 0 ? tree_descendants(&test_run.trees, root, index) : 0;
        index += 1 + below;
    }
    return names;
}

int32_t find_child(int32_t root, const char *name)
{
    for (int32_t i = 0; i < tree_root(&test_run.trees, root)->total; i++)
        if (strings_compare_ci(names_text(&test_run.trees.names, tree_entry(&test_run.trees, root, i)->name), name) == 0)
            return i;
    return -1;
}

// The system's ordinal comparison ignoring case of two names in the code page: below, equal
// or above 0 as the first sorts before, with or after the second.
int system_order(const std::string &a, const std::string &b)
{
    typedef int(WINAPI * Compare)(const WCHAR *, int, const WCHAR *, int, BOOL);
    static const auto compare = reinterpret_cast<Compare>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CompareStringOrdinal")));
    WCHAR wide_a[FS_LEAF_SIZE], wide_b[FS_LEAF_SIZE];
    MultiByteToWideChar(CP_ACP, 0, a.c_str(), -1, wide_a, FS_LEAF_SIZE);
    MultiByteToWideChar(CP_ACP, 0, b.c_str(), -1, wide_b, FS_LEAF_SIZE);
    return compare(wide_a, -1, wide_b, -1, TRUE) - CSTR_EQUAL;
}

// In the order the system compares names ignoring case.
bool sorted_ci(const std::vector<std::string> &names)
{
    for (size_t i = 1; i < names.size(); i++)
        if (system_order(names[i - 1], names[i]) > 0)
            return false;
    return true;
}

// The call name part that the filing layer's failed search leaves at the end of the text.
std::string find_error_part(const ErrorBlock *e, const std::string &pattern)
{
    return "(FindFirstFile) (" + std::to_string(e->number) + ") (" + pattern + ")";
}

bool ends_with(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void set_primary(const char *path)
{
    strings_copy(test_run.primary_root, path, sizeof test_run.primary_root);
}

class Scan : public ::testing::Test {
protected:
    void SetUp() override
    {
        run_init(&test_run, filing_system(), 0, 0);
        ASSERT_EQ(tree_init(&test_run.trees), nullptr);
        baseline_names = names_live_count(&test_run.trees.names);
    }
    void TearDown() override
    {
        if (root >= 0)
            tree_root_free(&test_run.trees, root);
        EXPECT_EQ(names_live_count(&test_run.trees.names), baseline_names) << "names leaked";
        test_run.primary_root[0] = 0;
        run_free(&test_run);
    }

    FixtureDir fixture;
    int32_t root = -1;
    int32_t baseline_names = 0;
};

}  // namespace

TEST_F(Scan, RootTopLevelIsSortedWithCatalogueData)
{
    // "_" lies above the letters in upper case but below them in lower case.
    fixture.file("beta.txt", 5);
    fixture.file("Alpha");
    fixture.file("_under");
    fixture.file("10");
    fixture.file("9", 1);
    fixture.dir("gamma");
    fixture.dir("Delta.dat");
    fixture.file("gamma\\inner");
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    const TreeRoot *r = tree_root(&test_run.trees, root);
    EXPECT_STREQ(r->root_path, fixture.root());
    ASSERT_EQ(r->total, 7);
    EXPECT_EQ(r->top_count, 7);
    EXPECT_EQ(names_of(r->entries, r->total),
              (std::vector<std::string>{"10", "9", "Alpha", "beta.txt", "Delta.dat", "gamma", "_under"}));

    const TreeEntry *beta = tree_entry(&test_run.trees, root, 3);
    EXPECT_EQ(beta->flags, 0u);
    EXPECT_EQ(beta->length, 5);
    EXPECT_EQ(beta->child_count, CHILDREN_FILE);
    EXPECT_EQ(beta->written, static_cast<int64_t>(FIXTURE_FILETIME));
    EXPECT_FALSE(beta->attributes & FILE_ATTRIBUTE_DIRECTORY);

    const TreeEntry *gamma = tree_entry(&test_run.trees, root, 5);
    EXPECT_EQ(gamma->child_count, CHILDREN_UNSCANNED);
    EXPECT_TRUE(gamma->attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(tree_entry(&test_run.trees, root, 1)->length, 1);
}

TEST_F(Scan, NamesThatCannotBeUsedExactlyAreMarked)
{
    // Names that only another system's file system holds: two names that differ only in
    // case and names with characters Windows forbids, made on the Unix side, and a name
    // outside the code page, made through the wide calls; and a FIFO, which is neither file
    // nor directory. Each is marked with its reason, in the tree and in a counterpart list;
    // the names beside them are not.
    fixture.file("plain.txt");
    fixture.file("Report.txt");
    const std::string narrow_root = fixture.path("");
    const std::wstring wide_root(narrow_root.begin(), narrow_root.end());
    HANDLE file = CreateFileW((wide_root + L"\x65E5\x672C.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::string unix_root = fixture::unix_path(fixture.root());
    if (unix_root.empty())
        GTEST_SKIP() << "not under Wine: no names only another system can make";
    ASSERT_TRUE(fixture::run_unix({"/bin/sh", "-c",
                                   "cd '" + unix_root + "' && mkfifo pipe && touch report.txt x:keep.txt keep.txt"}));
    ASSERT_TRUE(fixture::wait_for([&] { return fixture::exists(fixture.path("keep.txt")); }));

    const std::map<std::string, uint32_t> expected = {
        {"??.txt", ENTRY_LOSSY_NAME},  {"keep.txt", 0},
        {"pipe", ENTRY_SPECIAL},       {"plain.txt", 0},              {"Report.txt", ENTRY_CASE_TWIN},
        {"report.txt", ENTRY_CASE_TWIN}, {"x:keep.txt", ENTRY_FORBIDDEN_NAME},
    };
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    std::map<std::string, uint32_t> marks;
    for (int32_t i = 0; i < tree_root(&test_run.trees, root)->total; i++)
        marks[names_text(&test_run.trees.names, tree_entry(&test_run.trees, root, i)->name)] = tree_entry(&test_run.trees, root, i)->flags;
    EXPECT_EQ(marks, expected);

    set_primary(fixture.root());
    TreeEntry *list = nullptr;
    int32_t count = 0;
    ASSERT_EQ(scan_counterpart(&test_run, root, -1, &list, &count), nullptr);
    marks.clear();
    for (int32_t i = 0; i < count; i++)
        marks[names_text(&test_run.trees.names, list[i].name)] = list[i].flags;
    scan_list_free(&test_run, &list, &count);
    EXPECT_EQ(marks, expected);
    // The Windows calls cannot name them all to take them away.
    tree_root_free(&test_run.trees, root);
    root = -1;
    fixture::run_unix({"/bin/rm", "-rf", unix_root});
    fixture::wait_for([&] { return !fixture::exists(fixture.root()); });
}

TEST_F(Scan, NamesBeyondAsciiSortAsTheyCompareIgnoringCase)
{
    // Bytes above 127 with upper-case forms of their own: the accented letters move up to
    // their capitals, and "\xFF" to U+0178, above every other letter here, as the system
    // orders their UTF-16 forms.
    const std::vector<std::string> made = {"\xFC" "ber", "Zeta", "\xE9" "clair", "apple", "\xC9" "tude",
                                           "\xDC" "bel", "\xE0" "la", "\xFF" "es"};
    for (const std::string &name : made)
        fixture.file(name);
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    const TreeRoot *r = tree_root(&test_run.trees, root);
    std::vector<std::string> names = names_of(r->entries, r->total);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(made.begin(), made.end()));
    EXPECT_TRUE(sorted_ci(names));
}

TEST_F(Scan, DirectoryChildrenFollowTheirDirectory)
{
    fixture.dir("a");
    fixture.dir("m");
    fixture.dir("m\\empty");
    fixture.file("m\\Zed");
    fixture.file("m\\b", 3);
    fixture.file("z");
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    int32_t m = find_child(root, "m");
    ASSERT_EQ(m, 1);
    ASSERT_EQ(scan_directory(&test_run, root, m), nullptr);
    EXPECT_EQ(tree_child_count(&test_run.trees, root, m), 3);
    EXPECT_EQ(tree_root(&test_run.trees, root)->total, 6);
    EXPECT_EQ(tree_root(&test_run.trees, root)->top_count, 3);
    EXPECT_EQ(children(root, m), (std::vector<std::string>{"b", "empty", "Zed"}));
    EXPECT_EQ(children(root, -1), (std::vector<std::string>{"a", "m", "z"}));
    EXPECT_EQ(tree_entry(&test_run.trees, root, m + 1)->length, 3);

    // An empty directory scans to a scanned directory with no children.
    int32_t empty = find_child(root, "empty");
    ASSERT_EQ(scan_directory(&test_run, root, empty), nullptr);
    EXPECT_EQ(tree_child_count(&test_run.trees, root, empty), 0);
    EXPECT_EQ(tree_root(&test_run.trees, root)->total, 6);

    char path[1024] = "";
    ASSERT_EQ(tree_rel_path(&test_run.trees, path, sizeof path, root, find_child(root, "zed")), nullptr);
    EXPECT_STREQ(path, "m\\Zed");
}

TEST_F(Scan, MissingDirectoryGivesTheFindError)
{
    std::string missing = fixture.path("missing");
    ErrorBlock *e = scan_root(&test_run, missing.c_str(), &root);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->number, 0);
    EXPECT_TRUE(ends_with(e->text, find_error_part(e, missing + "\\*.*"))) << e->text;
    // The root comes back for the caller to free, with nothing in it.
    ASSERT_GE(root, 0);
    EXPECT_EQ(tree_root(&test_run.trees, root)->total, 0);
}

TEST_F(Scan, FailedDirectoryScanLeavesItUnscanned)
{
    fixture.dir("gone");
    fixture.file("last");
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    ASSERT_TRUE(RemoveDirectoryA(fixture.path("gone").c_str()));
    int32_t gone = find_child(root, "gone");
    ErrorBlock *e = scan_directory(&test_run, root, gone);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ends_with(e->text, find_error_part(e, fixture.path("gone") + "\\*.*"))) << e->text;
    EXPECT_EQ(tree_child_count(&test_run.trees, root, gone), CHILDREN_UNSCANNED);
    EXPECT_EQ(tree_root(&test_run.trees, root)->total, 2);
    EXPECT_EQ(children(root, -1), (std::vector<std::string>{"gone", "last"}));
}

TEST_F(Scan, CounterpartListsThePrimaryDirectoryAtTheSamePath)
{
    FixtureDir primary;
    fixture.dir("sub");
    primary.dir("sub");
    primary.dir("sub\\Q");
    primary.file("sub\\p", 7);
    primary.file("sub\\R");
    primary.file("top");
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    set_primary(primary.root());

    TreeEntry *list = nullptr;
    int32_t count = 0;
    int32_t sub = find_child(root, "sub");
    ASSERT_EQ(scan_counterpart(&test_run, root, sub, &list, &count), nullptr);
    EXPECT_EQ(names_of(list, count), (std::vector<std::string>{"p", "Q", "R"}));
    EXPECT_EQ(list[0].length, 7);
    EXPECT_EQ(list[0].child_count, CHILDREN_FILE);
    EXPECT_EQ(list[1].child_count, CHILDREN_UNSCANNED);
    // The secondary tree is untouched and keeps its own root path.
    EXPECT_STREQ(tree_root(&test_run.trees, root)->root_path, fixture.root());
    EXPECT_EQ(tree_child_count(&test_run.trees, root, sub), CHILDREN_UNSCANNED);
    EXPECT_EQ(tree_root(&test_run.trees, root)->total, 1);
    scan_list_free(&test_run, &list, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);

    // The top level, and an empty primary counterpart.
    ASSERT_EQ(scan_counterpart(&test_run, root, -1, &list, &count), nullptr);
    EXPECT_EQ(names_of(list, count), (std::vector<std::string>{"sub", "top"}));
    scan_list_free(&test_run, &list, &count);
    primary.dir("blank");
    fixture.dir("blank");
    tree_root_free(&test_run.trees, root);
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    ASSERT_EQ(scan_counterpart(&test_run, root, find_child(root, "blank"), &list, &count), nullptr);
    EXPECT_EQ(count, 0);
    scan_list_free(&test_run, &list, &count);
}

TEST_F(Scan, MissingCounterpartGivesTheFindErrorAndRestoresTheRootPath)
{
    FixtureDir primary;
    fixture.dir("only");
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    set_primary(primary.root());
    TreeEntry *list = nullptr;
    int32_t count = 0;
    ErrorBlock *e = scan_counterpart(&test_run, root, 0, &list, &count);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ends_with(e->text, find_error_part(e, primary.path("only") + "\\*.*"))) << e->text;
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(tree_root(&test_run.trees, root)->root_path, fixture.root());
    scan_list_free(&test_run, &list, &count);
}

TEST_F(Scan, TenThousandEntriesSortInNameOrder)
{
    // Names in a scrambled order with mixed case and lengths.
    const int n = 10000;
    std::set<std::string> created;
    for (int i = 0; i < n; i++) {
        int k = (i * 7919) % n;
        char name[32];
        snprintf(name, sizeof name, k % 2 ? "F%d_%s" : "f%d_%s", k, k % 3 ? "x" : "Long_Name");
        created.insert(name);
    }
    ASSERT_TRUE(fixture::make_empty_files_unix(fixture.root(),
                                               std::vector<std::string>(created.begin(), created.end())));
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    const TreeRoot *r = tree_root(&test_run.trees, root);
    ASSERT_EQ(r->total, n);
    std::vector<std::string> names = names_of(r->entries, r->total);
    EXPECT_TRUE(sorted_ci(names));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), created);
    // Names are stored in tree order, so freeing the records last first frees the newest
    // name first.
    for (int32_t i = 1; i < r->total; i++)
        ASSERT_LT(r->entries[i - 1].name, r->entries[i].name) << i;

    FixtureDir primary;
    for (int i = 0; i < 40; i++)
        primary.file("p" + std::to_string(39 - i));
    set_primary(primary.root());
    TreeEntry *list = nullptr;
    int32_t count = 0;
    ASSERT_EQ(scan_counterpart(&test_run, root, -1, &list, &count), nullptr);
    ASSERT_EQ(count, 40);
    EXPECT_TRUE(sorted_ci(names_of(list, count)));
    scan_list_free(&test_run, &list, &count);
}

// Every entry is listed, in order, whatever number of them makes the list grow.
TEST_F(Scan, CounterpartListHoldsEveryEntryAsItGrows)
{
    FixtureDir primary;
    ASSERT_EQ(scan_root(&test_run, fixture.root(), &root), nullptr);
    set_primary(primary.root());
    std::vector<std::string> made;
    for (int files : {1, 15, 16, 17, 31, 32, 33, 200}) {
        while (static_cast<int>(made.size()) < files) {
            made.push_back("n" + std::to_string(made.size()));
            primary.file(made.back());
        }
        std::vector<std::string> expected = made;
        std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
            return system_order(a, b) < 0;
        });
        TreeEntry *list = nullptr;
        int32_t count = 0;
        ASSERT_EQ(scan_counterpart(&test_run, root, -1, &list, &count), nullptr);
        EXPECT_EQ(names_of(list, count), expected) << files << " files";
        scan_list_free(&test_run, &list, &count);
    }
}

TEST_F(Scan, PrimaryNotEmpty)
{
    static const ErrorTableRow app_rows[] = {{ERR_PRIMARY_EMPTY, "{EEMPTY}"}, {0, nullptr}};
    static ErrorTableLink link;
    if (!link.table)
        error_table_register(app_rows, &link);

    set_primary(fixture.root());
    ErrorBlock *e = scan_primary_not_empty(&test_run);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 0x107);
    EXPECT_STREQ(e->text, "Primary directory is empty");

    fixture.dir("sub");   // an empty subdirectory is an entry
    EXPECT_EQ(scan_primary_not_empty(&test_run), nullptr);

    std::string missing = fixture.path("missing");
    set_primary(missing.c_str());
    e = scan_primary_not_empty(&test_run);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->number, 0x107);
    EXPECT_TRUE(ends_with(e->text, find_error_part(e, missing + "\\*.*"))) << e->text;
}

TEST_F(Scan, DriveRootScansLikeAnyDirectory)
{
    // A drive's root has no "." or ".." entries; its path already ends in a separator.
    ASSERT_EQ(scan_root(&test_run, "C:\\", &root), nullptr);
    const TreeRoot *r = tree_root(&test_run.trees, root);
    ASSERT_GT(r->total, 0);
    std::vector<std::string> names = names_of(r->entries, r->total);
    EXPECT_TRUE(sorted_ci(names));
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
    int32_t windows = find_child(root, "windows");
    ASSERT_GE(windows, 0);
    ASSERT_EQ(scan_directory(&test_run, root, windows), nullptr);
    EXPECT_GT(tree_child_count(&test_run.trees, root, windows), 0);
}
