/*
 * Checks the timer record's reset on a record whose fields were all dirtied first, old limits
 * below, at and above 10 included.
 */
#include "interfaces/player/player_interface_records.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerInterfaceRecords, TimerResetRunsFromWhatTheOldLimitLeft) {
  const struct {
    float old_limit;
    float running;
  } cases[] = {{10.0f, 0.0f}, {4.0f, 6.0f}, {12.5f, -2.5f}, {0.0f, 10.0f}};
  for (const auto& c : cases) {
    player_interface_timer_record r{};
    // This 3 must not show in the result, which depends on the old limit alone.
    r.running = 3.0f;
    r.limit = c.old_limit;
    r.value = 9.0f;
    r.word = 5;
    r.flag_0 = r.flag_1 = r.flag_2 = 1;
    r.reset();
    EXPECT_EQ(r.running, c.running) << c.old_limit;
    EXPECT_EQ(r.limit, 10.0f);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_EQ(r.word, 0u);
    EXPECT_EQ(r.flag_0 + r.flag_1 + r.flag_2, 0);
  }
}

}  // namespace
