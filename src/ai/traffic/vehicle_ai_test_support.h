#pragma once
// A loaded test car with its brain, driven by its behaviour machine's state
// (purpose 6, not held), placed at a position facing a direction on the
// ground plane. The lanes count as ready while it lives, so the brain's
// frame runs.

#include <gtest/gtest.h>

#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/brain/ai_vehicle_states.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/math/vector3d.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_test_support.h"

namespace vehicle_ai_test {

// Rows: x = up x forward, y up, z forward, then the position.
inline void place_vehicle(vehicle* v, const vector3d& at, const vector3d& forward) {
  matrix4x4& m = *v->world_po;
  const vector3d right(forward.z, 0.0f, -forward.x);
  const vector3d rows[3] = {right, vector3d(0.0f, 1.0f, 0.0f), forward};
  for (int r = 0; r < 3; ++r) {
    m.m[r][0] = rows[r].x;
    m.m[r][1] = rows[r].y;
    m.m[r][2] = rows[r].z;
    m.m[r][3] = 0.0f;
  }
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  m.m[3][3] = 1.0f;
}

// A state of another kind (the script state's), to stand on top of the
// behaviour machine's.
class other_state : public ai_vehicle_state {
 public:
  other_state(ai_vehicle_record* r, uint32_t k) : ai_vehicle_state(r), kind(k) {}
  uint32_t get_kind() const override { return kind; }
  void frame_advance(float) override {}
  uint32_t kind;
};

class driven_car : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    car = load_car();
    ASSERT_NE(car, nullptr);
    car->box_size = vector3d(2.0f, 1.5f, 4.0f);
    lanes_were_ready = g_traffic_lanes_ready;
    g_traffic_lanes_ready = true;
    ai = vehicle_ai_attach(car);
    traffic_vehicle_set_purpose(ai, vehicle_purpose_slim);
    slim_state = static_cast<ai_vehicle_state_slim*>(ai->top_state());
    ASSERT_NE(slim_state, nullptr);
    ASSERT_EQ(slim_state->get_kind(), ai_vehicle_state_kind_slim);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  }
  void TearDown() override {
    vehicle_ai_detach(car);
    g_traffic_lanes_ready = lanes_were_ready;
    car_fixture::TearDown();
  }

  void place(const vector3d& at, const vector3d& forward) { place_vehicle(car, at, forward); }
  void route(std::initializer_list<vector3d> points, int32_t current) {
    ai->patrol->clear();
    for (const vector3d& p : points) ai->patrol->add_waypoint_location(p, 0.0f, 0);
    ai->patrol->current = current;
  }
  vehicle_controls& controls() { return slim_state->controls; }
  ai_vehicle_record& record() { return *ai->record; }

  vehicle* car = nullptr;
  vehicle_ai* ai = nullptr;
  ai_vehicle_state_slim* slim_state = nullptr;
  bool lanes_were_ready = false;
};

}  // namespace vehicle_ai_test
