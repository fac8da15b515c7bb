#include "ai/traffic/road/traffic_signals.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/traffic_lights.h"
#include "entity/model/services/game_state.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "render/city/world_clock.h"

namespace {

// The world clock the signals run by; the tests move its game time.
world_clock g_signal_clock;
float& g_seconds = g_signal_clock.game_time;
bool g_world = true;
std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> g_words;  // (region, ways, approach) -> word
uint32_t g_sends = 0;

bool world_ready() { return g_world; }
bool has_lights(uint32_t region) { return region != 5; }
// The word the region's lights take for the two lights.
void lights_set(uint32_t region, uint32_t ways, uint32_t approach, int32_t main, int32_t crossing) {
  g_words[{region, ways, approach}] =
      traffic_light_variant_mask(static_cast<uint32_t>(main), static_cast<uint32_t>(crossing));
  ++g_sends;
}

// The road world the signals ask, the regions' other answers left in force.
ai_world_services signal_world() {
  ai_world_services s = ai_world();
  s.world_ready = world_ready;
  s.region_has_lights = has_lights;
  s.region_lights_set = lights_set;
  return s;
}

class TrafficSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    traffic_signals_reset();
    active_region_table_reset();
    g_words.clear();
    g_sends = 0;
    g_seconds = 0.0f;
    g_world = true;
  }
  void TearDown() override {
    traffic_signals_reset();
    active_region_table_reset();
  }
  void at(float t) {
    g_seconds = t;
    traffic_signals_update();
  }
  const signal_entry& entry(uint32_t n, uint32_t k) { return traffic_signal_table()[n][k]; }
  scoped_install<ai_world_services> hooks{ai_world, signal_world()};
  scoped_game_state game{{.clock = &g_signal_clock}};
};

// Each row of the table: at time t, approach k of a row of n approaches.
TEST_F(TrafficSignals, ThePhasesOfTheCycle) {
  struct row {
    float t;
    uint32_t n, k;
    int32_t main, turn, crossing;
  } rows[] = {
      {0, 3, 0, 2, 0, 2},    {0, 3, 2, 2, 2, 0},    {0, 3, 1, 2, 2, 0},    // the approach before 0 is the last
      {3, 3, 0, 2, 1, 2},    {5, 3, 0, 0, 2, 2},    {16.9f, 3, 0, 0, 2, 2}, {17, 3, 0, 1, 2, 2},
      {19, 3, 0, 2, 2, 2},   {13, 3, 2, 2, 2, 0},   {14, 3, 2, 2, 2, 1},   {19, 3, 2, 2, 2, 2},
      {21, 3, 1, 2, 0, 2},   {21, 3, 0, 2, 2, 0},   {21, 3, 2, 2, 2, 0},   {63, 3, 0, 2, 0, 2},
      {21, 2, 1, 2, 0, 2},   {42, 2, 0, 2, 0, 2},   {41, 2, 0, 2, 2, 2},   {136, 7, 6, 0, 2, 2},
      // one approach: always active, its crossing stays at stop
      {0, 1, 0, 2, 0, 2},    {5, 1, 0, 0, 2, 2},    {14, 1, 0, 0, 2, 2},   {26, 1, 0, 0, 2, 2},
  };
  for (const row& r : rows) {
    at(r.t);
    const signal_entry& e = entry(r.n, r.k);
    EXPECT_EQ(e.main, r.main) << "t " << r.t << " row " << r.n << " approach " << r.k;
    EXPECT_EQ(e.turn, r.turn) << "t " << r.t << " row " << r.n << " approach " << r.k;
    EXPECT_EQ(e.crossing, r.crossing) << "t " << r.t << " row " << r.n << " approach " << r.k;
  }
  at(30.5f);
  EXPECT_EQ(entry(4, 1).phase_time, 9.0f);
}

TEST_F(TrafficSignals, TheTableHasARowPerApproachCountAndWaitsForTheWorld) {
  g_world = false;
  traffic_signals_update();
  EXPECT_TRUE(traffic_signal_table().empty());
  g_world = true;
  traffic_signals_update();
  ASSERT_EQ(traffic_signal_table().size(), 8u);
  for (uint32_t n = 0; n < 8; ++n) EXPECT_EQ(traffic_signal_table()[n].size(), n);
}

