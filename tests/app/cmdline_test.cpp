// The command-line parser in the test's own process: what each option does to the settings
// and the ignore rules, value options taking the next argument whatever it is, the last error
// raised being the result, preventing the run and changing nothing, and a long list of rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "app/cmdline.h"
#include "app/errors.h"
#include "app/settings.h"
#include "engine/rules.h"
#include "engine/run.h"

namespace {

// The settings and rules that differ from a first start, as "name=value" words.
std::string changes(void)
{
    std::string out;
    auto text = [&out](const char *name, const char *value) {
        if (value[0])
            out += std::string(name) + "=" + value + " ";
    };
    auto number = [&out](const char *name, int32_t value) {
        if (value)
            out += std::string(name) + "=" + std::to_string(value) + " ";
    };
    text("primary", settings.primary);
    text("secondary", settings.secondary);
    text("scrap", settings.scrap);
    text("log_file", settings.log_file);
    number("newer", settings.newer);
    number("extra", settings.extra);
    number("overwrite", settings.overwrite);
    number("log", settings.log);
    number("time_res", settings.time_res);
    int position = 0;
    while (const char *rule = rules_next(&position))
        out += std::string("rule=") + rule + " ";
    if (!out.empty())
        out.pop_back();
    return out;
}

// Every run sets the run state's time resolution; this value shows that none took place.
const int32_t NOT_RUN = -424242;

ErrorBlock *parse(const std::vector<std::string> &arguments, bool *quit)
{
    std::vector<char *> argv = {const_cast<char *>("Twinfolds.exe")};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    return cmdline_parse(static_cast<int>(argv.size()), argv.data(), quit);
}

struct Case {
    std::vector<std::string> arguments;
    int32_t error;  // 0: none
    bool quit;
    std::string changes;
};

TEST(CmdlineTest, OptionsChangeTheSettings)
{
    std::string path259(259, 'x');
    std::string path260(260, 'x');
    const Case cases[] = {
        {{"-primary", "C:\\a|D:\\b", "-secondary", "E:\\c", "-scrap", "F:\\s"}, 0, false,
         "primary=C:\\a|D:\\b secondary=E:\\c scrap=F:\\s"},
        {{"-PRIMARY", "A", "-Secondary", "B", "-ExTrA", "-NEWER", "-OverWrite"}, 0, false,
         "primary=A secondary=B newer=1 extra=1 overwrite=1"},
        {{"-extra", "-newer", "-overwrite", "~EXTRA", "~newer", "~overwrite"}, 0, false, ""},
        // A value option takes the next argument whatever it is.
        {{"-primary", "-quit"}, 0, false, "primary=-quit"},
        {{"-scrap", "S", "~scrap"}, 0, false, ""},
        {{"-log", "L"}, 0, false, "log_file=L log=1"},
        {{"-log", "L", "~log"}, 0, false, "log_file=L"},
        {{"-timeres", " +7 "}, 0, false, "time_res=7"},
        {{"-timeres", "32767"}, 0, false, "time_res=32767"},
        // A time resolution outside 0 to 32767, or not a whole number, is refused: never
        // cut to its digits, held at a limit or read as 0.
        {{"-timeres", "  -12abc"}, ERR_BAD_VALUE, false, ""},
        {{"-timeres", "abc"}, ERR_BAD_VALUE, false, ""},
        {{"-timeres", ""}, ERR_BAD_VALUE, false, ""},
        {{"-timeres", "-1"}, ERR_BAD_VALUE, false, ""},
        {{"-timeres", "32768"}, ERR_BAD_VALUE, false, ""},
        {{"-timeres", "99999999999"}, ERR_BAD_VALUE, false, ""},
        // A blank rule would keep the whole primary out of the run.
        {{"-rule", ""}, ERR_BLANK_RULE, false, ""},
        {{"-rule", "   "}, ERR_BLANK_RULE, false, ""},
        {{"-rule", "a", "-rule", "A", "-rule", "b"}, 0, false, "rule=a rule=b"},
        {{"-rule", "a", "~rule", "-rule", "c"}, 0, false, "rule=c"},
        {{"-primary", path259}, 0, false, "primary=" + path259},
        // Refused rather than cut; the setting keeps its value.
        {{"-primary", path260}, ERR_MAXSTRING, false, ""},
        {{"-log"}, ERR_MISSING_PATH, false, ""},
        {{"-primary"}, ERR_MISSING_PATH, false, ""},
        // The whole line is checked, the last error raised is the result, and a refused line
        // changes nothing.
        {{"-bogus", "-primary", "X"}, ERR_BAD_ARGUMENT, false, ""},
        {{"-primary", "X", "-bogus"}, ERR_BAD_ARGUMENT, false, ""},
        {{"-bogus", "-timeres"}, ERR_MISSING_PATH, false, ""},
        {{"-timeres", "-bogus"}, ERR_BAD_VALUE, false, ""},
        {{"-timeres", "5", "-rule", "a", "-rule", ""}, ERR_BLANK_RULE, false, ""},
        // A misspelt option anywhere prevents the run.
        {{"-quit", "-primry", "P"}, ERR_BAD_ARGUMENT, true, ""},
        {{"primary"}, ERR_BAD_ARGUMENT, false, ""},
        {{""}, ERR_BAD_ARGUMENT, false, ""},
        {{"-"}, ERR_BAD_ARGUMENT, false, ""},
        {{"--quit"}, ERR_BAD_ARGUMENT, false, ""},
        {{"/quit"}, ERR_BAD_ARGUMENT, false, ""},
        {{"-primary=P"}, ERR_BAD_ARGUMENT, false, ""},
        {{"-quit", "-quitx"}, ERR_BAD_ARGUMENT, true, ""},
        // Every value option as the last argument, after "-quit": no run.
        {{"-quit", "-primary"}, ERR_MISSING_PATH, true, ""},
        {{"-quit", "-secondary"}, ERR_MISSING_PATH, true, ""},
        {{"-quit", "-scrap"}, ERR_MISSING_PATH, true, ""},
        {{"-quit", "-log"}, ERR_MISSING_PATH, true, ""},
        {{"-quit", "-rule"}, ERR_MISSING_PATH, true, ""},
        {{"-quit", "-timeres"}, ERR_MISSING_PATH, true, ""},
        {{"-quit", "-secondary", path260}, ERR_MAXSTRING, true, ""},
        {{"-quit", "-scrap", path260}, ERR_MAXSTRING, true, ""},
        {{"-quit", "-log", path260}, ERR_MAXSTRING, true, ""},
        {{"-quit", "-timeres", "99999"}, ERR_BAD_VALUE, true, ""},
        {{"-quit", "-rule", ""}, ERR_BLANK_RULE, true, ""},
        // A Preview is of the "-quit" run: alone it is refused, and a refused line with it
        // previews nothing.
        {{"-preview", "-primary", "X"}, ERR_BAD_ARGUMENT, false, ""},
        {{"-PREVIEW", "-quit", "-primary"}, ERR_MISSING_PATH, true, ""},
    };
    ASSERT_EQ(rules_init(), nullptr);
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &argument : c.arguments)
            trace += argument.substr(0, 20) + " ";
        SCOPED_TRACE(trace);
        settings = Settings{};
        rules_clear();
        run_state.time_resolution = NOT_RUN;
        bool quit = !c.quit;
        ErrorBlock *e = parse(c.arguments, &quit);
        EXPECT_EQ(e ? e->number : 0, c.error) << (e ? e->text : "");
        EXPECT_EQ(quit, c.quit);
        EXPECT_EQ(changes(), c.changes);
        EXPECT_EQ(run_state.time_resolution, NOT_RUN);  // no Synchronise took place
        // Every error here is the command line's own.
        EXPECT_EQ(cmdline_exit_code(e), c.error ? QUIT_BAD_COMMAND : QUIT_COMPLETE);
    }

    // Without an error "-quit" runs; with empty lists the run itself refuses, which is the
    // run's error, not the command line's.
    settings = Settings{};
    run_state.time_resolution = NOT_RUN;
    bool quit = false;
    ErrorBlock *e = parse({"-quit", "-timeres", "5"}, &quit);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "No primary directory is set");
    EXPECT_TRUE(quit);
    EXPECT_EQ(run_state.time_resolution, 5);
    EXPECT_EQ(cmdline_exit_code(e), QUIT_ERROR);
}

