// Times as centisecond counts since 00:00:00 UTC on 1 January 1900: the stored date and time
// formats, the builder that joins them and the formatter for territory-style codes
// ("%CE%YR-%MN-%DY"). The clocks are toolkit/services/clock.h.
#ifndef TF_TOOLKIT_BASE_TIMEFMT_H
#define TF_TOOLKIT_BASE_TIMEFMT_H

#include <cstdint>

enum {
    TIME_TEXT_SIZE = 128,              // a stored format, a built format, a formatted time
    TIME_ZONE_SYSTEM = INT32_MIN,      // time_set_zone: follow the system's present offset
};

// The offset from UTC, in minutes east, that time_format applies to every time stamp;
// TIME_ZONE_SYSTEM (the default) asks the zone source at each call.
void time_set_zone(int32_t minutes);
// Where TIME_ZONE_SYSTEM finds the present offset: the task installs the system's
// (time_system_zone); until then, and with null, it is UTC. Returns the previous source.
typedef int32_t (*TimeZoneSource)(void);
TimeZoneSource time_set_zone_source(TimeZoneSource source);

// The format of a time that sorts as text in time order, for names ("2026-12-19 22.41.07").
extern const char TIME_SORTABLE_FORMAT[];

// Store the date and time formats (null: the toolkit default). Returns the length of the
// stored time format plus one.
int time_set_formats(const char *date_format, const char *time_format);
// A format for time_format from the stored formats, ended by "%0", into TIME_TEXT_SIZE bytes;
// with both wanted, the date comes first and a space parts the two.
void time_build_format(char *buffer, bool want_date, bool want_time);
// Format a time stamp as local time into TIME_TEXT_SIZE bytes; empty when it does not fit.
void time_format(char *output, const char *format, int64_t time);

#endif
