/*
 * Turns system times and the current clock into calendar_time records with weekday and day of
 * year. calendar_from_system_time hands its fields to calendar_normalise, which relies on mktime
 * and falls back on fill_weekday_and_year_day when the host cannot convert. calendar_local_now
 * takes finished fields from localtime_r.
 */
#include "core/saves/calendar_time.h"

#include <ctime>

#include "crt/crt.h"

namespace {

bool is_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day comes last.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yoe = year - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

void fill_weekday_and_year_day(calendar_time* time) {
  int64_t year = static_cast<int64_t>(time->year) + 1900;
  int64_t month = time->month;
  if (month < 0 || month > 11 || time->day < 1 || time->day > 31) return;
  int64_t days = days_from_civil(year, month + 1, time->day);
  // 2100-01-01 is day 47482, and 47486 % 7 gives 5, a Friday. Days before 1970 can give a negative
  // remainder, which the next line lifts by 7.
  int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
  time->weekday = static_cast<int32_t>(weekday < 0 ? weekday + 7 : weekday);
  static const int before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The leap day counts from March on: 2012-03-01 gives 59 + 0 + 1 = 60.
  time->year_day = before_month[month] + time->day - 1 + (month > 1 && is_leap(year) ? 1 : 0);
}

}  // namespace

void calendar_normalise(calendar_time* time) {
  struct tm host {};
  host.tm_sec = time->second;
  host.tm_min = time->minute;
  host.tm_hour = time->hour;
  host.tm_mday = time->day;
  host.tm_mon = time->month;
  host.tm_year = time->year;
  host.tm_isdst = time->daylight;
  // A successful conversion always sets the weekday; one the host cannot
  // represent (beyond its time_t) leaves it as it was.
  host.tm_wday = -1;
  mktime(&host);
  if (host.tm_wday < 0) {
    fill_weekday_and_year_day(time);
    return;
  }
  time->second = host.tm_sec;
  time->minute = host.tm_min;
  time->hour = host.tm_hour;
  time->day = host.tm_mday;
  time->month = host.tm_mon;
  time->year = host.tm_year;
  time->weekday = host.tm_wday;
  time->year_day = host.tm_yday;
  time->daylight = host.tm_isdst;
}

calendar_time calendar_from_system_time(const SYSTEMTIME& local) {
  calendar_time time;
  time.second = local.wSecond;
  time.minute = local.wMinute;
  time.hour = local.wHour;
  time.day = local.wDay;
  time.month = static_cast<int32_t>(local.wMonth) - 1;
  time.year = local.wYear > 1900 ? static_cast<int32_t>(local.wYear) - 1900 : local.wYear;
  time.daylight = -1;
  calendar_normalise(&time);
  return time;
}

calendar_time calendar_local_now() {
  time_t seconds = static_cast<time_t>(_time32(nullptr));
  struct tm host {};
  calendar_time time;
  // On failure the record goes back with all its fields zero.
  if (localtime_r(&seconds, &host) == nullptr) return time;
  time.second = host.tm_sec;
  time.minute = host.tm_min;
  time.hour = host.tm_hour;
  time.day = host.tm_mday;
  time.month = host.tm_mon;
  time.year = host.tm_year;
  time.weekday = host.tm_wday;
  time.year_day = host.tm_yday;
  time.daylight = host.tm_isdst;
  return time;
}
