// The clocks: the tick count, the current UTC time and the system's present offset of local
// time from UTC. The only part of time handling that asks the system.
#include "toolkit/services/clock.h"

#include <windows.h>

#include "toolkit/base/timefmt.h"
#include "toolkit/services/fs.h"

uint32_t time_ticks(void)
{
    return GetTickCount() / 10;
}

void time_now(int64_t *time_out)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    *time_out = fs_time_from_filetime(&now);
}

int32_t time_system_zone(void)
{
    // FileTimeToLocalFileTime applies the present offset, daylight saving included, to any
    // date it converts; the difference it makes to the present is that offset.
    FILETIME utc, local;
    GetSystemTimeAsFileTime(&utc);
    if (!FileTimeToLocalFileTime(&utc, &local))
        return 0;
    return int32_t((fs_time_from_filetime(&local) - fs_time_from_filetime(&utc)) / 6000);
}

void time_format_now(char *output, bool want_date, bool want_time)
{
    int64_t now;
    char format[TIME_TEXT_SIZE];
    time_now(&now);
    time_build_format(format, want_date, want_time);
    time_format(output, format, now);
}

void time_now_string(char *output)
{
    time_format_now(output, true, true);
}

void time_now_sortable(char *output)
{
    int64_t now;
    time_now(&now);
    time_format(output, TIME_SORTABLE_FORMAT, now);
}