// A refused line leaves the settings and the rules as they were, whatever came before the
// fault, and its message names the option and the value.
TEST(CmdlineTest, ARefusedLineChangesNothing)
{
    struct Refusal {
        std::vector<std::string> arguments;
        const char *message;
    };
    const Refusal refusals[] = {
        {{"-quit", "~scrap", "-bogus"},
         "Bad command line argument \"-bogus\": there is no such option"},
        {{"-quit", "-newer", "-bogus"},
         "Bad command line argument \"-bogus\": there is no such option"},
        {{"-scrap", "X", "~rule", "-log"},
         "The command line option -log needs a value after it"},
        {{"-quit", "-timeres", "99999"},
         "-timeres \"99999\": the time resolution is a whole number of hundredths of a second "
         "from 0 to 32767"},
        {{"-quit", "-timeres", "abc"},
         "-timeres \"abc\": the time resolution is a whole number of hundredths of a second "
         "from 0 to 32767"},
        {{"-quit", "-TimeRes", ""},
         "-timeres \"\": the time resolution is a whole number of hundredths of a second "
         "from 0 to 32767"},
        {{"-quit", "~rule", "-rule", ""},
         "-rule \"\": a rule of no characters or only spaces would keep every path out of "
         "the run"},
        {{"-newer", "-preview"},
         "The command line option -preview works out the run of -quit: give -quit with it"},
    };
    ASSERT_EQ(rules_init(), nullptr);
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message);
        settings = Settings{};
        strcpy(settings.primary, "P");
        strcpy(settings.scrap, "C:\\Keep");
        settings.time_res = 200;
        rules_clear();
        ASSERT_EQ(rules_add("C:\\Old"), nullptr);
        std::string before = changes();
        run_state.time_resolution = NOT_RUN;
        bool quit = false;
        ErrorBlock *e = parse(r.arguments, &quit);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->text, r.message);
        EXPECT_EQ(cmdline_exit_code(e), QUIT_BAD_COMMAND);
        EXPECT_EQ(changes(), before);
        EXPECT_EQ(run_state.time_resolution, NOT_RUN);
    }
    settings = Settings{};
    rules_clear();
}

