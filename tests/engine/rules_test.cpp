// Ignore rules: the matcher against a table of (rule, path, result), and the rule list with
// its case-insensitive uniqueness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rules.h"
#include "toolkit/base/filing.h"

namespace {

std::vector<std::string> listed()
{
    std::vector<std::string> rules;
    int position = 0;
    while (const char *rule = rules_next(&position))
        rules.push_back(rule);
    return rules;
}

class Rules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rules_init(), nullptr); }
    void TearDown() override { rules_clear(); }
};

}  // namespace

TEST(RulesMatch, Table)
{
    struct Case {
        const char *rule;
        const char *path;
        bool match;
    } cases[] = {
        {"C:\\Data\\Temp", "C:\\Data\\Temp", true},
        {"C:\\Data\\Temp", "c:\\data\\temp\\a.txt", true},   // covers everything below
        {"C:\\Data\\Temp", "C:\\Data\\Temporary", true},     // a plain rule is a prefix
        {"C:\\Data\\Temp", "C:\\Data\\Tem", false},
        {"...\\thumbs.db", "D:\\Pics\\Thumbs.db", true},
        {"...\\thumbs.db", "D:\\Pics\\thumbs.db.old", false},
        {"....bak", "D:\\x\\notes.bak", true},
        {"C:\\Data\\*.txt", "C:\\Data\\a.txt", true},
        {"C:\\Data\\*.txt", "C:\\Data\\a.txt.old", true},
        {"C:\\Data\\*.txt", "C:\\Data\\a.b.txt", false},     // the star stops at the first "."
        {"abc*", "abc", true},
        {"abc*", "abcdef", true},
        {"abc*d", "abc", false},
        {"abc?", "abc", true},                               // "?" takes the end of the path
        {"abc??", "abc", false},
        {"", "C:\\anything", true},
        {"", "", true},
        // No backtracking: a match that needs the star to skip a first "c" is not found.
        {"a*c.txt", "abc.c.txt", false},
        {"a*b*c", "axxbyyc", true},
        // "**": the first star takes exactly one character.
        {"a**b", "axb", true},
        {"a**b", "ab", false},
        {"a**", "a", true},
        {"a?c", "aXc", true},
        {"a\\b", "a/b", false},                              // "\" is an ordinary character
        // Rules from the end.
        {"...", "", true},
        {"...", "C:\\x", true},
        {"...**", "C:\\x", true},
        {"...*.txt", "C:\\a.txt", true},                     // stars after the dots are dropped
        {"...*.txt", "C:\\a.txt.old", false},
        {"...\\a*.txt", "C:\\x\\abc.txt", true},
        {"...\\a*.txt", "C:\\x\\bc.txt", false},             // the star runs off the start
        {"...?", "", false},
        {"...?", "x", true},
        {"...abc", "bc", false},
        {"...abc", "ABC", true},
        {"...a**c", "abc", true},
        {"...a**c", "ac", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules_match_one(c.rule, c.path), c.match) << '"' << c.rule << "\" on \"" << c.path << '"';
}

// Through the filing's keys letters beyond ASCII match ignoring case exactly as names compare,
// and "?" takes one whole character. The Windows test programs run in code page 1252, the
// native ones in UTF-8.
TEST_F(Rules, LettersBeyondAsciiMatchByTheSystemsKeys)
{
    struct Case {
        const char *rule;
        const char *path;
        bool match;
    };
    const Case cases[] = {
#ifdef _WIN32
        {"C:\\Caf\xe9", "c:\\CAF\xc9\\x", true},
        {"...\xe9t\xe9", "D:\\\xc9T\xc9", true},
        {"...\\\xff", "D:\\\x9f", true},
        {"...stra\xdf" "e", "D:\\STRASSE", false},
#else
        {"C:\\Café", "c:\\CAFÉ\\x", true},
        {"...été", "D:\\ÉTÉ", true},
        {"\\Привет мир", "\\ПРИВЕТ МИР\\a", true},
        {"...straße", "D:\\STRASSE", false},
        {"...\u00e9", "D:\\e\u0301", false},
        {"...\\?.txt", "D:\\日.txt", true},
        {"...\\?.txt", "D:\\日本.txt", false},
        {"...\\?本.txt", "D:\\日本.txt", true},
        {"D:\\?\\x", "D:\\😀\\x", true},
        {"D:\\?*Ω", "D:\\Σ日ω", true},
#endif
    };
    for (const Case &c : cases) {
        rules_clear();
        ASSERT_EQ(rules_add(c.rule), nullptr);
        EXPECT_EQ(rules_match(c.path, filing_system()->name_key), c.match) << '"' << c.rule << "\" on \"" << c.path << '"';
    }
}

TEST_F(Rules, ListMatchesAnyRuleInOrder)
{
    EXPECT_FALSE(rules_match("C:\\Data\\a.txt"));   // an empty list matches nothing
    ASSERT_EQ(rules_add("C:\\Temp"), nullptr);
    ASSERT_EQ(rules_add("...\\thumbs.db"), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"C:\\Temp", "...\\thumbs.db"}));
    EXPECT_TRUE(rules_match("D:\\Pics\\THUMBS.DB"));
    EXPECT_FALSE(rules_match("Z:\\x"));
    rules_clear();
    EXPECT_TRUE(listed().empty());
    ASSERT_EQ(rules_add("C:\\Temp"), nullptr);
    EXPECT_TRUE(rules_match("c:\\temp\\x"));
    EXPECT_FALSE(rules_match("D:\\Pics\\Thumbs.db"));
}

TEST_F(Rules, EqualRulesIgnoringCaseAreAddedOnce)
{
    ASSERT_EQ(rules_add("c:\\temp"), nullptr);
    ASSERT_EQ(rules_add("C:\\TEMP"), nullptr);
    ASSERT_EQ(rules_add("c:\\temp2"), nullptr);
    ASSERT_EQ(rules_add("C:\\Temp2"), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"c:\\temp", "c:\\temp2"}));
}

// A blank rule would match every path and so keep the whole primary out of a run, while the
// secondary's own files would still be removed.
TEST_F(Rules, BlankRulesAreRefused)
{
    ASSERT_EQ(rules_add("C:\\Temp"), nullptr);
    for (const char *text : {"", " ", "   "}) {
        ErrorBlock *e = rules_add(text);
        ASSERT_NE(e, nullptr) << '"' << text << '"';
        EXPECT_EQ(e->number, ERR_BLANK_RULE);
        EXPECT_TRUE(rules_blank(text));
    }
    EXPECT_FALSE(rules_blank(" a "));
    EXPECT_EQ(listed(), (std::vector<std::string>{"C:\\Temp"}));
    EXPECT_FALSE(rules_match("C:\\Data\\a.txt"));
}

TEST_F(Rules, LongAndManyRulesAreKept)
{
    // Past several growth steps of the list block: every rule stays whole and in order.
    std::vector<std::string> added;
    for (int i = 0; i < 200; i++) {
        added.push_back("...\\" + std::string(i % 37 + 1, 'a' + i % 26) + std::to_string(i));
        ASSERT_EQ(rules_add(added.back().c_str()), nullptr);
    }
    std::string path(2000, 'x');
    added.push_back(path);
    ASSERT_EQ(rules_add(path.c_str()), nullptr);
    EXPECT_EQ(listed(), added);
    EXPECT_TRUE(rules_match((path + "\\below").c_str()));
    EXPECT_TRUE(rules_match(("D:\\" + added[123].substr(4)).c_str()));
    EXPECT_FALSE(rules_match(("D:\\" + added[123].substr(4) + ".old").c_str()));
}
