// The comparison on real trees: fixture trees for the primary, the secondary and the scrap
// directory are built under the temporary directory, one pair is walked with the real scanner
// and actions, and the trees, the scrap directory, the log and the compare report are checked
// as wholes afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/compare.h"
#include "engine/names.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/scan.h"
#include "engine/tree.h"
#include "fixture.h"
#include "toolkit/base/strings.h"
#include "toolkit/base/timefmt.h"
#include "toolkit/services/clock.h"
#include "toolkit/services/fs.h"
#include "toolkit/services/stream.h"

namespace {

// The run the engine's operations are given, set up afresh by each test.
Run test_run;

// 2020-01-01 00:00:12.34 UTC in centiseconds since 1900, and two days later.
const int64_t T = 0x582B3D52D2LL;
const int64_t T2 = T + 2 * 24 * 60 * 60 * 100;

// Symbolic links. Wine keeps one as a Unix symlink and shows it with the reparse bit beside
// the directory bit when it leads to a directory (a link to a file looks like that file).
// Wine 8's CreateSymbolicLink succeeds without making anything, and a link to a directory
// can be neither removed nor deleted: there the Unix tools make and take away the links.
typedef BOOLEAN(WINAPI *CreateLink)(const char *, const char *, DWORD);

using fixture::lines_of;
using fixture::remove_tree;

// A symbolic link at link to the directory target; false when none can be made here.
bool make_link(const std::string &link, const std::string &target)
{
    // The program targets systems older than the call, so it is looked up.
    CreateLink create = reinterpret_cast<CreateLink>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
    const DWORD DIRECTORY_UNPRIVILEGED = 1 | 2;  // SYMBOLIC_LINK_FLAG_DIRECTORY, _ALLOW_UNPRIVILEGED_CREATE
    if (create && create(link.c_str(), target.c_str(), DIRECTORY_UNPRIVILEGED) && fixture::is_link_at(link))
        return true;
    return fixture::make_symlink(target, link) && fixture::is_link_at(link);
}

// One object of a fixture tree: a directory when its path ends in "\", else a file with the
// content and time given.
struct Node {
    std::string path;
    std::string content;
    int64_t time;
};

// A unique directory under the temporary directory, removed with its contents at the end.
class FixtureDir {
public:
    explicit FixtureDir(const char *role) : root_(fixture::unique_path(std::string("tf_cmp_") + role + "_"))
    {
        CreateDirectoryA(root_.c_str(), nullptr);
    }
    ~FixtureDir() { remove_tree(root_); }

    const std::string &root() const { return root_; }
    std::string path(const std::string &relative) const { return root_ + "\\" + relative; }

    void build(const std::vector<Node> &nodes) const
    {
        for (const Node &n : nodes) {
            if (n.path.back() == '\\')
                ASSERT_TRUE(CreateDirectoryA(path(n.path.substr(0, n.path.size() - 1)).c_str(), nullptr)) << n.path;
            else
                file(n.path, n.content, n.time);
        }
    }
    void file(const std::string &relative, const std::string &content, int64_t time = T) const
    {
        FILETIME ft;
        fs_filetime_from_time(time, &ft);
        fixture::write_file(path(relative), content, (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    }

    // Every object below the root, sorted: "dir\" for a directory, "file=content" for a file,
    // "link@" for a link, which is not followed.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> out;
        fixture::walk_tree(root_, [&](const std::string &rel, DWORD attributes) {
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                out.push_back(rel + "@");
            else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                out.push_back(rel + "\\");
            else
                out.push_back(rel + "=" + read_file(path(rel)));
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        });
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string read_file(const std::string &path) { return fixture::read_file(path, "<unreadable>"); }

private:
    std::string root_;
};

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class CompareWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        run_init(&test_run, filing_system(), 0, 0);
        ASSERT_EQ(tree_init(&test_run.trees), nullptr);
        ASSERT_EQ(rules_init(), nullptr);
        // The toolkit's default formats, as task start-up stores them, in UTC.
        time_set_formats(nullptr, nullptr);
        time_set_zone(0);
        baseline_names = names_live_count(&test_run.trees.names);
    }
    void TearDown() override
    {
        EXPECT_EQ(names_live_count(&test_run.trees.names), baseline_names) << "names leaked";
        rules_clear();
        time_set_zone(TIME_ZONE_SYSTEM);
        progress_set_handler(nullptr);
        run_free(&test_run);
    }

    // {P}, {S} and {X} in expected lines stand for the primary, secondary and scrap roots.
    std::vector<std::string> expand(const std::vector<std::string> &lines) const
    {
        std::vector<std::string> out;
        for (std::string line : lines) {
            line = replace_all(line, "{P}", primary.root());
            line = replace_all(line, "{S}", secondary.root());
            out.push_back(replace_all(line, "{X}", scrap.root()));
        }
        return out;
    }

