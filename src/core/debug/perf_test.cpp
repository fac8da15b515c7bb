/*
 * Drives the game clock by hand to check the counter, and reads the open markers back from the
 * Direct3D control functions to check their names and nesting.
 */
#include "core/debug/perf.h"

#include <gtest/gtest.h>

#include <string>

#include "common/game_clock.h"
#include "d3d9/d3d9_control.h"

namespace {

TEST(Perf, CounterReadsTheGameClock) {
  platform::game_clock_set_driven(true, 12345);
  EXPECT_EQ(perf_counter_now(), 12345);
  platform::game_clock_advance_ticks(10);
  EXPECT_EQ(perf_counter_now(), 12355);
  // Ends the driven mode, which would otherwise outlast this test.
  platform::game_clock_set_driven(false);
}

TEST(Perf, MarkersOpenAndCloseWithTheirNames) {
  d3d9_control_reset_events();
  perf_begin_event(0xFF00FF00u, "world");
  perf_begin_event(0xFFFFFFFFu, "shadows");
  ASSERT_EQ(d3d9_control_open_events().size(), 2u);
  EXPECT_EQ(d3d9_control_open_events()[0], "world");
  EXPECT_EQ(d3d9_control_open_events()[1], "shadows");
  perf_end_event();
  perf_end_event();
  EXPECT_TRUE(d3d9_control_open_events().empty());
}

// The wide copy holds 260 characters: a longer name keeps its first 259.
TEST(Perf, LongMarkerNamesAreCut) {
  d3d9_control_reset_events();
  std::string name(400, 'n');
  perf_begin_event(0, name.c_str());
  ASSERT_EQ(d3d9_control_open_events().size(), 1u);
  EXPECT_EQ(d3d9_control_open_events()[0], std::string(259, 'n'));
  // The marker above was never ended, so the reset keeps it from later tests.
  d3d9_control_reset_events();
}

}  // namespace
