// A UTF-8 text's length as the system counts it: in UTF-16 units.
#include <gtest/gtest.h>

#include "toolkit/base/text_units.h"

TEST(TextUnits, CountsAsTheSystemCounts)
{
    struct Case {
        const char *text;
        int units;
    } cases[] = {
        {"", 0},
        {"C:\\Data", 7},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3},                       // three CJK characters
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC", 8},  // Greek
        {"\xF0\x9F\x98\x80", 2},                                            // an emoji: a pair
        {"e\xCC\x81", 2},                                                   // e and its accent
        // Bytes of no character count one each, as their replacement characters.
        {"\xC3", 1},
        {"\xE6\x97x", 3},
        {"\xC0\x80", 2},          // an overlong form
        {"\xED\xA0\x80", 3},      // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", 4},  // beyond U+10FFFF
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_units_count(c.text), c.units) << c.text;
}

TEST(TextUnits, CutsNeverSplitACharacter)
{
    // "a", a Greek letter (2 bytes), a CJK character (3), an emoji (4), "z".
    const char text[] = "a\xCE\xB1\xE6\x97\xA5\xF0\x9F\x98\x80z";
    const int boundaries[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11};
    for (int i = 0; i < static_cast<int>(sizeof boundaries / sizeof boundaries[0]); i++)
        EXPECT_EQ(text_units_boundary(text, i), boundaries[i]) << i;
    // Continuation bytes of no character: at most three are stepped over.
    EXPECT_EQ(text_units_boundary("a\x80\x80\x80\x80\x80", 5), 2);
    // A text cut after n bytes keeps its whole characters only.
    const int whole[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11};
    for (int n = 0; n < static_cast<int>(sizeof whole / sizeof whole[0]); n++)
        EXPECT_EQ(text_units_whole(text, n), whole[n]) << n;
}

TEST(TextUnits, BuffersHoldTheirUnitsOfAnyScript)
{
    // 259 characters of three bytes each, and their terminator.
    EXPECT_EQ(text_units_bytes(259), 778);
    EXPECT_EQ(text_units_room(text_units_bytes(259)), 259);
    EXPECT_EQ(text_units_room(text_units_bytes(259) - 1), 258);
    EXPECT_EQ(text_units_room(0), 0);
}