TEST(CmdlineTest, ExitCodeTellsARunsErrorFromABadCommandLine)
{
    // A run that fails is told from a command line that ran nothing, and from a run that
    // only left names alone.
    ASSERT_EQ(rules_init(), nullptr);
    settings = Settings{};
    bool quit = false;
    char missing[MAX_PATH];
    GetTempPathA(sizeof missing, missing);
    strcat(missing, "tf-cmdline-missing-primary");
    ErrorBlock *e = parse({"-quit", "-primary", missing, "-secondary", std::string(missing) + "-s"},
                          &quit);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->text),
              "The primary directory " + std::string(missing) + " does not exist.");
    EXPECT_EQ(cmdline_exit_code(e), QUIT_ERROR);
    RemoveDirectoryA((std::string(missing) + "-s").c_str());
    e = error_from_number(ERR_MIRROR_INCOMPLETE);
    EXPECT_EQ(cmdline_exit_code(e), QUIT_INCOMPLETE);
    e = parse({"-quit", "-bogus"}, &quit);
    EXPECT_EQ(cmdline_exit_code(e), QUIT_BAD_COMMAND);
    settings = Settings{};
}

// A new rule is added unless an equal one, ignoring case, is already there; a list of ten
// thousand rules must still be parsed in moments.
TEST(CmdlineTest, TenThousandRules)
{
    const int count = 10000;
    std::vector<std::string> arguments;
    for (int i = 0; i < count; i++) {
        char rule[64];
        snprintf(rule, sizeof rule, "C:\\Data\\Projects\\Folder\\file%05d.txt", i);
        arguments.push_back("-rule");
        arguments.push_back(rule);
    }
    // Equal to the first rule but for case: not added again.
    arguments.push_back("-rule");
    arguments.push_back("c:\\data\\projects\\folder\\FILE00000.TXT");
    ASSERT_EQ(rules_init(), nullptr);
    bool quit;
    ErrorBlock *e = parse(arguments, &quit);
    ASSERT_EQ(e, nullptr) << e->text;
    std::vector<std::string> listed;
    int position = 0;
    while (const char *rule = rules_next(&position))
        listed.push_back(rule);
    ASSERT_EQ(listed.size(), static_cast<size_t>(count));
    EXPECT_EQ(listed.front(), arguments[1]);
    EXPECT_EQ(listed.back(), arguments[2 * count - 1]);
    EXPECT_TRUE(rules_match("C:\\DATA\\Projects\\Folder\\file09999.txt"));
    rules_clear();
}

}  // namespace
