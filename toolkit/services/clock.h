// The clocks: the tick count, the current UTC time, the system's present offset of local time
// from UTC, and the present formatted with the stored formats (toolkit/base/timefmt.h).
#ifndef TF_TOOLKIT_SERVICES_CLOCK_H
#define TF_TOOLKIT_SERVICES_CLOCK_H

#include <cstdint>

// Centiseconds since the system started; wraps after about 49.7 days.
uint32_t time_ticks(void);
// The current UTC time as a time stamp.
void time_now(int64_t *time_out);
// The system's present offset of local time from UTC, in minutes east of UTC.
int32_t time_system_zone(void);

// The present as time_format gives it, from the stored formats into TIME_TEXT_SIZE bytes.
void time_format_now(char *output, bool want_date, bool want_time);
// The current date and time with the stored formats, date first.
void time_now_string(char *output);
// The current date and time in TIME_SORTABLE_FORMAT.
void time_now_sortable(char *output);

#endif
