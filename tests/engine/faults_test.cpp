// Faults that strike between the actions of a Synchronise run, made through the progress
// hook: a cancel at each action in turn, and the object of each action deleted just before
// it (a source gone between the scan and the action). After every run, every file that was
// in either tree is whole at its old place, at its place in the other tree or at its scrap
// path, no file is left part-written, and the log ends the pair with its footer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"

namespace {

typedef std::map<std::string, std::string> Listing;  // relative path -> contents, "<dir>"
const char DIR_MARK[] = "<dir>";

// 2020, 2021 and 2022, as FILETIMEs: the secondary's files are old, the primary's newer,
// and one secondary file newest of all.
const ULONGLONG OLD_TIME = 132223104000000000ULL;
const ULONGLONG NEW_TIME = 132539328000000000ULL;
const ULONGLONG NEWEST_TIME = 132854688000000000ULL;

struct Fixture {
    Listing primary;
    Listing secondary;
};

// Every kind of action: replacements in the top level and below, files and a directory
// only on one side, and a file against a directory of the same name both ways round.
// "newer.txt" is newest on the secondary, so -newer copies it back over the primary's.
const Fixture fixture = {
    {{"a.txt", "new a"}, {"b-new.txt", "b"}, {"clash", "file on primary"},
     {"clash2", DIR_MARK}, {"clash2\\f.txt", "f"}, {"dir", DIR_MARK},
     {"dir\\c.txt", "new c"}, {"dir\\only-p", DIR_MARK}, {"dir\\only-p\\x.txt", "x"},
     {"newer.txt", "older on primary"}},
    {{"a.txt", "old a"}, {"clash", DIR_MARK}, {"clash\\in.txt", "in"},
     {"clash2", "file on secondary"}, {"dir", DIR_MARK}, {"dir\\c.txt", "old c"},
     {"extra-dir", DIR_MARK}, {"extra-dir\\e.txt", "e"}, {"extra.txt", "extra"},
     {"newer.txt", "newest on secondary"}},
};

void remove_tree(const std::string &path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
    DeleteFileA(path.c_str());
}

std::string read_file(const std::string &path)
{
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

void list_into(const std::string &root, const std::string &relative, Listing *listing)
{
    WIN32_FIND_DATAA data;
    std::string directory = relative.empty() ? root : root + "\\" + relative;
    HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string rel = relative.empty() ? name : relative + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*listing)[rel] = DIR_MARK;
            list_into(root, rel, listing);
        } else {
            (*listing)[rel] = read_file(root + "\\" + rel);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

Listing listing_of(const std::string &root)
{
    Listing listing;
    list_into(root, "", &listing);
    return listing;
}

void make_tree(const std::string &root, const Listing &contents, ULONGLONG time)
{
    CreateDirectoryA(root.c_str(), nullptr);
    for (const auto &item : contents) {
        std::string full = root + "\\" + item.first;
        if (item.second == DIR_MARK) {
            ASSERT_TRUE(CreateDirectoryA(full.c_str(), nullptr)) << full;
            continue;
        }
        HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << full;
        DWORD written = 0;
        WriteFile(h, item.second.data(), static_cast<DWORD>(item.second.size()), &written,
                  nullptr);
        ULONGLONG t = item.first == "newer.txt" && time == OLD_TIME ? NEWEST_TIME : time;
        FILETIME stamp = {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        SetFileTime(h, nullptr, nullptr, &stamp);
        CloseHandle(h);
    }
}

// The problems with a log that should hold exactly one pair: the header, two empty lines,
// action lines, and the footer of two empty lines, every line ending with CR LF.
std::string log_problem(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            return "a line without CR LF: " + text.substr(start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    size_t i = 0;
    auto next_is = [&](const std::string &head, bool whole) {
        bool ok = i < lines.size() &&
                  (whole ? lines[i] == head : lines[i].compare(0, head.size(), head) == 0);
        i += ok;
        return ok;
    };
    if (!next_is("Twinfolds at ", false) || !next_is("Primary ", false) ||
        !next_is("Secondary ", false) || !next_is("Scrap ", false) || !next_is("", true) ||
        !next_is("", true))
        return "no header at line " + std::to_string(i + 1);
    while (next_is("move:", false) || next_is("copy:", false) || next_is("remove:", false) ||
           next_is("ignore:", false)) {
    }
    if (!next_is("", true) || !next_is("", true) || i != lines.size())
        return "no footer after the last action, at line " + std::to_string(i + 1);
    return "";
}

// What a progress handler does at its n-th call; the handlers are plain functions.
enum class Fault { none, cancel, remove_object };
struct HookState {
    Fault fault;
    int at;
    int calls;
    std::string removed;  // the path the remove fault deleted
};
HookState hook;

ErrorBlock *faulty_step(const char *path)
{
    if (++hook.calls != hook.at)
        return nullptr;
    if (hook.fault == Fault::cancel)
        return error_from_format(0x106, "Cancelled!");
    if (hook.fault == Fault::remove_object) {
        hook.removed = path;
        remove_tree(path);
    }
    return nullptr;
}

class FaultsTest : public ::testing::TestWithParam<RunOptions> {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        base_ = std::string(temp) + "tf_faults_" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(base_.c_str(), nullptr));
        previous_ = progress_set_handler(faulty_step);
    }
    void TearDown() override
    {
        progress_set_handler(previous_);
        remove_tree(base_);
    }

    // One run on a fresh copy of the fixture with the fault at the n-th progress step.
    // Returns the run's error number (-1 for none); the trees are left in place.
    int32_t run(Fault fault, int at)
    {
        dir_ = base_ + "\\run" + std::to_string(++serial_);
        CreateDirectoryA(dir_.c_str(), nullptr);
        make_tree(dir_ + "\\P", fixture.primary, NEW_TIME);
        make_tree(dir_ + "\\S", fixture.secondary, OLD_TIME);
        EXPECT_EQ(tree_init(), nullptr);
        EXPECT_EQ(rules_init(), nullptr);
        hook = {fault, at, 0, ""};
        ErrorBlock *e = sync_run((dir_ + "\\P").c_str(), (dir_ + "\\S").c_str(),
                                 (dir_ + "\\SC").c_str(), (dir_ + "\\log.txt").c_str(),
                                 GetParam(), 0);
        error_ = e ? e->text : "";
        return e ? e->number : -1;
    }

    // The invariant after a run. removed: the path the test deleted, whose files are
    // passed over.
    void expect_nothing_lost(const std::string &removed)
    {
        Listing after[3] = {listing_of(dir_ + "\\P"), listing_of(dir_ + "\\S"),
                            listing_of(dir_ + "\\SC")};
        const Listing *before[2] = {&fixture.primary, &fixture.secondary};
        const char *side[3] = {"P", "S", "SC"};
        std::set<std::string> whole;
        for (const Listing *tree : before) {
            for (const auto &item : *tree)
                whole.insert(item.second);
        }
        for (int s = 0; s < 2; s++) {
            for (const auto &item : *before[s]) {
                std::string full = dir_ + "\\" + side[s] + "\\" + item.first;
                bool gone_by_test = !removed.empty() && (full == removed ||
                                                         full.rfind(removed + "\\", 0) == 0);
                if (item.second == DIR_MARK || gone_by_test)
                    continue;
                bool found = false;
                for (int place : {s, 1 - s, 2}) {
                    auto at = after[place].find(item.first);
                    found |= at != after[place].end() && at->second == item.second;
                }
                EXPECT_TRUE(found) << side[s] << "\\" << item.first << " (\"" << item.second
                                   << "\") is whole nowhere; " << where();
            }
        }
        for (int place = 0; place < 3; place++) {
            for (const auto &item : after[place])
                EXPECT_TRUE(whole.count(item.second))
                    << "part-written " << side[place] << "\\" << item.first << "; " << where();
        }
        EXPECT_EQ(log_problem(read_file(dir_ + "\\log.txt")), "") << where();
    }

    std::string where() const
    {
        std::string text = "fault at progress step " + std::to_string(hook.at) + " of run " +
                           dir_;
        if (!hook.removed.empty())
            text += ", which deleted " + hook.removed;
        return error_.empty() ? text : text + "; the run's error: " + error_;
    }

    // The number of progress steps of an undisturbed run, which must complete.
    int steps(void)
    {
        EXPECT_EQ(run(Fault::none, 0), -1);
        expect_nothing_lost("");
        EXPECT_GT(hook.calls, 8);
        return hook.calls;
    }

    std::string base_;
    std::string dir_;
    std::string error_;
    int serial_ = 0;
    ProgressHandler previous_ = nullptr;
};

TEST_P(FaultsTest, CancelAtEachActionInTurnLosesNothing)
{
    int total = steps();
    for (int n = 1; n <= total; n++) {
        EXPECT_EQ(run(Fault::cancel, n), 0x106) << where();
        EXPECT_EQ(hook.calls, n) << "steps after the cancel; " << where();
        expect_nothing_lost("");
    }
}

TEST_P(FaultsTest, ObjectGoneBeforeEachActionInTurnIsPassedOver)
{
    int total = steps();
    for (int n = 1; n <= total; n++) {
        EXPECT_EQ(run(Fault::remove_object, n), -1) << where();
        EXPECT_FALSE(hook.removed.empty()) << where();
        expect_nothing_lost(hook.removed);
        // The run went on to the end after the object had gone.
        EXPECT_EQ(hook.calls, total) << where();
    }
}

INSTANTIATE_TEST_SUITE_P(Options, FaultsTest,
                         ::testing::Values(RunOptions(0), RunOptions(RUN_EXTRA | RUN_NEWER)),
                         [](const ::testing::TestParamInfo<RunOptions> &info) {
                             return info.param ? std::string("ExtraNewer")
                                               : std::string("Defaults");
                         });

}  // namespace
