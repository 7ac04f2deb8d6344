// Typed values: the time resolution with its range, and the rule text of the Options dialog
// split into rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/errors.h"
#include "app/input_text.h"
#include "engine/rules.h"

namespace {

std::vector<std::string> listed()
{
    std::vector<std::string> rules;
    int position = 0;
    while (const char *rule = rules_next(&position))
        rules.push_back(rule);
    return rules;
}

class InputText : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static ErrorTableLink link;
        static bool registered = false;
        if (!registered)
            error_table_register(errors_table(), &link);
        registered = true;
    }
    void SetUp() override { ASSERT_EQ(rules_init(), nullptr); }
    void TearDown() override { rules_clear(); }
};

}  // namespace

TEST_F(InputText, TimeResolutionIsAWholeNumberInsideTheUpDownRange)
{
    struct Case {
        const char *text;
        int32_t value;
    } cases[] = {{"200", 200}, {"0", 0}, {"32767", 32767}, {" 15 ", 15}, {"+7", 7}};
    for (const Case &c : cases) {
        int32_t value = -99;
        EXPECT_EQ(input_text_time_res(c.text, &value), nullptr) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(InputText, TimeResolutionOutsideTheRangeOrNotANumberIsRefused)
{
    // Never cut to a number or held at a limit: "abc" and "" are not 0, "12abc" is not 12.
    for (const char *text : {"32768", "-1", "99999999999", "4294967296", "abc", "", "  ",
                             "12abc", " 15 cs", "0x10", "1,000", "- 5"}) {
        int32_t value = 42;
        ErrorBlock *e = input_text_time_res(text, &value);
        ASSERT_NE(e, nullptr) << text;
        EXPECT_EQ(e->number, ERR_BAD_VALUE);
        EXPECT_STREQ(e->text, "Bad input value");
        EXPECT_EQ(value, 42) << text;
    }
}

TEST_F(InputText, RuleTextSplitsAtControlCharacters)
{
    ASSERT_EQ(rules_add("C:\\Old"), nullptr);
    ASSERT_EQ(input_text_rules_replace("...\\thumbs.db\r\nC:\\Data\\Temp\r\n\r\n   \r\n\x01\x02\r\n"
                                  " padded \tC:\\*.bak\r\nc:\\data\\TEMP"),
              nullptr);
    // Blank lines (a line of spaces too: as a rule it would match every path) and control
    // characters add nothing; spaces belong to their rule; an equal rule in another case is
    // not added twice; the old rule is gone.
    EXPECT_EQ(listed(), (std::vector<std::string>{"...\\thumbs.db", "C:\\Data\\Temp",
                                                  " padded ", "C:\\*.bak"}));
    EXPECT_TRUE(rules_match("D:\\Pics\\Thumbs.db"));
    EXPECT_FALSE(rules_match("C:\\Old\\a.txt"));
}

TEST_F(InputText, EmptyRuleTextLeavesNoRules)
{
    ASSERT_EQ(rules_add("C:\\Old"), nullptr);
    ASSERT_EQ(input_text_rules_replace(""), nullptr);
    EXPECT_TRUE(listed().empty());
    ASSERT_EQ(input_text_rules_replace("\r\n\r\n"), nullptr);
    EXPECT_TRUE(listed().empty());
}
