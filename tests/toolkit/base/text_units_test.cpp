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

TEST(TextUnits, BuffersHoldTheirUnitsOfAnyScript)
{
    // 259 characters of three bytes each, and their terminator.
    EXPECT_EQ(text_units_bytes(259), 778);
    EXPECT_EQ(text_units_room(text_units_bytes(259)), 259);
    EXPECT_EQ(text_units_room(text_units_bytes(259) - 1), 258);
    EXPECT_EQ(text_units_room(0), 0);
}