TEST_F(TrafficSignals, VehicleAndCrossingLookups) {
  EXPECT_EQ(signal_state_for_vehicle(3, 0, false), 2);  // no table yet
  at(0);
  EXPECT_EQ(signal_state_for_vehicle(3, 0, true), 0);   // turn green
  EXPECT_EQ(signal_state_for_vehicle(3, 0, false), 2);  // main red
  // Fewer than two approaches: vehicles go, walkers stop.
  EXPECT_EQ(signal_state_for_vehicle(1, 0, false), 0);
  EXPECT_EQ(signal_state_for_vehicle(0, 0, false), 0);
  EXPECT_EQ(signal_crossing_state(1, 0), 2);
  EXPECT_EQ(signal_crossing_state(3, 1), 0);
  for (const auto& [n, k] : {std::pair{3, 3}, {3, -1}, {-1, 0}, {8, 0}}) {
    EXPECT_EQ(signal_state_for_vehicle(n, k, false), 2) << n << " " << k;
    EXPECT_EQ(signal_crossing_state(n, k), 2) << n << " " << k;
  }
}

TEST_F(TrafficSignals, LightWordsReachTheLoadedRegionsWithLights) {
  ASSERT_TRUE(active_region_take(2, vector3d(0, 0, 0), vector3d(1, 1, 1)));
  ASSERT_TRUE(active_region_take(5, vector3d(0, 0, 0), vector3d(1, 1, 1)));  // no light data
  at(0);
  // The first update sends every light of every row: 1 + 2 + ... + 7.
  EXPECT_EQ(g_sends, 28u);
  EXPECT_EQ(g_words.count({5, 2, 0}), 0u);
  EXPECT_EQ((g_words[{2, 2, 0}]), 0x1u + 0x1000u);   // red, crossing stop
  EXPECT_EQ((g_words[{2, 2, 1}]), 0x1u + 0x10000u);  // red, crossing go
  g_sends = 0;
  at(1);
  EXPECT_EQ(g_sends, 0u);  // nothing shown changed (the turn light is not shown)
  at(5);
  EXPECT_EQ((g_words[{2, 3, 0}]), 0x100u + 0x1000u);  // main green
  at(17);
  EXPECT_EQ((g_words[{2, 3, 0}]), 0x10u + 0x1000u);  // yellow
  at(14 + 21);  // row 2, approach 0 is before the active 1: finishing
  EXPECT_EQ((g_words[{2, 2, 0}]), 0x1u + 0x10000u);
  // A region's new light data: everything again on the next update.
  g_sends = 0;
  traffic_signals_lights_changed();
  EXPECT_FALSE(traffic_signals_shown());
  at(14 + 21);
  EXPECT_EQ(g_sends, 28u);
  EXPECT_TRUE(traffic_signals_shown());
}

using LaneSignals = road_test::road_network_test;

TEST_F(LaneSignals, ASegmentEndReadsItsIntersectionsRowAndSlot) {
  traffic_signals_reset();
  road_grid_desc g;
  g.columns = 2;
  g.rows = 2;
  ASSERT_TRUE(load_and_build(road_grid(g)));
  // The middle crossing (1, 1) joins four streets; the horizontal street from
  // (0, 1) ends there at its point b.
  const uint16_t street = road_grid_street(g, true, 0, 1);
  const road_segment* s = road_network_segment(street);
  int32_t row = -1, slot = -1;
  ASSERT_TRUE(lane_end_signal_slot(s, 1, row, slot));
  EXPECT_EQ(row, 4);
  EXPECT_EQ(slot, s->signal_slot[1]);
  EXPECT_GE(slot, 0);
  scoped_install<ai_world_services> hooks{ai_world, signal_world()};
  scoped_game_state game({.clock = &g_signal_clock});
  g_world = true;
  g_seconds = 21.0f * static_cast<float>(slot) + 6.0f;
  traffic_signals_update();
  // Its direction 1 lane drives toward that crossing: main green now.
  const int32_t lane = static_cast<int32_t>(lane_index(street, 1, 0));
  EXPECT_EQ(lane_signal_state(lane, false), 0);
  EXPECT_EQ(lane_signal_state(lane, true), 2);
  EXPECT_EQ(crossing_signal_state(s, 1), 2);  // the active approach's crossing stops
  EXPECT_EQ(lane_signal_state(-1, false), 2);
  release_traffic_lanes();
  EXPECT_EQ(lane_signal_state(lane, false), 2);
  EXPECT_EQ(crossing_signal_state(s, 1), 2);
  traffic_signals_reset();
}

}  // namespace
