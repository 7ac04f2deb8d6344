// The log over several runs through the POSIX filing: a run that appends adds its blocks to the
// old log, a run that does not replaces it with its own blocks (one for each pair), and a log
// that cannot be opened keeps what it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "posix_fixture.h"
#include "toolkit/base/filing.h"

namespace {

const char OLD_LOG[] = "an earlier log\r\n";

// The system's filing with every log open refused, as when another program holds the file.
const Filing locked_log_filing = [] {
    Filing f = *filing_system();
    f.stream_open = [](const char *path, char, FilingStream **stream_out) {
        *stream_out = nullptr;
        return error_from_format(32, "The process cannot access the file %s", path);
    };
    return f;
}();

class LogRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = fixture::unique_path("tf_log_");
        ASSERT_TRUE(fixture::make_directory(base_));
        ASSERT_EQ(rules_init(), nullptr);
        for (const char *name : {"P1", "S1", "P2", "S2"})
            fixture::make_tree(root(name), {{"k.txt", "k"}});
        fixture::write_file(log(), OLD_LOG);
    }
    void TearDown() override
    {
        fixture::remove_tree(base_);
    }

    std::string root(const char *name) const
    {
        return base_ + "\\" + name;
    }
    std::string log() const
    {
        return root("run.log");
    }

    // A Synchronise of the two pairs, each with a new file of its own to copy, logged.
    ErrorBlock *synchronise_two_pairs(const Filing *filing, RunOptions options, int serial)
    {
        std::string name = "new" + std::to_string(serial) + ".txt";
        fixture::write_file(root("P1") + "\\" + name, "1");
        fixture::write_file(root("P2") + "\\" + name, "2");
        ::Run run;
        run_init(&run, filing, options, 0);
        ErrorBlock *e = run_lists(&run, (root("P1") + "|" + root("P2")).c_str(),
                                  (root("S1") + "|" + root("S2")).c_str(), "", log().c_str());
        run_free(&run);
        return e;
    }

    // The log's lines that begin a block or name a copy, in order.
    std::vector<std::string> heads_and_copies() const
    {
        std::vector<std::string> out;
        for (const std::string &line : fixture::lines_of(fixture::read_file(log()))) {
            if (line.rfind("Twinfolds at ", 0) == 0)
                out.push_back("block");
            else if (line.rfind("copy:", 0) == 0)
                out.push_back(line.substr(line.rfind('\\') + 1));
            else if (line == "an earlier log")
                out.push_back(line);
        }
        return out;
    }

    std::string base_;
};

TEST_F(LogRuns, AppendKeepsTheOldLogAndEachRunOtherwiseReplacesIt)
{
    struct Case {
        const char *what;
        RunOptions options;
        std::vector<std::string> after_two_runs;
    };
    const Case cases[] = {
        {"appended", RUN_APPEND,
         {"an earlier log", "block", "new1.txt", "block", "new1.txt", "block", "new2.txt",
          "block", "new2.txt"}},
        // The second pair of a run adds to the block of the first: only the run's first
        // open replaces the log.
        {"afresh", 0, {"block", "new2.txt", "block", "new2.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture::write_file(log(), OLD_LOG);
        for (int serial = 1; serial <= 2; serial++) {
            ErrorBlock *e = synchronise_two_pairs(filing_system(), c.options, serial);
            ASSERT_EQ(e, nullptr) << e->text;
            fixture::remove_tree(root("P1") + "\\new" + std::to_string(serial) + ".txt");
            fixture::remove_tree(root("P2") + "\\new" + std::to_string(serial) + ".txt");
        }
        EXPECT_EQ(heads_and_copies(), c.after_two_runs);
    }
}

TEST_F(LogRuns, ALogThatCannotBeOpenedKeepsWhatItHeld)
{
    for (RunOptions options : {RunOptions(0), RunOptions(RUN_APPEND)}) {
        SCOPED_TRACE(options);
        ErrorBlock *e = synchronise_two_pairs(&locked_log_filing, options, 1);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(std::string(e->text).find("run.log"), std::string::npos) << e->text;
        EXPECT_EQ(fixture::read_file(log()), OLD_LOG);
        fixture::remove_tree(root("P1") + "\\new1.txt");
        fixture::remove_tree(root("P2") + "\\new1.txt");
    }
}

}  // namespace
