#pragma once
// The traffic pool over a loaded road network: the pool is started and
// emptied around each test, and records are placed on lanes by hand.

#include <gtest/gtest.h>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "crt/crt.h"

namespace traffic_test {

class pool_test : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    traffic_start();
    reset();
  }
  void TearDown() override {
    reset();
    road_network_test::TearDown();
  }
  static void reset() {
    traffic_clear_all();
    g_traffic.clock = 0.0f;
    g_traffic.time_step = 0.0f;
    g_traffic.camera_position = vector3d(0, 0, 0);
    g_traffic_acquire_queue.clear();
    g_traffic_release_queue.clear();
    g_traffic_near.count = 0;
    g_live_vehicle_list.clear();
    traffic_manager_get().clear_mode = 0;
    traffic_manager_get().handles.reset();
    traffic_pool_rand_reset();
    srand(1);
  }

  traffic_manager& m() { return traffic_manager_get(); }

  // A record on the lane, `along` metres from its start, facing along it
  // at `speed`; linked as the lane's new rearmost record, its next lane
  // chosen.
  traffic_vehicle* place(uint32_t lane, float along, float speed = 0.0f) {
    const traffic_lane& l = g_traffic_lanes[lane];
    const vector3d p = vector3d_add(l.start, vector3d_scale(l.unit_direction, along));
    traffic_vehicle* r = traffic_place_record(m(), static_cast<int32_t>(lane), p);
    EXPECT_NE(r, nullptr);
    r->speed = r->target_speed = speed;
    return r;
  }
  // The pool index of the record, for the free-speed rule.
  traffic_vehicle* at_index(uint32_t i) { return &m().records[i]; }

  vector3d position(const traffic_vehicle* r) const {
    return vector3d(r->transform.m[3][0], r->transform.m[3][1], r->transform.m[3][2]);
  }

  void simulate(float dt) {
    static traffic_lane_change_buffer buffer;
    buffer.count = 0;
    traffic_simulate_vehicles(m(), buffer, dt);
    last_buffer = buffer.count;
  }
  uint32_t last_buffer = 0;
};

}  // namespace traffic_test
