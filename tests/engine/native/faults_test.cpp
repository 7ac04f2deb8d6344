// Faults that strike a Synchronise run: through the progress hook, a cancel at each action in
// turn and the object of each action deleted just before it (a source gone between the scan
// and the action); through the filing, the failure of each call of each changing entry in
// turn (a move into scrap refused, a full disk at the n-th write of a copy or of the log).
// After every run, every file that was in either tree is whole at its old place, at its place
// in the other tree or at its scrap path, no file is left part-written, and the log ends the
// pair with its footer, naming the run's error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit/base/filing.h"
#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "posix_fixture.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;
using fixture::remove_tree;
using fixture::NEW_TIME;
using fixture::OLD_TIME;

// 2022 as a file time: one secondary file is newest of all.
const uint64_t NEWEST_TIME = 132854688000000000ULL;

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

// A missing tree lists as empty.
Listing listing_of(const std::string &root)
{
    return fixture::tree_listing(root);
}

void make_tree(const std::string &root, const Listing &contents, uint64_t time)
{
    fixture::make_tree(root, contents, time);
    if (time == OLD_TIME && contents.count("newer.txt")) {
        EXPECT_TRUE(fixture::set_file_time(root + "\\newer.txt", NEWEST_TIME));
    }
}

// The problems with a log that should hold exactly one pair: the header, two empty lines,
// action lines, and the footer of two empty lines, every line ending with CR LF.
std::string log_problem(const std::string &text, const std::string &error)
{
    const std::string mark = "<no CR LF>";
    std::vector<std::string> lines = fixture::lines_of(text);
    if (!lines.empty() && lines.back().size() >= mark.size() &&
        lines.back().compare(lines.back().size() - mark.size(), mark.size(), mark) == 0)
        return "a line without CR LF: " + lines.back().substr(0, lines.back().size() - mark.size());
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
    // A run that ended with an error names it in the block's last line.
    if (!error.empty() && !next_is("error:" + error, true))
        return "no line naming the run's error at line " + std::to_string(i + 1);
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

// The filing a run is given: the system's, but for the entry named in injection, whose call
// number at fails with a full disk (the error's text names the entry). calls counts the
// entry's calls, so an undisturbed run tells how many there are to fail.
struct Injection {
    std::string entry;
    int at;
    int calls;
};
Injection injection;
const int32_t DISK_FULL = 112;
const char PARTIALS[] = "faults";  // the store of the record of partial copies

ErrorBlock *injected(const char *entry)
{
    if (injection.entry != entry || ++injection.calls != injection.at)
        return nullptr;
    return error_from_format(DISK_FULL, "There is not enough space on the disk (%s)", entry);
}

const Filing &base(void)
{
    return *filing_system();
}

const Filing faulty_filing = [] {
    Filing f = base();
    f.rename = [](const char *a, const char *b) {
        ErrorBlock *e = injected("rename");
        return e ? e : base().rename(a, b);
    };
    f.remove = [](const char *a) {
        ErrorBlock *e = injected("remove");
        return e ? e : base().remove(a);
    };
    f.create_dir = [](const char *a, bool *created) {
        ErrorBlock *e = injected("create_dir");
        return e ? e : base().create_dir(a, created);
    };
    f.set_attributes = [](const char *a, uint32_t attributes) {
        ErrorBlock *e = injected("set_attributes");
        return e ? e : base().set_attributes(a, attributes);
    };
    f.delete_tree = [](const char *a, FilingStream *log, bool read_only, FilingUnusable unusable,
                       FilingDeleting deleting, void *context) {
        ErrorBlock *e = injected("delete_tree");
        return e ? e : base().delete_tree(a, log, read_only, unusable, deleting, context);
    };
    f.copy_over = [](const char *a, const char *b, const ObjectInfo *old) {
        ErrorBlock *e = injected("copy_over");
        return e ? e : base().copy_over(a, b, old);
    };
    f.copy_new = [](const char *a, const char *b, const char *named) {
        ErrorBlock *e = injected("copy_new");
        return e ? e : base().copy_new(a, b, named);
    };
    f.copy_partial = [](const char *a, const char *b, char *partial) {
        ErrorBlock *e = injected("copy_partial");
        return e ? e : base().copy_partial(a, b, partial);
    };
    f.place_partial = [](const char *partial, const char *a, const char *b) {
        ErrorBlock *e = injected("place_partial");
        return e ? e : base().place_partial(partial, a, b);
    };
    f.stream_write = [](FilingStream *stream, const void *data, int32_t length) {
        ErrorBlock *e = injected("stream_write");
        return e ? e : base().stream_write(stream, data, length);
    };
    return f;
}();

class FaultsTest : public ::testing::TestWithParam<RunOptions> {
protected:
    void SetUp() override
    {
        base_ = fixture::unique_path("tf_faults_");
        ASSERT_TRUE(fixture::make_directory(base_));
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
        fixture::make_directory(dir_);
        make_tree(dir_ + "\\P", fixture.primary, NEW_TIME);
        make_tree(dir_ + "\\S", fixture.secondary, OLD_TIME);
        EXPECT_EQ(rules_init(), nullptr);
        hook = {fault, at, 0, ""};
        injection.calls = 0;
        return run_again();
    }

    // The run on the trees as they are. The record of partial copies is kept, as the program
    // keeps it, so that what a fault leaves recorded is there for the next run.
    int32_t run_again(void)
    {
        ::Run record;  // the engine's run, not the test's
        run_init(&record, &faulty_filing, GetParam(), 0);
        strcpy(run_state.partials_key, PARTIALS);
        ErrorBlock *e = run_lists(&record, (dir_ + "\\P").c_str(), (dir_ + "\\S").c_str(),
                                  (dir_ + "\\SC").c_str(), (dir_ + "\\log.txt").c_str());
        run_free(&record);
        run_state.partials_key[0] = 0;
        error_ = e ? e->text : "";
        return e ? e->number : -1;
    }

    // After a fault an undisturbed run leaves the two trees as a run without the fault does,
    // takes away what the fault left and leaves nothing of them in the record.
    void expect_next_run_completes(void)
    {
        Injection fault = injection;
        injection = {"", 0, 0};
        hook = {Fault::none, 0, 0, ""};
        EXPECT_EQ(run_again(), -1) << where();
        EXPECT_EQ(listing_of(dir_ + "\\P"), undisturbed_[0]) << where();
        EXPECT_EQ(listing_of(dir_ + "\\S"), undisturbed_[1]) << where();
        const Filing *filing = filing_system();
        ASSERT_EQ(filing->partials_open(PARTIALS), nullptr);
        char path[FS_PATH_SIZE];
        char final[FS_PATH_SIZE];
        bool finished = false;
        for (uint32_t i = 0; !finished; i++) {
            ASSERT_EQ(filing->partials_at(i, path, sizeof path, final, sizeof final, &finished),
                      nullptr);
            EXPECT_TRUE(finished || std::string(path).rfind(dir_ + "\\", 0) != 0)
                << path << " is still recorded; " << where();
        }
        EXPECT_EQ(filing->partials_close(nullptr), nullptr);
        injection = fault;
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
        // A log that cannot be written holds what was written before.
        if (injection.entry != "stream_write" || injection.at == 0)
            EXPECT_EQ(log_problem(fixture::read_file(dir_ + "\\log.txt", ""), error_), "") << where();
    }

    std::string where() const
    {
        std::string text = "fault at progress step " + std::to_string(hook.at) + " of run " +
                           dir_;
        if (!hook.removed.empty())
            text += ", which deleted " + hook.removed;
        if (injection.at)
            text += ", " + injection.entry + " failing at its call " + std::to_string(injection.at);
        return error_.empty() ? text : text + "; the run's error: " + error_;
    }

    // The number of progress steps of an undisturbed run, which must complete.
    int steps(void)
    {
        EXPECT_EQ(run(Fault::none, 0), -1);
        expect_nothing_lost("");
        EXPECT_GT(hook.calls, 8);
        undisturbed_[0] = listing_of(dir_ + "\\P");
        undisturbed_[1] = listing_of(dir_ + "\\S");
        return hook.calls;
    }

    std::string base_;
    std::string dir_;
    std::string error_;
    Listing undisturbed_[2];  // the primary and secondary after a run without a fault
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

TEST_P(FaultsTest, FailedCallOfEachChangingEntryInTurnLosesNothing)
{
    // A failed rename into scrap is not an error: the move is made by a copy that deletes as
    // it goes. Every other failure ends the run with its error unchanged, and the entry is
    // not called again, but for the log's writes: the footer that names the error is tried.
    static const struct {
        const char *entry;
        bool ends_run;
        bool called_again;
    } entries[] = {
        {"rename", false, true},         {"remove", true, false},
        {"create_dir", true, false},     {"set_attributes", true, false},
        {"delete_tree", true, false},    {"copy_over", true, false},
        {"copy_new", true, false},       {"copy_partial", true, false},
        {"place_partial", true, false},  {"stream_write", true, true},
    };
    int total_of_all = 0;
    for (const auto &row : entries) {
        injection = {row.entry, 0, 0};
        steps();
        int total = injection.calls;
        total_of_all += total;
        for (int n = 1; n <= total; n++) {
            injection = {row.entry, n, 0};
            int32_t number = run(Fault::none, 0);
            if (row.ends_run) {
                EXPECT_EQ(number, DISK_FULL) << where();
            } else {
                EXPECT_TRUE(number == -1 || number == DISK_FULL) << where();
            }
            if (!row.called_again)
                EXPECT_EQ(injection.calls, n) << "called again after it failed; " << where();
            expect_nothing_lost("");
            expect_next_run_completes();
        }
    }
    injection = {"", 0, 0};
    // The fixture reaches the entries at all: a run that called none would pass in vain.
    EXPECT_GT(total_of_all, 20);
}

INSTANTIATE_TEST_SUITE_P(Options, FaultsTest,
                         ::testing::Values(RunOptions(0), RunOptions(RUN_EXTRA | RUN_NEWER)),
                         [](const ::testing::TestParamInfo<RunOptions> &info) {
                             return info.param ? std::string("ExtraNewer")
                                               : std::string("Defaults");
                         });

}  // namespace
