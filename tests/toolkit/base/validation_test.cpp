// Validation strings: walking, finding, locating, replacing and escaping commands, condition
// expressions and click flags, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/base/validation.h"

namespace {

// Every command of a string as "letter:argument", through validation_next_command.
std::vector<std::string> commands(const char *string)
{
    // The returned pointer is where the next call resumes, so the walk needs no state of its own
    // and stops once it stands on the terminator.
    std::vector<std::string> out;
    for (const char *p = string; *p;) {
        char letter;
        char argument[1024];
        p = validation_next_command(p, &letter, argument, sizeof argument);
        // A step can end without having found a command, as for a lone trailing backslash. The
        // letter is then zero and nothing is listed.
        if (letter)
            out.push_back(std::string(1, letter) + ":" + argument);
    }
    return out;
}

// Text in front of the first backslash counts as an s command, so "abc" gives "s:abc". Inside an
// argument a doubled backslash is read as one character and does not start a command.
TEST(Validation, WalksCommandsWithTheirUnescapedArguments)
{
    struct Case {
        const char *string;
        std::vector<std::string> expected;
    } cases[] = {
        {"abc", {"s:abc"}},
        {"\\sa\\\\b", {"s:a\\b"}},
        {"\\V\\C\\K1\\OS+P\\apgright", {"V:", "C:", "K:1", "O:S+P", "a:pgright"}},
        {"lead\\C", {"s:lead", "C:"}},
        // A first backslash always starts a command, even before a second one.
        {"\\\\x\\C", {"\\:x", "C:"}},
        // A trailing lone backslash ends the string and starts nothing.
        {"\\sx\\", {"s:x"}},
        {"\\sx\\\\\\", {"s:x\\"}},
        {"\\", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commands(c.string), c.expected) << c.string;
}

// Finding copies the argument out with its escapes undone, while locating returns pointers into
// the string itself. The same s argument is therefore a\b from the first and still a\\b from the
// second.
TEST(Validation, FindAndLocateTheFirstCommandOfALetter)
{
    const char *string = "\\sa\\\\b\\K1\\K2\\E3";
    char buffer[64];
    EXPECT_STREQ(validation_find_argument(string, 's', buffer, sizeof buffer), "a\\b");
    EXPECT_STREQ(validation_find_argument(string, 'K', buffer, sizeof buffer), "1");
    // A missing letter gives null, which a caller can tell from a command that is present with an
    // empty argument.
    EXPECT_EQ(validation_find_argument(string, 'g', buffer, sizeof buffer), nullptr);
    // Cut to the buffer, terminated.
    EXPECT_STREQ(validation_find_argument("\\sabcdef", 's', buffer, 4), "abc");

    const char *start, *end, *string_end;
    ASSERT_TRUE(validation_locate_command('s', string, &start, &end, &string_end));
    EXPECT_EQ(std::string(start, end), "a\\\\b");
    // The third pointer marks the terminator of the whole string, not the end of the command that
    // was found.
    EXPECT_EQ(string_end, string + strlen(string));
    ASSERT_TRUE(validation_locate_command('s', "implied\\C", &start, &end, &string_end));
    EXPECT_EQ(std::string(start, end), "implied");
    EXPECT_FALSE(validation_locate_command('s', "\\C\\K1", &start, &end, &string_end));
}

// The size counts the whole buffer with its terminator. For \s\K1 in 9 bytes, 5 characters and the
// terminator are taken, so 3 remain and "abcdef" keeps "def". With 8 bytes, 2 remain, but the last
// two characters of the escaped text would begin with half a pair, so just "b" is kept. A string
// without the command stays as it was.
TEST(Validation, ReplacesTheStoredArgument)
{
    struct Case {
        const char *string;
        char letter;
        const char *escaped;
        int size;
        const char *expected;
    } cases[] = {
        {"\\C\\sOld\\K1", 's', "C:\\\\Data", 64, "\\C\\sC:\\\\Data\\K1"},
        {"\\V\\R\\g0x01\\k0xFFFFFF01\\F\\s", 's', "new", 64, "\\V\\R\\g0x01\\k0xFFFFFF01\\F\\snew"},
        {"text\\C", 's', "", 64, "\\C"},
        {"\\C\\K1", 's', "new", 64, "\\C\\K1"},
        {"\\sLonger text\\K1", 's', "x", 64, "\\sx\\K1"},
        // Too long for the buffer: the end of the text stays, cut at a pair boundary.
        {"\\s\\K1", 's', "abcdef", 9, "\\sdef\\K1"},
        {"\\s\\K1", 's', "a\\\\\\\\b", 9, "\\s\\\\b\\K1"},
        {"\\s\\K1", 's', "a\\\\\\\\b", 8, "\\sb\\K1"},
    };
    for (const Case &c : cases) {
        char string[64];
        strcpy(string, c.string);
        validation_replace_argument(c.letter, c.escaped, string, c.size);
        EXPECT_STREQ(string, c.expected) << c.string << " <- " << c.escaped << " in " << c.size;
        EXPECT_LT(static_cast<int>(strlen(string)), c.size);
    }
}

// A backslash needs two places besides the terminator. "C:" and the pair need 5 bytes, so size 4
// stops after "C:" and returns 2, while size 5 takes the pair and returns 4.
TEST(Validation, EscapingNeverWritesHalfAPair)
{
    struct Case {
        const char *text;
        int size;
        const char *expected;
        int length;
    } cases[] = {
        {"C:\\Data", 64, "C:\\\\Data", 8},
        {"C:\\Data", 4, "C:", 2},
        {"C:\\Data", 5, "C:\\\\", 4},
        {"\\", 2, "", 0},
        {"abc", 1, "", 0},
    };
    for (const Case &c : cases) {
        char out[64];
        // Filling the buffer first makes a missing terminator show up as trailing x characters in
        // the comparison.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(validation_escape(out, c.text, c.size), c.length) << c.text << " in " << c.size;
        EXPECT_STREQ(out, c.expected) << c.text << " in " << c.size;
    }
}

// In these cases + means or, - means and, and ! negates the operand after it. The G operand also
// sets own_grey, even when it is negated and the condition comes out false.
TEST(Validation, ConditionsCombineLeftToRightWithoutPrecedence)
{
    struct Case {
        std::vector<const char *> expressions;   // one "O" command each, in order
        uint32_t state;
        bool expected;
        bool own_grey;
    } cases[] = {
        {{"S+P"}, 0, false, false},
        {{"S+P"}, ICON_PRESSED, true, false},
        {{"S+P"}, ICON_SELECTED, true, false},
        {{"!S-!P"}, 0, true, false},
        {{"!S-!P"}, ICON_PRESSED, false, false},
        {{"1", "-0"}, 0, false, false},
        {{"0", "+1"}, 0, true, false},
        {{"F"}, ICON_FOCUSED, true, false},
        {{"M"}, ICON_MARKED | ICON_SELECTED, true, false},
        {{"G"}, ICON_DISABLED, true, true},
        {{"!G"}, ICON_DISABLED, false, true},
        // An unknown operand repeats the previous operand's value after its negation.
        {{"!Sx"}, 0, true, false},
        {{"Sx"}, 0, false, false},
        {{"x"}, 0, false, false},
        {{"!!S"}, ICON_SELECTED, true, false},
    };
    for (const Case &c : cases) {
        // Each result is the left side for the next expression: "1" gives true, then "-0" makes it
        // false. An expression without a leading operator replaces the starting value, so "S+P"
        // with no state bits is false although the condition began as true.
        bool condition = true, own_grey = false;
        for (const char *e : c.expressions)
            condition = validation_condition(e, condition, c.state, &own_grey);
        EXPECT_EQ(condition, c.expected) << c.expressions.back() << " state " << c.state;
        EXPECT_EQ(own_grey, c.own_grey) << c.expressions.back();
    }
}

// An R turns the digits after it from presses into releases, so "12R12" sets four flags. D leaves
// the digit after it a press, and unknown letters add nothing.
TEST(Validation, ClickFlags)
{
    struct Case {
        const char *argument;
        uint32_t flags;
    } cases[] = {
        {"1", CLICK_PRESS},
        {"R1", CLICK_RELEASE},
        {"12R12", CLICK_PRESS | CLICK_DOUBLE | CLICK_RELEASE | CLICK_DOUBLE_RELEASE},
        {"R2", CLICK_DOUBLE_RELEASE},
        {"A", CLICK_REPEAT},
        {"D1", CLICK_DRAG | CLICK_PRESS},
        {"xyz", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validation_click_flags(c.argument), c.flags) << c.argument;
}

}  // namespace
