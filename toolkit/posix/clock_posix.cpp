// The clocks over POSIX calls, for the native build: the tick count, the current UTC time and
// the present offset of local time from UTC.
#include <ctime>

#include "toolkit/system/fs_paths.h"
#include "toolkit/system/timefmt.h"

namespace {

const int64_t FILE_TIME_1970 = 116444736000000000LL;

}  // namespace

uint32_t time_ticks(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(int64_t{now.tv_sec} * 100 + now.tv_nsec / 10000000);
}

void time_now(int64_t *time_out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *time_out = fs_time_from_file_time(FILE_TIME_1970 + int64_t{now.tv_sec} * 10000000 + now.tv_nsec / 100);
}

int32_t time_system_zone(void)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}
