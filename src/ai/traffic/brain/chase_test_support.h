#pragma once
// A straight road of three lanes a direction (lanes 0, 1 and 2 of the
// table, indices 0 to 2, running north 100 m at x = -5, 0 and 5, from
// intersection 0 to 1) in a hand-made road network, a side road's lane 3
// from z = -60 to -20 (its intersections for tests to set), and loaded cars
// with brains and bodies placed on it. The lanes count as ready while the
// fixture lives.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/traffic/brain/pursuit_groups.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "physics/engine/phys_world.h"
#include "render/world_data/city_data.h"

namespace chase_test {

class pursuit_road : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    saved_ready = g_traffic_lanes_ready;
    saved_lanes = g_traffic_lanes;
    saved_count = g_traffic_lane_count;
    saved_network = g_road_network;
    map.points.push_back(vector3d(0.0f, 0.0f, 0.0f));
    map.points.push_back(vector3d(0.0f, 0.0f, 100.0f));
    profile.flags = road_profile::flag_lanes;
    set_lanes_per_direction(3, false);
    map.profiles.count = 1;
    map.profiles.data = profiles;
    map.intersections.count = 3;
    map.intersections.data = intersection_list;
    g_road_network = &map;
    for (uint16_t i = 0; i < 3; ++i) {
      traffic_lane& l = lanes[i];
      l.segment = &segment;
      l.direction = 1;
      l.index = static_cast<uint8_t>(i);
      l.start = vector3d(-5.0f + 5.0f * i, 0.0f, 0.0f);
      l.end = vector3d(-5.0f + 5.0f * i, 0.0f, 100.0f);
      l.unit_direction = vector3d(0.0f, 0.0f, 1.0f);
      lists[1].push_back(i);
    }
    segment.point_a = 0;
    segment.point_b = 1;
    segment.intersection[0] = 0;
    segment.intersection[1] = 1;
    segment.lists = lists;
    side_road.point_a = 0;
    side_road.point_b = 1;
    traffic_lane& side = lanes[3];
    side.segment = &side_road;
    side.direction = 1;
    side.start = vector3d(0.0f, 0.0f, -60.0f);
    side.end = vector3d(0.0f, 0.0f, -20.0f);
    side.unit_direction = vector3d(0.0f, 0.0f, 1.0f);
    g_traffic_lanes = lanes;
    g_traffic_lane_count = 4;
    g_traffic_lanes_ready = true;
    g_live_vehicle_list.clear();
  }
  void TearDown() override {
    for (vehicle* v : brains) vehicle_ai_detach(v);
    EXPECT_TRUE(pursuit_groups().empty()) << "every member left with its record";
    g_live_vehicle_list.clear();
    g_road_network = saved_network;
    g_traffic_lanes = saved_lanes;
    g_traffic_lane_count = saved_count;
    g_traffic_lanes_ready = saved_ready;
    car_fixture::TearDown();
  }

  // Two-way (width 5 a lane) or one-way (the lanes all run north).
  void set_lanes_per_direction(int n, bool one_way) {
    profile.one_way = one_way ? 1 : 0;
    profile.one_way_sense = 0;
    profile.road_width = 5.0f * static_cast<float>(one_way ? (n + 1) / 2 : n) + 0.5f;
  }
  // A 2 x 1.5 x 4 car with a brain and a body at the point facing forward.
  vehicle* make_car(const vector3d& at, const vector3d& forward = vector3d(0.0f, 0.0f, 1.0f)) {
    vehicle* v = load_car();
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return nullptr;
    v->box_size = vector3d(2.0f, 1.5f, 4.0f);
    vehicle_ai_test::place_vehicle(v, at, forward);
    bodies.push_back(std::make_unique<rigid_body>());
    vehicle_ai* ai = vehicle_ai_attach(v);
    ai->ref_set_xyz(nullptr, bodies.back().get(), nullptr);
    brains.push_back(v);
    return v;
  }
  // The target on the lane at z, facing north.
  vehicle* make_target(int32_t lane, float z) {
    vehicle* t = make_car(vector3d(lanes[lane].start.x, 0.0f, z));
    brain(t)->record->set_lane(lane);
    return t;
  }
  // A chaser of the target on the lane at z, facing north.
  vehicle* make_chaser(vehicle* target, int32_t lane, float z, uint32_t flags = 0) {
    vehicle* c = make_car(vector3d(lanes[lane].start.x, 0.0f, z));
    vehicle_ai* ai = brain(c);
    ai->set_vehicle_flags(flags);
    ai->set_purpose_with_argument(vehicle_purpose_chase, target->handle);
    ai->record->set_lane(lane);
    return c;
  }
  static vehicle_ai* brain(vehicle* v) { return vehicle_ai_of(v); }
  static ai_vehicle_record& record(vehicle* v) { return *vehicle_ai_of(v)->record; }
  static uint32_t top_kind(vehicle* v) {
    const ai_vehicle_state* s = vehicle_ai_of(v)->top_state();
    return s != nullptr ? s->get_kind() : 99u;
  }
  void set_speed(vehicle* v, float s) {
    for (size_t i = 0; i < brains.size(); ++i)
      if (brains[i] == v) bodies[i]->velocity = vector4(0.0f, 0.0f, s, 0.0f);
  }

  gb_map map{};
  road_profile profile{};
  road_profile* profiles[1] = {&profile};
  road_intersection intersections[3]{};
  road_intersection* intersection_list[3] = {&intersections[0], &intersections[1], &intersections[2]};
  road_segment segment{};
  road_segment side_road{};
  mash_vector<uint16_t> lists[2]{};
  traffic_lane lanes[4];
  std::vector<std::unique_ptr<rigid_body>> bodies;
  std::vector<vehicle*> brains;
  bool saved_ready = false;
  traffic_lane* saved_lanes = nullptr;
  uint32_t saved_count = 0;
  gb_map* saved_network = nullptr;
};

}  // namespace chase_test
