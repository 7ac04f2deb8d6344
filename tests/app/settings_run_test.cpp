// The engine call that every run builds from a settings value: what each setting gives the
// call, and the "-quit" run doing what that call does for the settings its line left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/settings.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "engine/tree.h"
#include "fixture.h"

namespace {

Settings with_texts(void)
{
    Settings s = {};
    strcpy(s.primary, "C:\\P1|C:\\P2");
    strcpy(s.secondary, "D:\\S1|D:\\S2");
    strcpy(s.scrap, "E:\\Scrap");
    strcpy(s.log_file, "F:\\run.log");
    s.time_res = 250;
    return s;
}

TEST(SettingsRun, TheCallComesFromTheValueGiven)
{
    struct Case {
        const char *what;
        int32_t newer, extra, overwrite, log, log_append;
        bool compare;
        bool logs;
        RunOptions options;
    };
    const Case cases[] = {
        {"nothing on", 0, 0, 0, 0, 0, false, false, 0},
        // Logging afresh unless the log is appended to.
        {"logging", 0, 0, 0, 1, 0, false, true, 0},
        {"logging appended", 0, 0, 0, 1, 1, false, true, RUN_APPEND},
        // A Compare writes its report, never the log.
        {"compare with logging", 0, 0, 0, 1, 0, true, false, RUN_COMPARE},
        {"append without logging", 0, 0, 0, 0, 1, false, false, RUN_APPEND},
        {"newer", 1, 0, 0, 0, 0, false, false, RUN_NEWER},
        {"extra", 0, 1, 0, 0, 0, false, false, RUN_EXTRA},
        {"overwrite", 0, 0, 1, 0, 0, false, false, RUN_OVERWRITE},
        {"every option", 1, 1, 1, 1, 1, false, true,
         RUN_NEWER | RUN_EXTRA | RUN_OVERWRITE | RUN_APPEND},
        {"compare with every option", 1, 1, 1, 0, 0, true, false,
         RUN_NEWER | RUN_EXTRA | RUN_OVERWRITE | RUN_COMPARE},
    };
    // The program's own settings differ in every field: the call must read the value it is
    // given, which for the main window and the command line is the same one.
    settings = Settings{};
    strcpy(settings.primary, "other");
    settings.newer = settings.extra = settings.overwrite = settings.log = 1;
    settings.time_res = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s = with_texts();
        s.newer = c.newer;
        s.extra = c.extra;
        s.overwrite = c.overwrite;
        s.log = c.log;
        s.log_append = c.log_append;
        SettingsRunCall call = settings_run_call(&s, c.compare);
        EXPECT_EQ(call.primary, s.primary);
        EXPECT_EQ(call.secondary, s.secondary);
        EXPECT_EQ(call.scrap, s.scrap);
        EXPECT_EQ(call.log_file, c.logs ? s.log_file : nullptr);
        EXPECT_EQ(call.options, c.options);
        EXPECT_EQ(call.time_res, 250);
    }
    settings = Settings{};
}

// The auto-increment box asks the engine for a scrap folder per run, with every other option
// as it is, and leaves the rest of the call alone.
TEST(SettingsRun, AutoIncrementAddsTheScrapHistoryBit)
{
    for (bool compare : {false, true}) {
        SCOPED_TRACE(compare ? "compare" : "synchronise");
        Settings s = with_texts();
        s.newer = 1;
        SettingsRunCall plain = settings_run_call(&s, compare);
        EXPECT_EQ(plain.options & RUN_SCRAP_HISTORY, 0u);
        s.scrap_history = 1;
        SettingsRunCall call = settings_run_call(&s, compare);
        EXPECT_EQ(call.options, plain.options | RUN_SCRAP_HISTORY);
        EXPECT_EQ(call.scrap, s.scrap);
    }
}

