// A directory copied whole on several copiers: the same tree, file times, modes, log and
// result as on one copier; a full disk at one of its files, which leaves nothing half made
// under its own name and is repaired by the next run; and a cancel part-way, which ends the
// run at once and stops the copies not yet made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "posix_fixture.h"
#include "toolkit/base/filing.h"

namespace {

using fixture::DIR_MARK;
using fixture::Listing;

const int32_t CANCELLED = 0x106;
const int32_t DISK_FULL = 112;
const int COPIER_COUNTS[] = {1, 4, 16};

// n files in directory dir of listing, each with contents of its own and of its own length.
void add_files(Listing *listing, const std::string &dir, int n)
{
    (*listing)[dir] = DIR_MARK;
    for (int i = 0; i < n; i++)
        (*listing)[dir + "\\f" + std::to_string(i) + ".txt"] = std::string(i % 97 + 1, 'a' + i % 26);
}

Listing many_files(void)
{
    Listing listing;
    add_files(&listing, "d", 400);
    return listing;
}

Listing nested(void)
{
    Listing listing;
    add_files(&listing, "d", 5);
    add_files(&listing, "d\\a", 30);
    add_files(&listing, "d\\a\\b", 1);
    add_files(&listing, "d\\a\\b\\c", 60);
    add_files(&listing, "d\\z", 12);
    listing["d\\empty"] = DIR_MARK;
    listing["k.txt"] = "k";
    return listing;
}

// What a run left: its result and error, the secondary with every file's mode and time, and
// the log's lines, with the run's directory written as {D} and the header's time left out.
struct Outcome {
    int32_t result;
    std::string error;
    Listing secondary;
    std::map<std::string, std::string> stats;
    std::vector<std::string> log;
};

std::map<std::string, std::string> stats_of(const std::string &root, const Listing &listing)
{
    std::map<std::string, std::string> out;
    for (const auto &item : listing) {
        struct stat st;
        if (item.second == DIR_MARK || lstat(fixture::native_path(root + "\\" + item.first).c_str(), &st) != 0)
            continue;
        out[item.first] = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
    }
    return out;
}

std::string with_dir_marked(std::string text, const std::string &dir)
{
    for (size_t p = text.find(dir); p != std::string::npos; p = text.find(dir))
        text.replace(p, dir.size(), "{D}");
    return text;
}

std::vector<std::string> log_lines(const std::string &dir)
{
    std::vector<std::string> out;
    for (const std::string &line : fixture::lines_of(fixture::read_file(dir + "\\log.txt", ""))) {
        if (line.rfind("Twinfolds at ", 0) != 0)
            out.push_back(with_dir_marked(line, dir));
    }
    return out;
}

// The filing of the fault: the system's, but for the copy of one file, named by the end of
// its path, which fails with a full disk before anything is written; every copy is counted.
std::string failing_file;
std::atomic<int> copies_made;

const Filing &base(void)
{
    return *filing_system();
}

const Filing faulty_filing = [] {
    Filing f = base();
    f.copy_new = [](const char *source, const char *destination, const char *named) {
        copies_made++;
        std::string name = named;
        if (!failing_file.empty() && name.size() > failing_file.size() &&
            name.compare(name.size() - failing_file.size(), failing_file.size(), failing_file) == 0)
            return error_from_format(DISK_FULL, "There is not enough space on the disk (%s)", named);
        return base().copy_new(source, destination, named);
    };
    return f;
}();

class CopiersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = fixture::unique_path("tf_copiers_");
        ASSERT_TRUE(fixture::make_directory(base_));
        ASSERT_EQ(rules_init(), nullptr);
        failing_file.clear();
    }
    void TearDown() override
    {
        failing_file.clear();
        fixture::remove_tree(base_);
    }

    // A fresh directory for a run: P made from primary, the secondary S still to come.
    std::string fresh(const std::string &name, const Listing &primary, bool fifo = false)
    {
        std::string dir = base_ + "\\" + name;
        fixture::make_directory(dir);
        fixture::make_tree(dir + "\\P", primary);
        chmod(fixture::native_path(dir + "\\P\\d\\f1.txt").c_str(), 0444);
        if (fifo)
            mkfifo(fixture::native_path(dir + "\\P\\d\\pipe").c_str(), 0666);
        return dir;
    }

    // A Synchronise of dir's P into its S on copiers, with the record of partial copies kept
    // as the program keeps it, so that what a run leaves recorded is there for the next.
    Outcome run(const std::string &dir, int copiers)
    {
        ::Run record;  // the engine's run, not the test's
        run_init(&record, &faulty_filing, 0, 0);
        record.copiers = copiers;
        strcpy(run_state.partials_key, "copiers");
        ErrorBlock *e = run_lists(&record, (dir + "\\P").c_str(), (dir + "\\S").c_str(), "",
                                  (dir + "\\log.txt").c_str());
        Outcome outcome = {e ? e->number : -1, with_dir_marked(e ? e->text : "", dir), {}, {}, {}};
        run_free(&record);
        run_state.partials_key[0] = 0;
        outcome.secondary = fixture::tree_listing(dir + "\\S");
        outcome.stats = stats_of(dir + "\\S", outcome.secondary);
        outcome.log = log_lines(dir);
        return outcome;
    }

    std::string base_;
};

struct TreeCase {
    const char *name;
    Listing (*primary)(void);
    bool fifo;  // a FIFO in the directory, left alone with a line in the log
};

