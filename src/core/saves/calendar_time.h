// A calendar time in the C library's field order, as save games store it:
// nine 32-bit fields (the host's struct tm is larger and may not be used in
// a stored layout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/win_types.h"

struct calendar_time {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;       // of the month, 1-31
  int32_t month = 0;     // 0-11
  int32_t year = 0;      // since 1900
  int32_t weekday = 0;   // 0 = Sunday
  int32_t year_day = 0;  // 0-365
  int32_t daylight = 0;  // > 0 summer time, 0 not, < 0 unknown
};
static_assert(sizeof(calendar_time) == 36, "calendar record is nine 32-bit fields");
static_assert(offsetof(calendar_time, month) == 16, "month is the fifth field");
static_assert(offsetof(calendar_time, daylight) == 32, "daylight flag is the last field");

// Normalises the record as the C library's local-time conversion does
// (daylight -1 lets it decide summer time; weekday and day of year are
// filled). A time the host cannot represent keeps its fields and gets
// weekday and day of year from the calendar alone.
void calendar_normalise(calendar_time* time);

// A local SYSTEMTIME as a save's time stamp: second, minute, hour and day
// as read, month - 1, years since 1900 (a year of 1900 or less stays as it
// is), daylight unknown, then normalised.
calendar_time calendar_from_system_time(const SYSTEMTIME& local);

// The local time now, as the game's clock gives it (the C run time's
// _time32), normalised like any other time stamp.
calendar_time calendar_local_now();
