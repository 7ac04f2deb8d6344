// Time formatting: every code for one fixed time stamp, the "Z" flag, the end code, day
// suffixes, calendar edges, the stored formats and their builder, and where the system's zone
// comes from. The zone and the C library's time locale are pinned so that results do not
// depend on the machine.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "toolkit/base/timefmt.h"

namespace {

const int64_t CS_PER_DAY = 8640000;
const int64_t CS_PER_HOUR = 360000;
// Friday 7 March 2003, 13:05:09.07 UTC: 14:05:09 in the pinned zone one hour east of UTC.
const int64_t FRIDAY = 325603110907;
const int64_t MARCH_1_2003 = 325546560000;  // 00:00 UTC

class TimeFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_locale_ = setlocale(LC_TIME, nullptr);
        saved_source_ = time_set_zone_source(nullptr);
        setlocale(LC_TIME, "C");
        time_set_zone(60);
    }

    void TearDown() override
    {
        time_set_zone(TIME_ZONE_SYSTEM);
        time_set_zone_source(saved_source_);
        time_set_formats(nullptr, nullptr);
        setlocale(LC_TIME, saved_locale_.c_str());
    }

    static std::string format(const char *format, int64_t time)
    {
        char output[TIME_TEXT_SIZE];
        memset(output, '#', sizeof output);
        time_format(output, format, time);
        return output;
    }

private:
    std::string saved_locale_;
    TimeZoneSource saved_source_;
};

TEST_F(TimeFormat, EveryCodeForOneTimeStamp)
{
    struct Case {
        const char *format;
        const char *expected;
    } cases[] = {
        {"%CS", "07"},    {"%ZCS", "7"},
        {"%SE", "09"},    {"%ZSE", "9"},
        {"%MI", "05"},    {"%ZMI", "5"},
        {"%12", "02"},    {"%Z12", "2"},
        {"%24", "14"},    {"%Z24", "14"},
        {"%AM", "PM"},    {"%PM", "PM"},    {"%ZAM", "PM"},
        {"%W3", "Fri"},   {"%WE", "Friday"}, {"%WN", "Fri"}, {"%ZWE", "Friday"},
        {"%DY", "07"},    {"%ZDY", "7"},
        {"%ST", "th"},    {"%DY%ST", "07th"}, {"%ZDY%ST", "7th"},
        {"%MO", "March"}, {"%M3", "Mar"},   {"%ZMO", "March"},
        {"%MN", "03"},    {"%ZMN", "3"},
        {"%CE%YR", "2003"}, {"%ZCE%YR", "2003"}, {"%CE", "20"},
        {"%CE%ZYR", "203"},  // "CE%YR" needs the "%YR" directly, so these are two codes
        {"%YR", "03"},    {"%ZYR", "3"},
        {"%WK", "09"},    {"%ZWK", "9"},
        // The application's and the toolkit's formats, and the examples of the codes' use.
        {"%ZDY %M3 %YR", "7 Mar 03"},
        {"%Z24:%MI%AM", "14:05PM"},
        {"%Z12:%MI%AM", "2:05PM"},
        {"%Z24:%MI%AM %ZDY %M3 %YR%0", "14:05PM 7 Mar 03"},
        {"%DY%ST %MO %CE%YR", "07th March 2003"},
        {"%WE, %ZDY%ST of %MO at %24:%MI:%SE.%CS", "Friday, 7th of March at 14:05:09.07"},
        // Codes ignore case; the "Z" flag does not.
        {"%dy %m3 %we %ce%yr", "07 Mar Friday 2003"},
        {"%zdy", "%dy"},
        // The end code, unknown codes and per-cent signs.
        {"%0", ""},
        {"ab%0cd%DY", "ab"},
        {"%Q", "%"},
        {"%ZQx", "%x"},
        {"100%%", "100%"},
        {"end%", "end%"},
        {"end%Z", "end%"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.format, FRIDAY), c.expected) << c.format;
}

