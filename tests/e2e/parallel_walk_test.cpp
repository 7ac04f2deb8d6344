// The walk of both trees ahead of the merge by worker processes: a run with workers makes the
// same log, the same exit code, the same boxes and the same trees as the single walk, on
// trees made to stress the order of the walk and the changes it makes; and its workers never
// outlive it, even when it is killed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/program.h"
#include "program_start.h"
#include "window_search.h"

namespace {

// What each case's maker script starts with: trees made in Python on the Linux side, so that
// objects Windows cannot make (FIFOs, names with ":", links) can be in them. Times are fixed:
// OLD for what is the same on both sides, NEW for what a side changed. Both trees start with
// a ballast of 421 directories, walked first: the program starts its workers only once a run
// has listed 250 directories, so that the case itself is walked with them.
const char maker_prelude[] = R"(import os
OLD, NEW = 1500000000, 1600000000
def put(path, text, when=OLD):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
    os.utime(path, (when, when))
def tree(root, depth, width, files, text='same'):
    os.makedirs(root, exist_ok=True)
    for i in range(files):
        put(f'{root}/f{i}.txt', f'{text} {i}')
    if depth > 0:
        for j in range(width):
            tree(f'{root}/d{j}', depth - 1, width, files, text)
def both(relative, depth, width, files):
    tree('P/' + relative, depth, width, files)
    tree('S/' + relative, depth, width, files)
both('ballast', 2, 20, 0)
)";

struct Case {
    const char *name;
    const char *maker;  // Python, run in the case's directory, making P and S
    std::vector<std::string> options;
    unsigned long exit_code;
};

const Case cases[] = {
    {"changes on both sides",
     "both('', 3, 3, 2)\n"
     "put('P/d0/d1/f0.txt', 'newer in the primary', NEW)\n"
     "put('S/d1/f1.txt', 'newer in the secondary', NEW)\n"
     "put('P/d2/d2/new.txt', 'only in the primary')\n"
     "put('S/d2/d0/extra.txt', 'only in the secondary')\n"
     "tree('S/d1/d1/back', 2, 2, 1, 'copied back')\n"
     "os.remove('P/d0/f0.txt')\n",
     {"-newer", "-extra"}, 0},
    {"deep tree",
     "both('/'.join(['deep'] * 40), 0, 0, 1)\n"
     "put('P/' + '/'.join(['deep'] * 40) + '/new.txt', 'at the bottom')\n"
     "put('S/' + '/'.join(['deep'] * 20) + '/extra.txt', 'half way')\n",
     {}, 0},
    {"wide tree",
     "both('', 1, 400, 2)\n"
     "[put(f'P/d{j}/f0.txt', 'changed', NEW) for j in range(0, 400, 7)]\n"
     "[os.remove(f'S/d{j}/f1.txt') for j in range(3, 400, 11)]\n",
     {}, 0},
    {"a directory copied whole",
     "both('', 2, 2, 1)\n"
     "tree('P/d0/whole', 3, 3, 2, 'copied whole')\n"
     "tree('P/whole too', 2, 3, 1, 'copied whole')\n",
     {}, 0},
    {"a directory removed",
     "both('', 2, 2, 1)\n"
     "tree('S/d1/gone', 3, 3, 2, 'removed')\n"
     "tree('S/gone too', 2, 2, 1, 'removed')\n",
     {}, 0},
    {"entries that cannot be used",
     "both('', 2, 2, 1)\n"
     "os.mkfifo('P/d0/pipe')\n"
     "os.mkfifo('S/d1/pipe')\n"
     "put('P/d1/a:b.txt', 'a name Windows forbids')\n"
     "tree('S/d0/c:d', 1, 1, 1, 'a directory Windows cannot name')\n"
     "os.symlink('/nonexistent', 'P/d0/dangling')\n"
     "os.symlink(os.path.abspath('P/d1'), 'S/d0/linked')\n"
     "put('P/d1/d1/new.txt', 'beside them')\n",
     {}, 2},
};

