// The bounded text library: copies, comparisons, formatting, escapes and numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/base/strings.h"

TEST(Strings, BoundedCopies)
{
    char buffer[16];
    memset(buffer, 'z', sizeof buffer);
    // The size counts the terminator, so 4 leaves room for three characters, and the result points
    // at the terminator.
    char *last = strings_copy(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(last, buffer + 3);

    memset(buffer, 'z', sizeof buffer);
    // With room to spare a second zero follows the first, and the result points at that one: zeros
    // at 6 and 7, nothing written from 8 on.
    last = strings_copy(buffer, "abcdef", 8);
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(buffer[7], 0);  // the extra zero after the copied terminator
    EXPECT_EQ(last, buffer + 7);
    EXPECT_EQ(buffer[8], 'z');

    memset(buffer, 'z', sizeof buffer);
    strings_copy(buffer, "abc", 1);
    EXPECT_STREQ(buffer, "");
    strings_copy(buffer, "abc", 0);
    EXPECT_STREQ(buffer, "");

    // The error does not undo the copy: the text that fits is still there, terminated.
    ErrorBlock *e = strings_copy_checked(buffer, "abcdef", 4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 30);
    EXPECT_NE(strstr(e->text, "xzstrncpy"), nullptr) << e->text;
    EXPECT_STREQ(buffer, "abc");
    // Seven is the exact fit, six characters and the terminator.
    EXPECT_EQ(strings_copy_checked(buffer, "abcdef", 7), nullptr);
    EXPECT_STREQ(buffer, "abcdef");

    e = strings_copy_path(buffer, "abcdef", 6);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(strstr(e->text, "xzstrncpyu"), nullptr) << e->text;
    EXPECT_STREQ(buffer, "abcde");
}

TEST(Strings, ControlCopyStopsAtControlCharacters)
{
    char buffer[8];
    memset(buffer, 'z', sizeof buffer);
    char *last = strings_copy_line(buffer, "abc\ndef", sizeof buffer);
    EXPECT_EQ(memcmp(buffer, "abc\0\0", 5), 0);
    // The newline is not copied; zeros go to 3 and 4, and the result points at the second.
    EXPECT_EQ(last, buffer + 4);
    EXPECT_EQ(buffer[5], 'z');
}

TEST(Strings, Comparisons)
{
    EXPECT_EQ(strings_compare_ci("TXT", "txt"), 0);
    EXPECT_NE(strings_compare_cs("TXT", "txt"), 0);
    EXPECT_EQ(strings_compare_cs("b", "a"), 1);
    EXPECT_EQ(strings_compare_cs("a", "b"), -1);
    // 0xE9 is 233 as an unsigned byte but negative as a signed one, which would reverse the order.
    EXPECT_EQ(strings_compare_cs("\xe9", "a"), 1);  // bytes compare unsigned
    EXPECT_GT(strings_compare_ci("b", "A"), 0);
    EXPECT_LT(strings_compare_ci("abc", "ABCD"), 0);
    EXPECT_EQ(strings_compare_ci_n("abcX", "ABCy", 3), 0);
    EXPECT_EQ(strings_length(nullptr), 0);
    EXPECT_EQ(strings_length("four"), 4);
}

TEST(Strings, BoundedFormatting)
{
    char buffer[8];
    int length = -1;
    ErrorBlock *e = strings_format(4, &length, buffer, "%d", 123456);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 30);
    EXPECT_NE(strstr(e->text, "%d"), nullptr) << e->text;
    EXPECT_STREQ(buffer, "123");
    // A result that does not fit leaves the length as it was, though the cut text is stored.
    EXPECT_EQ(length, -1);

    EXPECT_EQ(strings_format(7, &length, buffer, "%d", 123456), nullptr);
    EXPECT_STREQ(buffer, "123456");
    EXPECT_EQ(length, 6);
    EXPECT_EQ(strings_format(7, nullptr, buffer, "%s", "x"), nullptr);
}

TEST(Strings, NumberReader)
{
    struct Case {
        const char *text;
        int32_t value;
        // Characters consumed, sign and prefix included. The rows pin the edges: only a small x
        // makes a prefix, a plus sign is not taken, a letter counts as its digit value even in
        // decimal (1 * 10 + 10 = 20), and 4294967297 wraps to 1.
        int used;
    } cases[] = {
        {"12", 12, 2},       {"-0x1F", -31, 5}, {"0x", 0, 2},   {"1a", 20, 2},
        {"0X10", 0, 1},      {"+5", 0, 0},      {"42 x", 42, 2}, {"4294967297", 1, 10},
        {"-", 0, 1},
    };
    for (const Case &c : cases) {
        int used = -1;
        EXPECT_EQ(strings_read_int(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(Strings, BarEscapes)
{
    struct Case {
        const char *text;
        const char *expected;
        // The length includes the terminator. A bar keeps the low five bits of a capital, so M
        // (77) gives 13, and "|!" adds 128 to what follows. "|@" makes a zero, which ends the
        // text, so the y is lost.
        int length;
    } cases[] = {
        {"abc", "abc", 4},
        {"a|Mb", "a\rb", 4},
        {"|!A", "\xc1", 2},
        {"|!|A", "\x81", 2},
        {"x|@y", "x", 2},
        {"||", "|", 2},
        {"|a", "a", 2},
        {"|?", "\x7f", 2},
        {"|[", "\x1b", 2},
    };
    for (const Case &c : cases) {
        char buffer[16];
        int length = -1;
        strings_unescape(buffer, sizeof buffer, c.text, &length);
        EXPECT_STREQ(buffer, c.expected) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
    char small[4];
    int length = -1;
    strings_unescape(small, sizeof small, "abcdef", &length);
    EXPECT_STREQ(small, "abc");
    // When the text is cut, the length is the three characters kept, without the terminator.
    EXPECT_EQ(length, 3);
}