TEST_F(TimeFormat, DaySuffixes)
{
    struct Case {
        int day;
        const char *expected;
    } cases[] = {
        {1, "1st 01st st"},   {2, "2nd 02nd nd"},   {3, "3rd 03rd rd"},
        {4, "4th 04th th"},   {11, "11th 11th th"}, {12, "12th 12th th"},
        {13, "13th 13th th"}, {21, "21st 21st st"}, {22, "22nd 22nd nd"},
        {23, "23rd 23rd rd"}, {30, "30th 30th th"}, {31, "31st 31st st"},
    };
    for (const Case &c : cases) {
        int64_t time = MARCH_1_2003 + (c.day - 1) * CS_PER_DAY;
        EXPECT_EQ(format("%ZDY%ST %DY%ST %ST", time), c.expected) << c.day;
    }
}

TEST_F(TimeFormat, HoursWithAndWithoutLeadingZeros)
{
    struct Case {
        int hour;  // local
        const char *expected;
    } cases[] = {
        {0, "0 00 12 12 AM"},
        {9, "9 09 9 09 AM"},
        {12, "12 12 12 12 PM"},
        {13, "13 13 1 01 PM"},
        {23, "23 23 11 11 PM"},
    };
    for (const Case &c : cases) {
        int64_t time = MARCH_1_2003 + (c.hour - 1) * CS_PER_HOUR;  // the zone adds an hour
        EXPECT_EQ(format("%Z24 %24 %Z12 %12 %AM", time), c.expected) << c.hour;
    }
}

TEST_F(TimeFormat, CalendarEdges)
{
    struct Case {
        int32_t zone;
        int64_t time;
        const char *expected;
    } cases[] = {
        // The time stamp 0 is the start of 1900 in UTC, shifted by the zone either way.
        {0, 0, "1900-01-01 00:00:00.00 Mon 00"},
        {90, 0, "1900-01-01 01:30:00.00 Mon 00"},
        {-300, 0, "1899-12-31 19:00:00.00 Sun 53"},
        {0, 12345, "1900-01-01 00:02:03.45 Mon 00"},
        // Leap days: 2000 has one, 2100 has none; week numbers start on Sundays.
        {0, 316081440000, "2000-02-29 12:00:00.00 Tue 09"},
        {0, 316090080000, "2000-03-01 12:00:00.00 Wed 09"},
        {0, 318725280000, "2000-12-31 12:00:00.00 Sun 53"},
        {0, 631648800000, "2100-02-28 12:00:00.00 Sun 09"},
        {0, 631657440000, "2100-03-01 12:00:00.00 Mon 09"},
        // Crossing midnight eastwards moves the date on.
        {600, 325603110907 + 10 * CS_PER_HOUR, "2003-03-08 09:05:09.07 Sat 09"},
        // The largest 40-bit time stamp.
        {0, 0xFFFFFFFFFFLL, "2248-06-03 06:57:57.75 Sat 22"},
    };
    for (const Case &c : cases) {
        time_set_zone(c.zone);
        EXPECT_EQ(format("%CE%YR-%MN-%DY %24:%MI:%SE.%CS %W3 %WK", c.time), c.expected)
            << c.zone << " " << c.time;
    }
}

TEST_F(TimeFormat, ResultThatDoesNotFitIsEmpty)
{
    // Text and a full weekday name of exactly 127 characters fit; one more does not.
    std::string fits = std::string(121, 'x') + "%WE";
    EXPECT_EQ(format(fits.c_str(), FRIDAY), std::string(121, 'x') + "Friday");
    std::string too_long = std::string(122, 'x') + "%WE";
    EXPECT_EQ(format(too_long.c_str(), FRIDAY), "");
}

