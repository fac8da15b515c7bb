#include "render/entity_draw/time_of_day_window.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeOfDayWindow, OpenAcrossTheDayAndPastMidnight) {
  struct row {
    time_of_day_window w;
    int32_t now;
    bool open;
  };
  const row rows[] = {
      {{79200, 21600, 600}, 82800, true},   // 22:00 to 06:00 at 23:00
      {{79200, 21600, 600}, 21900, true},   // at 06:05, still fading out
      {{79200, 21600, 600}, 22300, false},  // past the fade
      {{79200, 21600, 600}, 43200, false},  // at noon
      {{79200, 21600, 600}, 0, true},       // at midnight
      {{36000, 43200, 60}, 35999, false},   // a day window before it opens
      {{36000, 43200, 60}, 36000, true},
      {{36000, 43200, 60}, 43260, true},    // end + duration still open
      {{36000, 43200, 60}, 43261, false},
  };
  for (const row& r : rows) EXPECT_EQ(r.w.is_open(r.now), r.open) << r.w.start << " " << r.w.end << " at " << r.now;
}

TEST(TimeOfDayWindow, FadeFactorsRiseAfterTheStartAndFallAfterTheEnd) {
  time_of_day_window w{1000, 5000, 100};
  float f = -1.0f;
  ASSERT_TRUE(w.is_fading_in(1025, &f));
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_FALSE(w.is_fading_in(1101, &f));
  ASSERT_TRUE(w.is_fading_out(5075, &f));
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_FALSE(w.is_fading_out(4999, &f));
}

// A window without a fade duration only switches; no factor divides by 0.
TEST(TimeOfDayWindow, ZeroDurationNeverFades) {
  time_of_day_window w{1000, 5000, 0};
  float f = -1.0f;
  EXPECT_FALSE(w.is_fading_in(1000, &f));
  EXPECT_FALSE(w.is_fading_out(5000, &f));
  EXPECT_TRUE(w.is_open(5000));
  EXPECT_FALSE(w.is_open(5001));
}

}  // namespace
