/*
 * Checks calendar_from_system_time, and through it calendar_normalise, with the time zone fixed by
 * time_zone_scope so that the results do not depend on the machine.
 */
#include "core/saves/calendar_time.h"

#include <gtest/gtest.h>

#include <array>

#include "core/saves/saves_test_support.h"

namespace {

SYSTEMTIME system_time(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  t.wDayOfWeek = 6;  // not read: the conversion works the weekday out itself
  return t;
}

void expect_calendar(const calendar_time& t, std::array<int32_t, 9> fields, const char* what) {
  std::array<int32_t, 9> got = {t.second, t.minute, t.hour,    t.day,     t.month,
                                t.year,   t.weekday, t.year_day, t.daylight};
  EXPECT_EQ(got, fields) << what;
}

// Months and year days count from 0: 25 August 2009 is month 7 and year day 212 + 25 - 1 = 236.
TEST(CalendarTime, FromSystemTime) {
  time_zone_scope zone("UTC");
  struct {
    const char* what;
    SYSTEMTIME in;
    std::array<int32_t, 9> out;  // sec, min, hour, day, month, year, weekday, year day, daylight
  } cases[] = {
      {"a Tuesday in August", system_time(2009, 8, 25, 13, 45, 30), {30, 45, 13, 25, 7, 109, 2, 236, 0}},
      {"leap day counted", system_time(2012, 3, 1, 0, 0, 0), {0, 0, 0, 1, 2, 112, 4, 60, 0}},
      {"a 60th second rolls into the new year", system_time(2009, 12, 31, 23, 59, 60), {0, 0, 0, 1, 0, 110, 5, 0, 0}},
  };
  for (const auto& c : cases) expect_calendar(calendar_from_system_time(c.in), c.out, c.what);
}

TEST(CalendarTime, SummerTimeIsTheLibrarysCall) {
  // Five hours behind UTC, with summer time from the second Sunday in March to the first Sunday in
  // November. July must therefore come back with daylight 1 and January with 0, at an unchanged
  // hour.
  time_zone_scope zone("XST5XDT,M3.2.0,M11.1.0");
  expect_calendar(calendar_from_system_time(system_time(2012, 7, 14, 12, 0, 0)), {0, 0, 12, 14, 6, 112, 6, 195, 1},
                  "July");
  expect_calendar(calendar_from_system_time(system_time(2012, 1, 14, 12, 0, 0)), {0, 0, 12, 14, 0, 112, 6, 13, 0},
                  "January");
}

TEST(CalendarTime, ATimeBeyondTheHostsRangeStillGetsItsWeekday) {
  time_zone_scope zone("UTC");
  calendar_time t = calendar_from_system_time(system_time(2100, 1, 1, 8, 0, 0));
  // These fields come out alike whether mktime or the fallback fills them. Daylight would differ,
  // 0 against -1, and is not compared.
  EXPECT_EQ(t.year, 200);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 8);
  EXPECT_EQ(t.weekday, 5);
  EXPECT_EQ(t.year_day, 0);
}

}  // namespace