// The stored formats as the log, the report and its lines show times: a whole year, the
// 24-hour clock with no AM or PM beside it, and the seconds.
TEST_F(TimeFormat, DefaultFormatsCannotBeMisread)
{
    time_set_formats(nullptr, nullptr);
    char built[TIME_TEXT_SIZE];
    time_build_format(built, true, true);
    EXPECT_STREQ(built, "%CE%YR-%MN-%DY %24:%MI:%SE%0");
    struct Case {
        int64_t time;  // UTC; the pinned zone adds an hour
        const char *expected;
    } cases[] = {
        {FRIDAY, "2003-03-07 14:05:09"},
        {FRIDAY + 100, "2003-03-07 14:05:10"},  // a second later in the same minute
        {MARCH_1_2003 - CS_PER_HOUR, "2003-03-01 00:00:00"},
        {MARCH_1_2003 + 8 * CS_PER_HOUR + 500, "2003-03-01 09:00:05"},
        {MARCH_1_2003 + 11 * CS_PER_HOUR, "2003-03-01 12:00:00"},
        {MARCH_1_2003 + 15 * CS_PER_HOUR + 41 * 6000 + 700, "2003-03-01 16:41:07"},
        {MARCH_1_2003 + 22 * CS_PER_HOUR + 5999 + 6000 * 59, "2003-03-01 23:59:59"},
        {0, "1900-01-01 01:00:00"},
    };
    for (const Case &c : cases) {
        time_build_format(built, true, true);
        EXPECT_EQ(format(built, c.time), c.expected) << c.time;
    }
    time_build_format(built, true, false);
    EXPECT_EQ(format(built, FRIDAY), "2003-03-07");
    time_build_format(built, false, true);
    EXPECT_EQ(format(built, FRIDAY), "14:05:09");
}

TEST_F(TimeFormat, StoredFormatsAndTheBuilder)
{
    char built[TIME_TEXT_SIZE];
    EXPECT_EQ(time_set_formats(nullptr, nullptr), 12);  // "%24:%MI:%SE" and its terminator

    EXPECT_EQ(time_set_formats("%ZDY %M3 %YR", "%Z12:%MI%AM"), 12);
    struct Case {
        bool date;
        bool time;
        const char *expected;
    } cases[] = {
        {true, true, "%ZDY %M3 %YR %Z12:%MI%AM%0"},
        {false, true, "%Z12:%MI%AM%0"},
        {true, false, "%ZDY %M3 %YR%0"},
        {false, false, "%ZDY %M3 %YR%0"},
    };
    for (const Case &c : cases) {
        time_build_format(built, c.date, c.time);
        EXPECT_STREQ(built, c.expected) << c.date << c.time;
    }
    time_build_format(built, true, true);
    EXPECT_EQ(format(built, FRIDAY), "7 Mar 03 2:05PM");

    // A null argument restores that format's default only.
    time_set_formats("%DY/%MN", nullptr);
    time_build_format(built, true, true);
    EXPECT_STREQ(built, "%DY/%MN %24:%MI:%SE%0");

    // Formats are cut to 127 characters, and so is what the builder joins.
    std::string long_format(200, 'y');
    EXPECT_EQ(time_set_formats(long_format.c_str(), long_format.c_str()), 128);
    time_build_format(built, true, false);
    EXPECT_EQ(std::string(built), std::string(127, 'y'));
}

// The system's zone is asked of the source at each formatting, and is UTC without one.
TEST_F(TimeFormat, SystemZoneComesFromTheSource)
{
    static int32_t source_zone;
    static int asked;
    struct Case {
        bool installed;
        int32_t zone;
        const char *expected;
    } cases[] = {
        {false, 0, "13:05"},
        {true, 90, "14:35"},
        {true, -300, "08:05"},
        {true, 0, "13:05"},
    };
    TimeZoneSource counted = [] { return asked++, source_zone; };
    time_set_zone(TIME_ZONE_SYSTEM);
    for (const Case &c : cases) {
        source_zone = c.zone;
        asked = 0;
        time_set_zone_source(c.installed ? counted : nullptr);
        EXPECT_EQ(format("%24:%MI", FRIDAY), c.expected) << c.zone;
        EXPECT_EQ(asked, c.installed ? 1 : 0) << c.zone;
    }
    // A fixed zone does not ask the source.
    source_zone = 600;
    time_set_zone_source(counted);
    asked = 0;
    time_set_zone(60);
    EXPECT_EQ(format("%24:%MI", FRIDAY), "14:05");
    EXPECT_EQ(asked, 0);
}

}  // namespace