    // One pair, walked as the run driver walks it: the log open for a Synchronise run, the
    // report for a Compare run. Returns the walk's error number and text ("" for none).
    std::string run(RunOptions options, int32_t resolution = 0, bool with_scrap = true)
    {
        strings_copy(test_run.primary_root, primary.root().c_str(), RUN_PATH_SIZE);
        strings_copy(test_run.secondary_root, secondary.root().c_str(), RUN_PATH_SIZE);
        strings_copy(test_run.scrap_root, with_scrap ? scrap.root().c_str() : "", RUN_PATH_SIZE);
        test_run.newer = options & RUN_NEWER;
        test_run.extra = options & RUN_EXTRA;
        test_run.overwrite = options & RUN_OVERWRITE;
        test_run.compare = options & RUN_COMPARE;
        test_run.time_resolution = resolution;
        std::string output = files.path(test_run.compare ? "report.txt" : "log.txt");
        strings_copy(test_run.log_path, files.path("log.txt").c_str(), RUN_PATH_SIZE);
        FilingStream *stream = nullptr;
        EXPECT_EQ(test_run.filing->stream_open(output.c_str(), 'w', &stream), nullptr);
        (test_run.compare ? test_run.report : test_run.log) = stream;

        std::string result;
        ErrorBlock *e = scan_root(&test_run, test_run.secondary_root, &root);
        if (!e)
            e = compare_walk_tree(&test_run, root);
        if (e)
            result = std::to_string(e->number) + " " + e->text;
        tree_root_free(&test_run.trees, root);
        root = -1;
        test_run.log = test_run.report = nullptr;
        EXPECT_EQ(test_run.filing->stream_close(stream, nullptr), nullptr);
        text = lines_of(FixtureDir::read_file(output));
        return result;
    }

    FixtureDir outside{"o"};  // what links lead to; first made, last removed
    FixtureDir primary{"p"};
    FixtureDir secondary{"s"};
    FixtureDir scrap{"x"};
    FixtureDir files{"f"};
    int32_t root = -1;
    int32_t baseline_names = 0;
    std::vector<std::string> text;  // the log or report lines of the last run
};

}  // namespace

TEST_F(CompareWalk, SynchroniseMakesTheSecondaryMatchAndScrapsWhatItReplaces)
{
    primary.build({{"a.txt", "new", T2},       {"b.txt", "same", T},  {"dir1\\", "", 0},
                   {"dir1\\x", "x", T},        {"dir1\\sub\\", "", 0}, {"dir1\\sub\\y", "y", T},
                   {"dir1\\sub\\empty\\", "", 0}, {"onlyP\\", "", 0},   {"onlyP\\z", "z", T}});
    secondary.build({{"a.txt", "old", T},      {"b.txt", "same", T},  {"dir1\\", "", 0},
                     {"dir1\\x", "x", T},      {"dir1\\extraS", "e", T}, {"onlyS.txt", "s", T},
                     {"onlySdir\\", "", 0},    {"onlySdir\\q", "q", T}});
    std::vector<std::string> primary_before = primary.listing();
    EXPECT_EQ(run(0), "");
    EXPECT_EQ(secondary.listing(), primary_before);
    EXPECT_EQ(primary.listing(), primary_before);
    EXPECT_EQ(scrap.listing(), sorted({"a.txt=old", "dir1\\", "dir1\\extraS=e", "onlyS.txt=s", "onlySdir\\",
                                       "onlySdir\\q=q"}));
    // Removals in name order first, then the copies of the second pass; each directory's
    // lines before those of its subdirectories. A directory copied whole is never entered.
    EXPECT_EQ(text, expand({"move:{S}\\onlyS.txt to {X}\\onlyS.txt",
                            "move:{S}\\onlySdir to {X}\\onlySdir",
                            "move:{S}\\a.txt to {X}\\a.txt",
                            "copy:{P}\\a.txt to {S}\\a.txt",
                            "copy:{P}\\onlyP to {S}\\onlyP",
                            "move:{S}\\dir1\\extraS to {X}\\dir1\\extraS",
                            "copy:{P}\\dir1\\sub to {S}\\dir1\\sub"}));
}

