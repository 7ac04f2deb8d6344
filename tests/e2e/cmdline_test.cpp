// The command-line parser in the test's own process: what each option does to the settings
// and the ignore rules, value options taking the next argument whatever it is, and the last
// error raised being the result. No case here reaches a run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/settings.h"
#include "engine/rules.h"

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
        {{"-timeres", "  -12abc"}, 0, false, "time_res=-12"},
        {{"-timeres", "+7"}, 0, false, "time_res=7"},
        {{"-timeres", "abc"}, 0, false, ""},
        {{"-timeres", "99999999999"}, 0, false, "time_res=2147483647"},
        {{"-rule", "a", "-rule", "A", "-rule", "b"}, 0, false, "rule=a rule=b"},
        {{"-rule", "a", "~rule", "-rule", "c"}, 0, false, "rule=c"},
        {{"-primary", path259}, 0, false, "primary=" + path259},
        // Refused rather than cut; the setting keeps its value.
        {{"-primary", path260}, ERR_MAXSTRING, false, ""},
        {{"-log"}, ERR_MISSING_PATH, false, "log=1"},
        {{"-primary"}, ERR_MISSING_PATH, false, ""},
        // Parsing goes on after an error, and the last error raised is the result.
        {{"-bogus", "-primary", "X"}, ERR_BAD_ARGUMENT, false, "primary=X"},
        {{"-bogus", "-timeres"}, ERR_MISSING_PATH, false, ""},
        {{"-timeres", "-bogus"}, 0, false, ""},
        // A misspelt option anywhere prevents the run.
        {{"-quit", "-primry", "P"}, ERR_BAD_ARGUMENT, true, ""},
        {{"primary"}, ERR_BAD_ARGUMENT, false, ""},
    };
    ASSERT_EQ(rules_init(), nullptr);
    for (const Case &c : cases) {
        std::vector<char *> argv = {const_cast<char *>("Twinfolds.exe")};
        std::string trace;
        for (const std::string &argument : c.arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
            trace += argument.substr(0, 20) + " ";
        }
        SCOPED_TRACE(trace);
        settings = Settings{};
        rules_clear();
        bool quit = !c.quit;
        ErrorBlock *e = cmdline_parse(static_cast<int>(argv.size()), argv.data(), &quit);
        EXPECT_EQ(e ? e->number : 0, c.error) << (e ? e->text : "");
        EXPECT_EQ(quit, c.quit);
        EXPECT_EQ(changes(), c.changes);
    }
}

}  // namespace
