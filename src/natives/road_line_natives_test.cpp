#include "natives/road_line_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/traffic/road/road_network_test_support.h"
#include "fixtures/roads/road_network_builder.h"
#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A grid of two by two blocks of 100 units: crossing (i, j) at (100 i, 0,
// 100 j); every street runs from its lower to its higher coordinate.
class RoadLineNatives : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    create_script_ref_table();
    array = create_script_array(nullptr);
    values = create_script_array(nullptr);
  }
  void TearDown() override {
    destroy_script_ref_table();
    road_network_test::TearDown();
  }
  bool load_grid(uint32_t rows = 2, bool lanes = false) {
    road_grid_desc grid;
    grid.rows = rows;
    road_test::regions() = {{{-50, -10, -50}, {250, 10, 100.0f * rows + 50}}};
    return lanes ? load_and_build(road_grid(grid)) : load(road_grid(grid));
  }
  std::vector<vector3d> points() const {
    std::vector<vector3d> out;
    for (uint32_t i = 0; i < array->count; ++i) {
      vector3d p;
      std::memcpy(&p, array->elements[i].bytes, sizeof p);
      out.push_back(p);
    }
    return out;
  }
  float crossfire(const vector3d& p, const vector3d& d) {
    const std::vector<uint32_t> out =
        call_listed_native(road_line_natives(), "slf__find_crossfire_attackline__vector3d__vector3d__dynamic_array__t",
                           {num(p.x), num(p.y), num(p.z), num(d.x), num(d.y), num(d.z), word()});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  float aircraft(const vector3d& p, float length) {
    const std::vector<uint32_t> out =
        call_listed_native(road_line_natives(), "slf__find_aircraft_attackline__vector3d__num__dynamic_array__t",
                           {num(p.x), num(p.y), num(p.z), num(length), word()});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  float trickline(const vector3d& p, const vector3d& d, float outer, float inner) {
    const std::vector<uint32_t> out = call_listed_native(
        road_line_natives(), "slf__find_new_trickline__vector3d__vector3d__num__num__dynamic_array__dynamic_array__t",
        {num(p.x), num(p.y), num(p.z), num(d.x), num(d.y), num(d.z), num(outer), num(inner), word(), word(values)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  void intersections(const vector3d& p) {
    EXPECT_TRUE(call_listed_native(road_line_natives(), "slf__find_road_intersections__vector3d__dynamic_array__t",
                                   {num(p.x), num(p.y), num(p.z), word()})
                    .empty());
  }
  uint32_t word(const script_ref_item* a = nullptr) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a != nullptr ? a : array));
  }
  script_ref_item* array = nullptr;
  script_ref_item* values = nullptr;
};

TEST_F(RoadLineNatives, WithoutARoadNetworkNothingIsFound) {
  EXPECT_EQ(crossfire(vector3d(100, 0, 50), vector3d(0, 0, 1)), 0.0f);
  EXPECT_EQ(aircraft(vector3d(100, 0, 50), 500.0f), 0.0f);
  EXPECT_EQ(trickline(vector3d(100, 0, 50), vector3d(0, 0, 1), 100.0f, 10.0f), 0.0f);
  EXPECT_EQ(call_listed_native(road_line_natives(),
                               "slf__ai_vehicle_get_trickline__entity__dynamic_array__dynamic_array__t",
                               {0u, word(), word()}),
            std::vector<uint32_t>{num(0.0f)});
  intersections(vector3d(100, 0, 50));
  EXPECT_EQ(array->count, 0u);
}

// An ordinary two-way street gives the crossings at both its ends, end 0
// (its lower end) first.
TEST_F(RoadLineNatives, TheNearestStreetGivesTheIntersectionsAtBothEnds) {
  ASSERT_TRUE(load_grid());
  intersections(vector3d(150, 0, 3));
  const std::vector<vector3d> got = points();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FLOAT_EQ(got[0].x, 100.0f);
  EXPECT_FLOAT_EQ(got[1].x, 200.0f);
  EXPECT_FLOAT_EQ(got[1].z, 0.0f);
}

// Driving north up the middle street, the line lies along the street that
// crosses it at the next crossing, laid out towards the side, with its
// continuation when the grid goes on; the count is what was appended.
TEST_F(RoadLineNatives, TheCrossfireLineLiesAlongTheCrossingStreet) {
  ASSERT_TRUE(load_grid());
  const float count = crossfire(vector3d(100, 0, 50), vector3d(0, 0, 1));
  const std::vector<vector3d> got = points();
  ASSERT_TRUE(count == 2.0f || count == 3.0f) << count;
  ASSERT_EQ(got.size(), static_cast<size_t>(count));
  for (const vector3d& p : got) EXPECT_FLOAT_EQ(p.z, 100.0f) << "on the crossing street";
  EXPECT_FLOAT_EQ(got.back().x, 0.0f) << "laid towards -x, cross(direction, up)";
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i].x, got[i - 1].x);
}

// On the middle street of three blocks, one street ahead and one behind:
// the two points ahead, the midpoint of the two far ends, then the points
// behind from their far end back; the count is the half ahead.
TEST_F(RoadLineNatives, TheAircraftLineSweepsAheadAndBackAlongTheStreet) {
  ASSERT_TRUE(load_grid(3));
  EXPECT_EQ(aircraft(vector3d(103, 0, 150), 80.0f), 2.0f);
  const std::vector<vector3d> got = points();
  ASSERT_EQ(got.size(), 5u);
  const float z[] = {200.0f, 300.0f, 150.0f, 0.0f, 100.0f};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].x, 100.0f) << i;
    EXPECT_FLOAT_EQ(got[i].z, z[i]) << i;
  }
}

// A length inside the nearest street reaches no street beyond it; with the
// street at the grid's edge one half is empty. Either way nothing is added.
TEST_F(RoadLineNatives, TheAircraftLineNeedsBothHalves) {
  ASSERT_TRUE(load_grid(3));
  EXPECT_EQ(aircraft(vector3d(103, 0, 150), 40.0f), 0.0f);
  EXPECT_EQ(aircraft(vector3d(103, 0, 50), 80.0f), 0.0f);
  EXPECT_EQ(array->count, 0u);
}

// Close to the nearest street's end there is no walk: the route starts at
// its middle and runs over the grid, every point with a road width beside
// it as the lane's own word (one fewer than the points).
TEST_F(RoadLineNatives, TheNewTricklineRoutesFromTheStreetAhead) {
  ASSERT_TRUE(load_grid(2, true));
  EXPECT_EQ(trickline(vector3d(103, 0, 50), vector3d(0, 0, 1), 100.0f, 10.0f), 1.0f);
  const std::vector<vector3d> got = points();
  ASSERT_GT(got.size(), 1u);
  EXPECT_EQ(values->count + 1, got.size());
  for (uint32_t i = 0; i < values->count; ++i) {
    float width;
    std::memcpy(&width, values->elements[i].bytes, sizeof width);
    EXPECT_GT(width, 0.0f) << i;
  }
}

// Walking ahead for an inner distance the street cannot give runs off the
// grid's edge: a dead end, so 0.0 and nothing in either array.
TEST_F(RoadLineNatives, TheNewTricklineStopsAtADeadEnd) {
  ASSERT_TRUE(load_grid(2, true));
  EXPECT_EQ(trickline(vector3d(103, 0, 150), vector3d(0, 0, 1), 600.0f, 500.0f), 0.0f);
  EXPECT_EQ(array->count, 0u);
  EXPECT_EQ(values->count, 0u);
}

}  // namespace