TEST_F(CompareWalk, OptionsDecideWhichSideChanges)
{
    // close.txt differs by less than the resolution with equal lengths; len.txt has the same
    // time and another length.
    const std::vector<Node> primary_nodes = {{"close.txt", "AAAA", T},    {"len.txt", "long", T},
                                             {"newer.txt", "P", T},       {"older.txt", "P", T2}};
    const std::vector<Node> secondary_nodes = {{"close.txt", "BBBB", T + 150}, {"extra.txt", "e", T},
                                               {"extradir\\", "", 0},          {"extradir\\in", "i", T},
                                               {"len.txt", "ln", T},           {"newer.txt", "S", T2},
                                               {"older.txt", "S", T}};
    const std::vector<std::string> synced = {"close.txt=BBBB", "len.txt=long", "older.txt=P"};
    struct Case {
        RunOptions options;
        std::vector<std::string> primary_after;    // besides close, len and older, unchanged
        std::vector<std::string> secondary_after;  // besides the synced three
        std::vector<std::string> log;
    } cases[] = {
        {0, {"newer.txt=P"}, {"newer.txt=S"},
         {"remove:{S}\\extra.txt", "remove:{S}\\extradir", "copy:{P}\\len.txt to {S}\\len.txt",
          "copy:{P}\\older.txt to {S}\\older.txt"}},
        {RUN_NEWER, {"newer.txt=S"}, {"newer.txt=S"},
         {"remove:{S}\\extra.txt", "remove:{S}\\extradir", "copy:{S}\\newer.txt to {P}\\newer.txt",
          "copy:{P}\\len.txt to {S}\\len.txt", "copy:{P}\\older.txt to {S}\\older.txt"}},
        {RUN_OVERWRITE, {"newer.txt=P"}, {"newer.txt=P"},
         {"remove:{S}\\extra.txt", "remove:{S}\\extradir", "copy:{P}\\len.txt to {S}\\len.txt",
          "copy:{P}\\newer.txt to {S}\\newer.txt", "copy:{P}\\older.txt to {S}\\older.txt"}},
        {RUN_OVERWRITE | RUN_NEWER, {"newer.txt=P"}, {"newer.txt=P"},
         {"remove:{S}\\extra.txt", "remove:{S}\\extradir", "copy:{P}\\len.txt to {S}\\len.txt",
          "copy:{P}\\newer.txt to {S}\\newer.txt", "copy:{P}\\older.txt to {S}\\older.txt"}},
        // The directory copied back is entered and compared with its copy: nothing more.
        {RUN_EXTRA | RUN_NEWER,
         {"extra.txt=e", "extradir\\", "extradir\\in=i", "newer.txt=S"},
         {"extra.txt=e", "extradir\\", "extradir\\in=i", "newer.txt=S"},
         {"copy:{S}\\extra.txt to {P}\\extra.txt", "copy:{S}\\extradir to {P}\\extradir",
          "copy:{S}\\newer.txt to {P}\\newer.txt", "copy:{P}\\len.txt to {S}\\len.txt",
          "copy:{P}\\older.txt to {S}\\older.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("options " + std::to_string(c.options));
        remove_tree(primary.root());
        remove_tree(secondary.root());
        CreateDirectoryA(primary.root().c_str(), nullptr);
        CreateDirectoryA(secondary.root().c_str(), nullptr);
        primary.build(primary_nodes);
        secondary.build(secondary_nodes);
        EXPECT_EQ(run(c.options, 200, false), "");
        std::vector<std::string> p = {"close.txt=AAAA", "len.txt=long", "older.txt=P"};
        p.insert(p.end(), c.primary_after.begin(), c.primary_after.end());
        std::vector<std::string> s = synced;
        s.insert(s.end(), c.secondary_after.begin(), c.secondary_after.end());
        EXPECT_EQ(primary.listing(), sorted(p));
        EXPECT_EQ(secondary.listing(), sorted(s));
        EXPECT_EQ(text, expand(c.log));
    }
}

TEST_F(CompareWalk, WholeFileTimesDecide)
{
    // Times past mid-2248, where a centisecond stamp's 40 bits wrap, and a change inside one
    // centisecond: only the whole file times order them.
    const ULONGLONG Y2020 = 132223104000000000ULL;  // 2020-01-01 00:00 UTC
    const ULONGLONG Y2300 = 220582656000000000ULL;  // 2300-01-01
    const ULONGLONG MS = 10000;
    struct Case {
        ULONGLONG primary_time;
        ULONGLONG secondary_time;
        RunOptions options;
        int32_t resolution;
        std::string after;  // the contents of both sides
        std::vector<std::string> log;
    } cases[] = {
        {Y2300, Y2020, RUN_NEWER, 200, "P", {"copy:{P}\\f.txt to {S}\\f.txt"}},
        {Y2020, Y2300, RUN_NEWER, 200, "S", {"copy:{S}\\f.txt to {P}\\f.txt"}},
        {Y2020, Y2300, 0, 200, "", {}},  // a newer secondary stays
        {Y2020 + 4 * MS, Y2020, 0, 0, "P", {"copy:{P}\\f.txt to {S}\\f.txt"}},
        {Y2020, Y2020 + 4 * MS, RUN_NEWER, 0, "S", {"copy:{S}\\f.txt to {P}\\f.txt"}},
        {Y2020 + 4 * MS, Y2020, RUN_NEWER, 1, "", {}},  // closer than the resolution
        {Y2020 + 10 * MS, Y2020, 0, 1, "P", {"copy:{P}\\f.txt to {S}\\f.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("times " + std::to_string(c.primary_time) + " / " + std::to_string(c.secondary_time) +
                     " at " + std::to_string(c.resolution));
        fixture::write_file(primary.path("f.txt"), "P", c.primary_time);
        fixture::write_file(secondary.path("f.txt"), "S", c.secondary_time);
        EXPECT_EQ(run(c.options, c.resolution, false), "");
        EXPECT_EQ(primary.listing(), std::vector<std::string>{"f.txt=" + (c.after.empty() ? "P" : c.after)});
        EXPECT_EQ(secondary.listing(), std::vector<std::string>{"f.txt=" + (c.after.empty() ? "S" : c.after)});
        EXPECT_EQ(text, expand(c.log));
    }
}

TEST_F(CompareWalk, WholeFileSizesDecide)
{
    // A sparse secondary file of 4 GiB + 5 bytes beside a primary one of 5 bytes at the same
    // time: their low 32 bits are equal, their sizes are not. Made on the Unix side, where it
    // takes no room; never read nor copied, only moved to scrap.
    const std::string unix_secondary = fixture::unix_path(secondary.root());
    if (unix_secondary.empty())
        GTEST_SKIP() << "not under Wine: no sparse file to make";
    ASSERT_TRUE(fixture::run_unix({"/bin/sh", "-c",
                                   "cd '" + unix_secondary + "' && truncate -s 4294967301 big.bin"
                                   " && touch -d '2020-01-01 00:00 UTC' big.bin && touch done"}));
    ASSERT_TRUE(fixture::wait_for([&] { return fixture::exists(secondary.path("done")); }));
    ASSERT_TRUE(DeleteFileA(secondary.path("done").c_str()));
    fixture::write_file(primary.path("big.bin"), "12345", 132223104000000000ULL);
    auto size_of = [](const std::string &path) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
        return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    };
    const uint64_t BIG = (uint64_t{1} << 32) + 5;
    ASSERT_EQ(size_of(secondary.path("big.bin")), BIG);

    EXPECT_EQ(run(RUN_COMPARE), "");
    EXPECT_EQ(text, std::vector<std::string>{"Contents differ times the same!!!- big.bin    [5] [4294967301]"});
    EXPECT_EQ(size_of(secondary.path("big.bin")), BIG);

    EXPECT_EQ(run(0), "");
    EXPECT_EQ(text, expand({"move:{S}\\big.bin to {X}\\big.bin", "copy:{P}\\big.bin to {S}\\big.bin"}));
    EXPECT_EQ(fixture::read_file(secondary.path("big.bin")), "12345");
    EXPECT_EQ(size_of(scrap.path("big.bin")), BIG);
}

TEST_F(CompareWalk, FileAndDirectoryOfTheSameNameSwapThroughScrap)
{
    primary.build({{"df\\", "", 0}, {"df\\in", "p", T}, {"fd", "primary file", T}});
    secondary.build({{"df", "secondary file", T}, {"fd\\", "", 0}, {"fd\\in", "s", T}});
    std::vector<std::string> primary_before = primary.listing();
    EXPECT_EQ(run(0), "");
    EXPECT_EQ(secondary.listing(), primary_before);
    EXPECT_EQ(scrap.listing(), sorted({"df=secondary file", "fd\\", "fd\\in=s"}));
    // The copies of the second pass put nothing more into scrap.
    EXPECT_EQ(text, expand({"move:{S}\\df to {X}\\df", "move:{S}\\fd to {X}\\fd",
                            "copy:{P}\\df to {S}\\df", "copy:{P}\\fd to {S}\\fd"}));
}

TEST_F(CompareWalk, IgnoredPrimaryEntriesLeaveTheSecondaryAlone)
{
    primary.build({{"ign", "a file", T},       {"keep\\", "", 0},    {"keep\\p.txt", "p", T},
                   {"newonly\\", "", 0},       {"newonly\\n", "n", T}, {"skip.txt", "primary", T2},
                   {"sub\\", "", 0},           {"sub\\a.tmp", "p", T2}, {"sub\\b.txt", "b", T}});
    // ign is a directory on the secondary, of the name of an ignored primary file: it is not
    // entered, so no scan of the primary file as a directory fails the run. keep is not
    // entered either, so its extra file stays. x.tmp matches a rule but is only on the
    // secondary, and only primary paths are tested. aaa.txt, only on the secondary, comes
    // before ign: passing it does not use up the ignored item that protects ign.
    secondary.build({{"aaa.txt", "a", T},      {"ign\\", "", 0},         {"ign\\deep\\", "", 0}, {"ign\\deep\\s", "s", T},
                     {"keep\\", "", 0},        {"keep\\extra", "e", T}, {"skip.txt", "secondary", T},
                     {"sub\\", "", 0},         {"sub\\a.tmp", "s", T},  {"x.tmp", "x", T}});
    ASSERT_EQ(rules_add((primary.root() + "\\ign").c_str()), nullptr);
    ASSERT_EQ(rules_add((primary.root() + "\\keep").c_str()), nullptr);
    ASSERT_EQ(rules_add((primary.root() + "\\newonly").c_str()), nullptr);
    ASSERT_EQ(rules_add((primary.root() + "\\skip.txt").c_str()), nullptr);
    ASSERT_EQ(rules_add("...tmp"), nullptr);
    std::vector<std::string> secondary_before = secondary.listing();

    EXPECT_EQ(run(RUN_COMPARE), "");
    EXPECT_EQ(secondary.listing(), secondary_before);
    EXPECT_EQ(text, (std::vector<std::string>{"Extra on secondary - aaa.txt", "Extra on secondary - x.tmp",
                                              "Extra on primary - sub\\b.txt"}));

    EXPECT_EQ(run(0), "");
    std::vector<std::string> expected = secondary_before;
    expected.erase(std::find(expected.begin(), expected.end(), "x.tmp=x"));
    expected.erase(std::find(expected.begin(), expected.end(), "aaa.txt=a"));
    expected.push_back("sub\\b.txt=b");
    EXPECT_EQ(secondary.listing(), sorted(expected));
    EXPECT_EQ(scrap.listing(), (std::vector<std::string>{"aaa.txt=a", "x.tmp=x"}));
    EXPECT_EQ(text, expand({"ignore:{P}\\ign", "move:{S}\\aaa.txt to {X}\\aaa.txt", "ignore:{P}\\keep", "ignore:{P}\\newonly",
                            "ignore:{P}\\skip.txt", "move:{S}\\x.tmp to {X}\\x.tmp",
                            "ignore:{P}\\sub\\a.tmp", "copy:{P}\\sub\\b.txt to {S}\\sub\\b.txt"}));
}

TEST_F(CompareWalk, LinksAreLeftAloneAndWhatTheyLeadToIsUntouched)
{
    outside.build({{"keep.txt", "precious", T}, {"deep\\", "", 0}, {"deep\\x", "x", T}});
    // A link only on the secondary (onlyS), one only on the primary (onlyP), a secondary link
    // beside a primary directory (both), a primary link beside a secondary directory (rev), and
    // a link one level down, in a directory the walk enters (sub\inner).
    primary.build({{"a.txt", "a", T}, {"both\\", "", 0}, {"both\\p", "p", T}, {"sub\\", "", 0},
                   {"sub\\in", "i", T}});
    secondary.build({{"rev\\", "", 0}, {"rev\\s", "s", T}, {"sub\\", "", 0}});
    const std::string links[][2] = {{primary.path("onlyP"), outside.root()},
                                    {primary.path("rev"), outside.root()},
                                    {secondary.path("both"), outside.root()},
                                    {secondary.path("onlyS"), outside.root()},
                                    {secondary.path("sub\\inner"), outside.path("deep")}};
    for (const auto &link : links) {
        if (!make_link(link[0], link[1]))
            GTEST_SKIP() << "no symbolic link can be made here";
    }
    const std::vector<std::string> outside_before = outside.listing();
    const std::vector<std::string> primary_before = primary.listing();
    ASSERT_EQ(primary_before, sorted({"a.txt=a", "both\\", "both\\p=p", "onlyP@", "rev@", "sub\\", "sub\\in=i"}));

    // A Compare run says nothing of them.
    EXPECT_EQ(run(RUN_COMPARE), "");
    EXPECT_EQ(text, (std::vector<std::string>{"Extra on primary - a.txt", "Extra on primary - sub\\in"}));

    // With extra on, a link only on the secondary is not copied back; each one passed over is
    // logged once. Without a scrap directory, one that would be extra is not deleted, and
    // neither is anything it leads to.
    const std::vector<std::string> secondary_after = {"a.txt=a", "both@", "onlyS@", "rev\\", "rev\\s=s",
                                                      "sub\\", "sub\\in=i", "sub\\inner@"};
    const std::vector<std::string> ignored = {"ignore:{S}\\both", "ignore:{P}\\onlyP", "ignore:{P}\\rev",
                                              "ignore:{S}\\onlyS"};
    EXPECT_EQ(run(RUN_EXTRA | RUN_NEWER), "");
    std::vector<std::string> log = ignored;
    log.insert(log.end(), {"copy:{P}\\a.txt to {S}\\a.txt", "ignore:{S}\\sub\\inner",
                           "copy:{P}\\sub\\in to {S}\\sub\\in"});
    EXPECT_EQ(text, expand(log));
    EXPECT_EQ(secondary.listing(), sorted(secondary_after));
    EXPECT_EQ(primary.listing(), primary_before);
    EXPECT_EQ(outside.listing(), outside_before);
    EXPECT_TRUE(scrap.listing().empty());

    EXPECT_EQ(run(0, 0, false), "");
    log = ignored;
    log.push_back("ignore:{S}\\sub\\inner");
    EXPECT_EQ(text, expand(log));
    EXPECT_EQ(secondary.listing(), sorted(secondary_after));
    EXPECT_EQ(primary.listing(), primary_before);
    EXPECT_EQ(outside.listing(), outside_before);
}

TEST_F(CompareWalk, ObjectsNamedLikePartialCopiesAreMirroredLikeAnyOther)
{
    // Only what a run records is its partial copy: a user's objects of any name, on either
    // side, are copied, replaced, copied back and moved to scrap as every other is.
    primary.build({{"~tf-a.txt.tf-partial", "new", T2}, {"~tf-d.tf-partial\\", "", 0},
                   {"~tf-d.tf-partial\\in", "d", T},    {"~0000", "p", T},
                   {"~tf-back.tf-partial", "old", T}});
    secondary.build({{"~tf-a.txt.tf-partial", "old", T}, {"~tf-s.tf-partial", "s", T},
                     {"~tf-back.tf-partial", "newer", T2}, {"~00", "x", T}});

    EXPECT_EQ(run(RUN_NEWER), "");
    EXPECT_EQ(sorted(text), sorted(expand({"move:{S}\\~00 to {X}\\~00",
                                           "move:{P}\\~tf-back.tf-partial to {X}\\~tf-back.tf-partial",
                                           "copy:{S}\\~tf-back.tf-partial to {P}\\~tf-back.tf-partial",
                                           "move:{S}\\~tf-s.tf-partial to {X}\\~tf-s.tf-partial",
                                           "copy:{P}\\~0000 to {S}\\~0000",
                                           "move:{S}\\~tf-a.txt.tf-partial to {X}\\~tf-a.txt.tf-partial",
                                           "copy:{P}\\~tf-a.txt.tf-partial to {S}\\~tf-a.txt.tf-partial",
                                           "copy:{P}\\~tf-d.tf-partial to {S}\\~tf-d.tf-partial"})));
    const std::vector<std::string> mirrored = sorted({"~0000=p", "~tf-a.txt.tf-partial=new",
                                                      "~tf-back.tf-partial=newer", "~tf-d.tf-partial\\",
                                                      "~tf-d.tf-partial\\in=d"});
    EXPECT_EQ(primary.listing(), mirrored);
    EXPECT_EQ(secondary.listing(), mirrored);
    EXPECT_EQ(scrap.listing(), sorted({"~00=x", "~tf-a.txt.tf-partial=old", "~tf-back.tf-partial=old",
                                       "~tf-s.tf-partial=s"}));

    // A primary that holds only such a name is not empty.
    FixtureDir only{"only"};
    only.build({{"~tf-x.tf-partial", "x", T}});
    strings_copy(test_run.primary_root, only.root().c_str(), RUN_PATH_SIZE);
    EXPECT_EQ(scan_primary_not_empty(&test_run), nullptr);
}

TEST_F(CompareWalk, CompareReportsEveryDifferenceInWalkOrderAndChangesNothing)
{
    primary.build({{"a.txt", "same", T},     {"b.txt", "1234", T},     {"c.txt", "1234", T2},
                   {"d.txt", "1234", T},     {"e.txt", "abc", T},      {"f\\", "", 0},
                   {"f\\in", "i", T},        {"g", "file", T},         {"onlyP\\", "", 0},
                   {"onlyP\\in", "i", T},    {"Sub\\", "", 0},         {"Sub\\X.txt", "1", T},
                   {"Sub\\deep\\", "", 0},   {"Sub\\deep\\y.txt", "y", T}});
    secondary.build({{"A.TXT", "same", T2},  {"b.txt", "abcd", T2},    {"c.txt", "abcd", T},
                     {"d.txt", "abcd", T + 50}, {"e.txt", "abcde", T}, {"f", "file", T},
                     {"g\\", "", 0},         {"g\\in", "i", T},        {"onlyS\\", "", 0},
                     {"onlyS\\in", "i", T},  {"sub\\", "", 0},         {"sub\\x.txt", "2", T2},
                     {"sub\\deep\\", "", 0}, {"zz.txt", "z", T}});
    std::vector<std::string> primary_before = primary.listing();
    std::vector<std::string> secondary_before = secondary.listing();
    EXPECT_EQ(run(RUN_COMPARE, 100), "");
    EXPECT_EQ(primary.listing(), primary_before);
    EXPECT_EQ(secondary.listing(), secondary_before);
    EXPECT_TRUE(scrap.listing().empty());
    // a.txt: the same contents at other times. e.txt: the shorter file is the start of the
    // longer one, at the same time. Names are those of the secondary tree.
    EXPECT_EQ(text, (std::vector<std::string>{
                        "Primary older contents differ - b.txt    [2020-01-01 00:00:12] [2020-01-03 00:00:12]",
                        "Primary newer contents differ - c.txt    [2020-01-03 00:00:12] [2020-01-01 00:00:12]",
                        "Contents differ times the same!!!- d.txt    [4] [4]",
                        "Contents differ times the same!!!- e.txt    [3] [5]",
                        "File/Directory same name - f",
                        "File/Directory same name - g",
                        "Extra on primary - onlyP",
                        "Extra on secondary - onlyS",
                        "Extra on secondary - zz.txt",
                        "Primary older contents differ - sub\\x.txt    [2020-01-01 00:00:12] [2020-01-03 00:00:12]",
                        "Extra on primary - sub\\deep\\y.txt",
                    }));
}

TEST_F(CompareWalk, CompareReadsLargeFilesInChunksAndPassesOverUnreadableOnes)
{
    const std::string big(200 * 1024, 'b');
    std::string last = big;
    last.back() = 'X';
    std::string second_chunk = big;
    second_chunk[65536] = 'X';
    primary.build({{"big1", big, T},          {"big2", big, T},       {"big3", big, T},
                   {"big4", big.substr(0, 65536), T}, {"locked", "1234", T}, {"locked2", "123", T2}});
    secondary.build({{"big1", big, T},        {"big2", last, T},      {"big3", second_chunk, T},
                     {"big4", big.substr(0, 65537), T}, {"locked", "abcd", T}, {"locked2", "12", T}});
    // A file held open without sharing cannot be read: a pair of equal lengths gives no line,
    // and one of different lengths is reported without being opened.
    HANDLE holds[2];
    for (int i = 0; i < 2; i++) {
        holds[i] = CreateFileA(secondary.path(i ? "locked2" : "locked").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holds[i], INVALID_HANDLE_VALUE);
    }
    std::string result = run(RUN_COMPARE);
    for (HANDLE h : holds)
        CloseHandle(h);
    EXPECT_EQ(result, "");
    EXPECT_EQ(text, (std::vector<std::string>{
                        "Contents differ times the same!!!- big2    [204800] [204800]",
                        "Contents differ times the same!!!- big3    [204800] [204800]",
                        "Contents differ times the same!!!- big4    [65536] [65537]",
                        "Primary newer contents differ - locked2    [2020-01-03 00:00:12] [2020-01-01 00:00:12]",
                    }));
}

// Each directory that the walk enters is noted with its secondary path, so that a long
// comparison keeps the progress window up to date.
TEST_F(CompareWalk, EachDirectoryEnteredIsNoted)
{
    const std::vector<Node> same = {{"d\\", "", 0}, {"d\\in\\", "", 0}, {"d\\in\\x", "x", T},
                                            {"e\\", "", 0}, {"f", "f", T}};
    primary.build(same);
    secondary.build(same);
    static std::vector<std::string> noted;
    noted.clear();
    progress_set_noter([](const char *path) -> ErrorBlock * {
        noted.push_back(path);
        return nullptr;
    });
    EXPECT_EQ(run(0), "");
    progress_set_noter(nullptr);
    EXPECT_EQ(noted, (std::vector<std::string>{secondary.path("d"), secondary.path("d\\in"),
                                               secondary.path("e")}));
}

// A Compare reads a pair of equal files chunk by chunk and notes each chunk, so that a cancel
// ends the run inside a large pair, with nothing reported for it and nothing compared after.
TEST_F(CompareWalk, ACancelBetweenTwoChunksOfAComparedPairEndsTheRun)
{
    const std::string large(200 * 1024, 'z');
    primary.build({{"big", large, T}, {"later", "p", T}});
    secondary.build({{"big", large, T}, {"later", "s", T}});
    static int notes;
    notes = 0;
    progress_set_noter([](const char *path) -> ErrorBlock * {
        return !path && ++notes == 2 ? error_from_format(0x106, "Cancelled!") : nullptr;
    });
    EXPECT_EQ(run(RUN_COMPARE), std::to_string(0x106) + " Cancelled!");
    progress_set_noter(nullptr);
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(text, std::vector<std::string>{});
}

TEST_F(CompareWalk, ErrorsEndTheWalkAndSkipTheSecondPass)
{
    // The cancel request arrives as the error of an action: here that of the second one,
    // the removal of b2; the copies of a and c in the second pass are never made.
    primary.build({{"a", "a", T}, {"c", "c", T}});
    secondary.build({{"b", "b", T}, {"b2", "b2", T}, {"c", "old", T}});
    static int steps;
    steps = 0;
    progress_set_handler([](const char *) -> ErrorBlock * {
        return ++steps == 2 ? error_from_format(0x106, "Cancelled!") : nullptr;
    });
    EXPECT_EQ(run(0, 0, false), std::to_string(0x106) + " Cancelled!");
    EXPECT_EQ(secondary.listing(), sorted({"b2=b2", "c=old"}));
    EXPECT_EQ(text, expand({"remove:{S}\\b"}));
    progress_set_handler(nullptr);

    // A primary root that cannot be read ends the walk with the failed search's error.
    remove_tree(primary.root());
    std::string result = run(0);
    EXPECT_NE(result, "");
    EXPECT_NE(result.find("(FindFirstFile)"), std::string::npos) << result;
    EXPECT_NE(result.find(primary.root() + "\\*.*"), std::string::npos) << result;
    EXPECT_EQ(secondary.listing(), sorted({"b2=b2", "c=old"}));
    EXPECT_TRUE(text.empty());
}

namespace {

// Watches the tree at every progress step of a large run: the scanned directories that hold
// children must form one chain (the current path of the walk), the path of the object being
// copied must run through them, and the tree holds nothing but the top level and their
// children.
struct Watch {
    int32_t root;
    std::string primary_root;
    int steps;
    int32_t most;
    std::string failure;
} watch;

ErrorBlock *watch_step(const char *path)
{
    watch.steps++;
    const TreeRoot *r = tree_root(&test_run.trees, watch.root);
    std::string chain;
    int32_t bound = r->top_count;
    int32_t previous = -1;
    for (int32_t i = 0; i < r->total; i++) {
        if (r->entries[i].child_count <= 0)
            continue;
        if (tree_parent(&test_run.trees, watch.root, i) != previous && watch.failure.empty())
            watch.failure = std::string("a directory off the current path is held at ") + path;
        previous = i;
        bound += r->entries[i].child_count;
        chain += std::string(names_text(&test_run.trees.names, r->entries[i].name)) + "\\";
    }
    std::string relative = std::string(path).substr(watch.primary_root.size() + 1);
    if (relative.compare(0, chain.size(), chain) != 0 || relative.find('\\', chain.size()) != std::string::npos) {
        if (watch.failure.empty())
            watch.failure = "path " + relative + " is not below the held chain " + chain;
    }
    if (r->total > bound && watch.failure.empty())
        watch.failure = "the tree holds " + std::to_string(r->total) + " records at " + path;
    watch.most = std::max(watch.most, r->total);
    return nullptr;
}

}  // namespace

TEST_F(CompareWalk, MemoryFollowsTheDepthOfTheTreeNotItsSize)
{
    // 20 directories of 10 directories of 100 files on both sides, one file in each of the
    // 200 lowest directories changed on the primary: 20,000 files, 200 copies.
    const int tops = 20, subs = 10, leaves = 100;
    int64_t now;
    time_now(&now);
    std::vector<std::string> files;
    for (int t = 0; t < tops; t++) {
        for (int s = 0; s < subs; s++) {
            for (int f = 0; f < leaves; f++)
                files.push_back("t" + std::to_string(t) + "\\s" + std::to_string(s) + "\\f" + std::to_string(f));
        }
    }
    for (const FixtureDir *side : {&primary, &secondary})
        ASSERT_TRUE(fixture::make_empty_files_unix(side->root(), files));
    for (int t = 0; t < tops; t++) {
        for (int s = 0; s < subs; s++)
            primary.file("t" + std::to_string(t) + "\\s" + std::to_string(s) + "\\f7", "changed", now);
    }
    // The store was set up afresh, so the run's secondary tree is its first root.
    watch = {0, primary.root(), 0, 0, ""};
    progress_set_handler(watch_step);
    // The files were made moments apart: a resolution of an hour makes their times equal,
    // so the lengths decide.
    EXPECT_EQ(run(0, 360000, false), "");
    EXPECT_EQ(watch.failure, "");
    EXPECT_EQ(watch.steps, tops * subs);
    EXPECT_LE(watch.most, tops + subs + leaves);
    EXPECT_EQ(text.size(), static_cast<size_t>(tops * subs));
    EXPECT_EQ(FixtureDir::read_file(secondary.path("t19\\s9\\f7")), "changed");
    EXPECT_EQ(FixtureDir::read_file(secondary.path("t0\\s0\\f6")), "");
}