// The worker processes of a program: those of its own executable that it started.
int workers_of(DWORD program)
{
    return fixture::children_named(program, "Twinfolds.exe");
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ParallelWalkTest : public ::testing::Test {
protected:
    void SetUp() override { forget_settings(); }
    void TearDown() override { forget_settings(); }

    std::string path(const std::string &relative) const { return tree_.path(relative); }

    // Makes the case's trees twice over, in 1 and in 4.
    void make(const Case &c)
    {
        fixture::write_file(path("make.py"), std::string(maker_prelude) + c.maker);
        ASSERT_TRUE(fixture::run_unix_script(
            tree_.root(), "mkdir T && cd T && python3 ../make.py && cd .. && cp -a T 1 && cp -a T 4"));
    }

    // The run of copy (1 or 4) with that many workers: its exit code, its boxes and its log,
    // with the copy's name made "T", and then the listing of everything in the copy (but the
    // times of directories, which are those of the run).
    std::vector<std::string> run(const Case &c, const std::string &copy)
    {
        std::vector<std::string> arguments = {"-quit", "-primary", path(copy + "\\P"),
                                              "-secondary", path(copy + "\\S"), "-scrap",
                                              path(copy + "\\X"), "-log", path(copy + "\\log.txt"),
                                              "-workers", copy, "~newer", "~extra", "~overwrite"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProgramRun result = program_run(arguments);
        std::vector<std::string> seen = {"exit code " + std::to_string(result.exit_code)};
        const std::string from = path(copy) + "\\";
        const std::string to = path("T") + "\\";
        for (const std::string &box : result.boxes)
            seen.push_back("box: " + replaced(box, from, to));
        for (const std::string &line : log_lines(path(copy + "\\log.txt")))
            seen.push_back(replaced(line, from, to));
        EXPECT_TRUE(fixture::run_unix_script(
            path(copy), "mkdir -p X && find P S X \\( -type d -printf '%p\\n' \\) -o "
                        "-printf '%p %y %s %T@ %l\\n' | LC_ALL=C sort > ../" + copy + ".list"));
        for (const std::string &line : fixture::log_lines_of(replaced(read_file(path(copy + ".list")), "\n", "\r\n")))
            seen.push_back(line);
        return seen;
    }

    fixture::TempTree tree_{"tf-parallel-"};
};

TEST_F(ParallelWalkTest, RunsWithWorkersMakeWhatTheSingleWalkMakes)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(c);
        std::vector<std::string> single = run(c, "1");
        std::vector<std::string> parallel = run(c, "4");
        ASSERT_GT(single.size(), 2u);
        EXPECT_EQ(single[0], "exit code " + std::to_string(c.exit_code));
        // The log's header: a log, not nothing against nothing.
        EXPECT_NE(std::find(single.begin(), single.end(), "Twinfolds at <now>"), single.end());
        EXPECT_EQ(parallel, single);
        ASSERT_TRUE(fixture::remove_tree_unix(tree_.root() + "\\T"));
        ASSERT_TRUE(fixture::remove_tree_unix(tree_.root() + "\\1"));
        ASSERT_TRUE(fixture::remove_tree_unix(tree_.root() + "\\4"));
    }
}

// Killed in the middle of its walk, the program takes its workers with it: they are in a job
// that ends them when its last handle closes, which the end of the program does.
TEST_F(ParallelWalkTest, AKilledRunLeavesNoWorkerBehind)
{
    fixture::write_file(path("make.py"), std::string(maker_prelude) + "both('', 3, 12, 1)\n");
    ASSERT_TRUE(fixture::run_unix_script(tree_.root(), "mkdir T && cd T && python3 ../make.py"));
    fixture::Program program(fixture::from_environment("TF_PROGRAM"),
                             {"-quit", "-primary", path("T\\P"), "-secondary", path("T\\S"),
                              "-workers", "4"});
    ASSERT_TRUE(program.started());
    DWORD id = program.id();
    EXPECT_TRUE(fixture::wait_for([&] { return workers_of(id) == 4; }, 20000));
    EXPECT_FALSE(program.ended(0));  // still walking
    ASSERT_TRUE(TerminateProcess(program.handle(), 7));
    EXPECT_TRUE(program.ended(5000));
    EXPECT_TRUE(fixture::wait_for([&] { return workers_of(id) == 0; }, 5000)) << workers_of(id);
    ASSERT_TRUE(fixture::remove_tree_unix(tree_.root() + "\\T"));
}

}  // namespace
