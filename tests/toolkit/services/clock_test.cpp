// The clocks against the system's own view of the present: the current time in the system's
// zone, the present with the stored formats, and the tick count.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "fixture.h"
#include "toolkit/base/timefmt.h"
#include "toolkit/services/clock.h"

namespace {

// Checks the toolkit's clock against Windows' own readings taken around each call. The zone and
// the stored formats outlast a test, so the teardown resets both and no test inherits another's
// settings.
class Clock : public ::testing::Test {
protected:
    void TearDown() override
    {
        time_set_zone(TIME_ZONE_SYSTEM);
        time_set_formats(nullptr, nullptr);
    }
};

TEST_F(Clock, NowIsTheSystemsLocalTime)
{
    time_set_zone(TIME_ZONE_SYSTEM);
    // With readings of 12:34 and 12:35 the right answer is unknown, so one retry is allowed.
    for (int attempt = 0; attempt < 2; attempt++) {
        SYSTEMTIME before, after;
        int64_t now;
        GetLocalTime(&before);
        time_now(&now);
        GetLocalTime(&after);
        if (before.wMinute != after.wMinute)
            continue;  // the minute turned over between the readings
        char expected[64];
        snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d", after.wYear, after.wMonth,
                 after.wDay, after.wHour, after.wMinute);
        char output[TIME_TEXT_SIZE];
        time_format(output, "%CE%YR-%MN-%DY %24:%MI", now);
        EXPECT_STREQ(output, expected);
        return;
    }
    FAIL() << "the minute kept turning over";
}

TEST_F(Clock, NowStringUsesTheStoredFormats)
{
    time_set_formats("[%CE%YR]", "<%Z24>");
    char text[TIME_TEXT_SIZE];
    time_now_string(text);
    int year = 0, hour = -1;
    char close_bracket = 0;
    // %d stops at the first non-digit, leaving the bracket for %c; the blank matches any white
    // space, even none.
    ASSERT_EQ(sscanf(text, "[%d%c <%d>", &year, &close_bracket, &hour), 3) << text;
    EXPECT_EQ(close_bracket, ']');
    EXPECT_GE(year, 2020);
    EXPECT_LE(hour, 23);
    // With one part requested, the first character shows which stored format was used.
    time_format_now(text, true, false);
    EXPECT_EQ(text[0], '[') << text;
    time_format_now(text, false, true);
    EXPECT_EQ(text[0], '<') << text;
}

TEST_F(Clock, TicksCountCentiseconds)
{
    DWORD begin = GetTickCount();
    uint32_t start = time_ticks();
    // Unsigned subtraction keeps the difference right even if the tick count wraps to zero.
    ASSERT_TRUE(fixture::wait_for([&] { return GetTickCount() - begin >= 200; }));
    uint32_t elapsed = time_ticks() - start;
    DWORD milliseconds = GetTickCount() - begin;
    // After 210 ms, 21 ticks are expected and 19 to 23 pass, which absorbs the coarse steps of
    // GetTickCount.
    EXPECT_NEAR(static_cast<double>(elapsed), milliseconds / 10.0, 2.0) << milliseconds << " ms";
}

}  // namespace
