// The stored date and time formats and the formatter: a time stamp becomes a local calendar
// record by plain arithmetic, the territory codes become a strftime format, and the C
// library writes the names from its locale. Pure code: the clocks, the system's zone among
// them, are toolkit/services/clock.h.
#include "toolkit/base/timefmt.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "toolkit/base/strings.h"

const char TIME_SORTABLE_FORMAT[] = "%CE%YR-%MN-%DY %24.%MI.%SE%0";

namespace {

// A time nobody can misread: the year whole, the hour on the 24-hour clock without an AM or
// PM beside it, and the seconds, so that two times in one minute differ.
const char DEFAULT_DATE_FORMAT[] = "%CE%YR-%MN-%DY";
const char DEFAULT_TIME_FORMAT[] = "%24:%MI:%SE";

// Filled at task start-up with time_set_formats.
char stored_date[TIME_TEXT_SIZE];
char stored_time[TIME_TEXT_SIZE];
int32_t zone_minutes = TIME_ZONE_SYSTEM;
TimeZoneSource zone_source;

const int64_t CS_PER_DAY = 24 * 60 * 60 * 100;
const int64_t DAYS_0000_03_01_TO_1900 = 693901;  // from 1 March of year 0 to 1 January 1900
const int STRFTIME_FORMAT_MAX = 131;

const char *const DAY_SUFFIX[32] = {
    "xx", "st", "nd", "rd", "th", "th", "th", "th", "th", "th", "th",
    "th", "th", "th", "th", "th", "th", "th", "th", "th", "th",
    "st", "nd", "rd", "th", "th", "th", "th", "th", "th", "th", "st",
};

enum CodeKind {
    CODE_END,         // nothing after it is used
    CODE_CONVERSION,  // a strftime conversion
    CODE_NUMBER,      // a number written directly
    CODE_DAY,         // the day of the month, taking a directly following "%ST" with it
    CODE_SUFFIX,      // the day's suffix
};

enum Field { FIELD_NONE, FIELD_CENTISECONDS, FIELD_MONTH, FIELD_CENTURY };

struct FormatCode {
    const char *code;
    CodeKind kind;
    const char *conversion;  // strftime conversion without and with the "Z" flag
    const char *unpadded;
    Field field;
};

// Tried in this order; the first code that matches (ignoring case) wins, so "CE%YR" must
// come before "CE".
const FormatCode FORMAT_CODES[] = {
    {"0", CODE_END, nullptr, nullptr, FIELD_NONE},
    {"CS", CODE_NUMBER, nullptr, nullptr, FIELD_CENTISECONDS},
    {"SE", CODE_CONVERSION, "%S", "%#S", FIELD_NONE},
    {"MI", CODE_CONVERSION, "%M", "%#M", FIELD_NONE},
    {"12", CODE_CONVERSION, "%I", "%#I", FIELD_NONE},
    {"24", CODE_CONVERSION, "%H", "%#H", FIELD_NONE},
    {"AM", CODE_CONVERSION, "%p", "%p", FIELD_NONE},
    {"PM", CODE_CONVERSION, "%p", "%p", FIELD_NONE},
    {"W3", CODE_CONVERSION, "%a", "%a", FIELD_NONE},
    {"WE", CODE_CONVERSION, "%A", "%A", FIELD_NONE},
    {"WN", CODE_CONVERSION, "%a", "%a", FIELD_NONE},
    {"DY", CODE_DAY, nullptr, nullptr, FIELD_NONE},
    {"ST", CODE_SUFFIX, nullptr, nullptr, FIELD_NONE},
    {"MO", CODE_CONVERSION, "%B", "%B", FIELD_NONE},
    {"M3", CODE_CONVERSION, "%b", "%b", FIELD_NONE},
    {"MN", CODE_NUMBER, nullptr, nullptr, FIELD_MONTH},
    {"CE%YR", CODE_CONVERSION, "%Y", "%Y", FIELD_NONE},
    {"CE", CODE_NUMBER, nullptr, nullptr, FIELD_CENTURY},
    {"YR", CODE_CONVERSION, "%y", "%#y", FIELD_NONE},
    {"WK", CODE_CONVERSION, "%U", "%#U", FIELD_NONE},
};

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - (a % b < 0);
}

int64_t floor_mod(int64_t a, int64_t b)
{
    return a - floor_div(a, b) * b;
}