const TreeCase tree_cases[] = {
    {"many files in one directory", many_files, false},
    {"files at every depth and an empty directory", nested, false},
    {"a FIFO among the files", many_files, true},
};

TEST_F(CopiersTest, DirectoryCopiedWholeIsTheSameOnSeveralCopiersAsOnOne)
{
    for (const TreeCase &c : tree_cases) {
        SCOPED_TRACE(c.name);
        Listing primary = c.primary();
        Outcome one;
        for (int copiers : COPIER_COUNTS) {
            SCOPED_TRACE("copiers " + std::to_string(copiers));
            std::string dir = fresh(std::string(c.name) + " " + std::to_string(copiers), primary, c.fifo);
            Outcome outcome = run(dir, copiers);
            if (copiers == 1) {
                one = outcome;
                EXPECT_EQ(outcome.secondary, primary);
                EXPECT_EQ(outcome.result, c.fifo ? ERR_MIRROR_INCOMPLETE : -1);
                EXPECT_EQ(outcome.stats, stats_of(dir + "\\P", primary));
                continue;
            }
            EXPECT_EQ(outcome.result, one.result);
            EXPECT_EQ(outcome.secondary, one.secondary);
            EXPECT_EQ(outcome.stats, one.stats);
            EXPECT_EQ(outcome.log, one.log);
        }
    }
}

struct FaultCase {
    const char *name;
    Listing (*primary)(void);
    const char *failing;  // the end of the path of the file whose copy fails
};

const FaultCase fault_cases[] = {
    {"the first file", many_files, "\\d\\f0.txt"},
    {"a file in the middle", many_files, "\\d\\f250.txt"},
    {"the last file", many_files, "\\d\\f99.txt"},
    {"a file deep down", nested, "\\d\\a\\b\\c\\f7.txt"},
};

TEST_F(CopiersTest, FullDiskLeavesNothingHalfMadeAndTheNextRunRepairsIt)
{
    for (const FaultCase &c : fault_cases) {
        SCOPED_TRACE(c.name);
        Listing primary = c.primary();
        Outcome one;
        for (int copiers : COPIER_COUNTS) {
            SCOPED_TRACE("copiers " + std::to_string(copiers));
            std::string dir = fresh(std::string(c.name) + " " + std::to_string(copiers), primary);
            failing_file = c.failing;
            Outcome outcome = run(dir, copiers);
            failing_file.clear();
            EXPECT_EQ(outcome.result, DISK_FULL) << outcome.error;
            EXPECT_NE(outcome.error.find(c.failing), std::string::npos) << outcome.error;
            // The directory goes whole or not at all, and nothing after it is begun.
            EXPECT_EQ(outcome.secondary, Listing());
            if (copiers == 1)
                one = outcome;
            EXPECT_EQ(outcome.error, one.error);
            EXPECT_EQ(outcome.log, one.log);

            Outcome next = run(dir, copiers);
            EXPECT_EQ(next.result, -1) << next.error;
            EXPECT_EQ(next.secondary, primary);
        }
    }
}

// The note hook cancels at its n-th call and notes when it did.
struct NoteState {
    int at;
    int calls;
    std::chrono::steady_clock::time_point cancelled;
};
NoteState notes;

ErrorBlock *cancelling_noter(const char *)
{
    if (++notes.calls != notes.at)
        return nullptr;
    notes.cancelled = std::chrono::steady_clock::now();
    return error_from_format(CANCELLED, "Cancelled!");
}

TEST_F(CopiersTest, CancelPartWayEndsAtOnceAndTheNextRunRepairsIt)
{
    const int MANY = 3000;
    const int CANCEL_AT = 200;
    Listing primary;
    add_files(&primary, "d", MANY);
    ProgressNoter previous = progress_set_noter(cancelling_noter);
    for (int copiers : COPIER_COUNTS) {
        SCOPED_TRACE("copiers " + std::to_string(copiers));
        std::string dir = fresh("cancel " + std::to_string(copiers), primary);
        notes = {CANCEL_AT, 0, {}};
        copies_made = 0;
        Outcome outcome = run(dir, copiers);
        auto ended = std::chrono::steady_clock::now();
        EXPECT_EQ(outcome.result, CANCELLED) << outcome.error;
        EXPECT_EQ(notes.calls, CANCEL_AT) << "notes taken after the cancel";
        EXPECT_LT(ended - notes.cancelled, std::chrono::seconds(1));
        // A copy is handed over after a note only: none after the cancel.
        EXPECT_LE(copies_made.load(), CANCEL_AT);
        // Only the directory's partial copy is there, and in it only whole files.
        EXPECT_EQ(outcome.secondary.count("d"), 0u);
        for (const auto &item : outcome.secondary) {
            size_t slash = item.first.find('\\');
            if (slash != std::string::npos) {
                EXPECT_EQ(item.second, primary.at("d" + item.first.substr(slash))) << item.first;
            }
        }
        EXPECT_NE(std::find(outcome.log.begin(), outcome.log.end(), "error:Cancelled!"), outcome.log.end());

        notes = {0, 0, {}};
        Outcome next = run(dir, copiers);
        EXPECT_EQ(next.result, -1) << next.error;
        EXPECT_EQ(next.secondary, primary);
    }
    progress_set_noter(previous);
}

}  // namespace