// The "-quit" run and a run of the settings value that its line leaves behave alike on twin
// trees: the same copies and the same log, so the command line makes no call of its own.
TEST(SettingsRun, TheQuitRunIsTheRunOfItsSettings)
{
    ASSERT_EQ(rules_init(), nullptr);
    const fixture::Listing primary = {{"a.txt", "newer text"}, {"both.txt", "same"}};
    const fixture::Listing secondary = {{"a.txt", "old"}, {"both.txt", "same"},
                                        {"x.txt", "only here"}};
    const fixture::TempTree trees[2] = {fixture::TempTree("tf-settings-run-"),
                                        fixture::TempTree("tf-settings-run-")};
    const std::string roots[2] = {trees[0].root(), trees[1].root()};
    for (const std::string &root : roots) {
        fixture::make_tree(root + "\\P", primary);
        fixture::make_tree(root + "\\S", secondary);
    }

    settings = Settings{};
    rules_clear();
    std::vector<std::string> arguments = {"Twinfolds.exe", "-quit",  "-primary",
                                          roots[0] + "\\P", "-secondary", roots[0] + "\\S",
                                          "-log", roots[0] + "\\run.log", "-extra"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    bool quit = false;
    ErrorBlock *e = cmdline_parse(static_cast<int>(argv.size()), argv.data(), &quit);
    ASSERT_EQ(e, nullptr) << e->text;
    ASSERT_TRUE(quit);

    Settings twin = settings;
    strcpy(twin.primary, (roots[1] + "\\P").c_str());
    strcpy(twin.secondary, (roots[1] + "\\S").c_str());
    strcpy(twin.log_file, (roots[1] + "\\run.log").c_str());
    e = settings_run(&twin, false);
    ASSERT_EQ(e, nullptr) << e->text;

    std::vector<std::string> logs[2];
    for (int i = 0; i < 2; i++) {
        std::string log = fixture::read_file(roots[i] + "\\run.log");
        for (size_t at; (at = log.find(roots[i])) != std::string::npos;)
            log.replace(at, roots[i].size(), "<root>");
        logs[i] = fixture::log_lines_of(log);
    }
    for (const char *tree : {"\\P", "\\S"})
        EXPECT_EQ(fixture::tree_listing(roots[0] + tree), fixture::tree_listing(roots[1] + tree));
    EXPECT_EQ(logs[0].front(), "Twinfolds at <now>");  // the log was written
    EXPECT_EQ(logs[0], logs[1]);
    // The extra file came to the primary: the option went into the call.
    EXPECT_EQ(fixture::read_file(roots[0] + "\\P\\x.txt"), "only here");
    settings = Settings{};
}

// The stored setting decides, through the whole call, whether a Synchronise adds to the log
// or replaces it; a log that another program holds keeps what it held.
TEST(SettingsRun, AppendDecidesWhetherTheOldLogStays)
{
    ASSERT_EQ(rules_init(), nullptr);
    const fixture::TempTree tree("tf-settings-append-");
    const std::string root = tree.root();
    const std::string log = root + "\\run.log";
    const std::string old_log = "an earlier log\r\n";
    fixture::make_tree(root + "\\P", {{"a.txt", "a"}});
    Settings s = {};
    strcpy(s.primary, (root + "\\P").c_str());
    strcpy(s.secondary, (root + "\\S").c_str());
    strcpy(s.log_file, log.c_str());
    s.log = 1;
    rules_clear();
    for (int32_t append : {1, 0}) {
        SCOPED_TRACE(append);
        s.log_append = append;
        fixture::write_file(log, old_log);
        ErrorBlock *e = settings_run(&s, false);
        ASSERT_EQ(e, nullptr) << e->text;
        std::string text = fixture::read_file(log);
        EXPECT_EQ(text.rfind(old_log, 0) == 0, append == 1) << text;
        EXPECT_NE(text.find("Twinfolds at "), std::string::npos) << text;

        // Held open by another program that lets no one else write: the run fails on the
        // log and the old log is whole.
        fixture::write_file(log, old_log);
        HANDLE held = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        e = settings_run(&s, false);
        CloseHandle(held);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(std::string(e->text).find("run.log"), std::string::npos) << e->text;
        EXPECT_EQ(fixture::read_file(log), old_log);
    }
    settings = Settings{};
}

}  // namespace