bool is_leap(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The local calendar record of a time stamp: days are counted from 1 March so that the
// leap day ends each cycle (the civil-from-days method); 1 January 1900 was a Monday.
void local_calendar(int64_t time, tm *calendar)
{
    static const int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int32_t zone = zone_minutes != TIME_ZONE_SYSTEM ? zone_minutes : zone_source ? zone_source() : 0;
    int64_t local = time + int64_t(zone) * 6000;
    int64_t days = floor_div(local, CS_PER_DAY);
    int64_t in_day = floor_mod(local, CS_PER_DAY) / 100;

    int64_t z = days + DAYS_0000_03_01_TO_1900;
    int64_t era = floor_div(z, 146097);
    int64_t day_of_era = z - era * 146097;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_march_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t march_month = (5 * day_of_march_year + 2) / 153;
    int month = int(march_month < 10 ? march_month + 3 : march_month - 9);
    int year = int(year_of_era + era * 400 + (month <= 2));

    memset(calendar, 0, sizeof *calendar);
    calendar->tm_sec = int(in_day % 60);
    calendar->tm_min = int(in_day / 60 % 60);
    calendar->tm_hour = int(in_day / 3600);
    calendar->tm_mday = int(day_of_march_year - (153 * march_month + 2) / 5 + 1);
    calendar->tm_mon = month - 1;
    calendar->tm_year = year - 1900;
    calendar->tm_wday = int(floor_mod(days + 1, 7));
    calendar->tm_yday = DAYS_BEFORE_MONTH[month - 1] + calendar->tm_mday - 1 + (month > 2 && is_leap(year));
    calendar->tm_isdst = 0;
}

// The strftime format being built; a piece that does not fit ends it.
struct Translation {
    char text[STRFTIME_FORMAT_MAX + 1];
    int used;
    bool full;

    void put(const char *piece)
    {
        int n = int(strlen(piece));
        if (full || used + n > STRFTIME_FORMAT_MAX) {
            full = true;
            return;
        }
        memcpy(text + used, piece, n);
        used += n;
        text[used] = 0;
    }
};

int field_value(Field field, const tm *calendar, int64_t time)
{
    switch (field) {
    case FIELD_CENTISECONDS:
        return int(floor_mod(time, 100));
    case FIELD_MONTH:
        return calendar->tm_mon + 1;
    case FIELD_CENTURY:
        return (calendar->tm_year + 1900) / 100;
    default:
        return 0;
    }
}

void put_number(Translation *out, int value, bool unpadded)
{
    char digits[16];
    snprintf(digits, sizeof digits, unpadded ? "%d" : "%02d", value);
    out->put(digits);
}

const FormatCode *match_code(const char *p)
{
    for (const FormatCode &code : FORMAT_CODES) {
        int n = int(strlen(code.code));
        if (strings_compare_ci_n(p, code.code, n) == 0)
            return &code;
    }
    return nullptr;
}

void translate(const char *format, const tm *calendar, int64_t time, Translation *out)
{
    const char *p = format;
    const char *day_suffix = DAY_SUFFIX[calendar->tm_mday];
    while (*p && !out->full) {
        if (*p != '%') {
            char literal[2] = {*p++, 0};
            out->put(literal);
            continue;
        }
        p++;
        bool unpadded = *p == 'Z';
        if (unpadded)
            p++;
        const FormatCode *code = match_code(p);
        if (!code) {
            // An unknown code gives a per-cent sign and loses its first character.
            out->put("%%");
            if (!*p)
                return;
            p++;
            continue;
        }
        p += strlen(code->code);
        switch (code->kind) {
        case CODE_END:
            return;
        case CODE_CONVERSION:
            out->put(unpadded ? code->unpadded : code->conversion);
            break;
        case CODE_NUMBER:
            put_number(out, field_value(code->field, calendar, time), unpadded);
            break;
        case CODE_DAY:
            put_number(out, calendar->tm_mday, unpadded);
            if (strings_compare_ci_n(p, "%ST", 3) == 0) {
                out->put(day_suffix);
                p += 3;
            }
            break;
        case CODE_SUFFIX:
            out->put(day_suffix);
            break;
        }
    }
}

}  // namespace

void time_set_zone(int32_t minutes)
{
    zone_minutes = minutes;
}

TimeZoneSource time_set_zone_source(TimeZoneSource source)
{
    TimeZoneSource previous = zone_source;
    zone_source = source;
    return previous;
}

int time_set_formats(const char *date, const char *time)
{
    strings_copy(stored_date, date ? date : DEFAULT_DATE_FORMAT, TIME_TEXT_SIZE);
    strings_copy(stored_time, time ? time : DEFAULT_TIME_FORMAT, TIME_TEXT_SIZE);
    return int(strlen(stored_time)) + 1;
}

void time_build_format(char *buffer, bool want_date, bool want_time)
{
    if (want_date && want_time)
        snprintf(buffer, TIME_TEXT_SIZE, "%s %s%%0", stored_date, stored_time);
    else
        snprintf(buffer, TIME_TEXT_SIZE, "%s%%0", want_time ? stored_time : stored_date);
}

void time_format(char *output, const char *format, int64_t time)
{
    tm calendar;
    local_calendar(time, &calendar);
    Translation conversions = {};
    translate(format, &calendar, time, &conversions);
    if (strftime(output, TIME_TEXT_SIZE, conversions.text, &calendar) == 0)
        output[0] = 0;
}
