// Full vehicles and traffic: the demotion test, the 666 m cull and the zone
// round a scripted vehicle that is driving.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/traffic/brain/guard_test_support.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "core/strings/string_hash.h"
#include "physics/engine/phys_world.h"

namespace {

bool held = false;
std::vector<entity_base*> destroyed;

// One lane along +z from the origin, 100 m, in a table of its own.
class FullVehicles : public vehicle_ai_test::driven_car {
 protected:
  void SetUp() override {
    driven_car::SetUp();
    traffic_start();
    traffic_clear_all();
    saved_lanes = g_traffic_lanes;
    saved_count = g_traffic_lane_count;
    saved_ready = g_traffic_lanes_ready;
    lane.start = vector3d(0, 0, 0);
    lane.end = vector3d(0, 0, 100);
    lane.unit_direction = vector3d(0, 0, 1);
    lane.capacity = 9;
    g_traffic_lanes = &lane;
    g_traffic_lane_count = 1;
    g_traffic_lanes_ready = true;
    g_traffic.camera_ground.set_identity();
    held = false;
    destroyed.clear();
    live_vehicle_list_add(car->handle);
  }
  void TearDown() override {
    g_live_vehicle_list.clear();
    traffic_vehicle_set_lane(car, -1);
    g_traffic_lanes = saved_lanes;
    g_traffic_lane_count = saved_count;
    g_traffic_lanes_ready = saved_ready;
    driven_car::TearDown();
  }
  void camera_at(float x, float z) {
    g_traffic.camera_ground.m[3][0] = x;
    g_traffic.camera_ground.m[3][2] = z;
  }
  // Turned `degrees` about up from the lane's direction.
  void set_on_lane(const vector3d& at, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    place(at, vector3d(std::sin(a), 0.0f, std::cos(a)));
  }

  traffic_lane lane;
  traffic_lane* saved_lanes = nullptr;
  uint32_t saved_count = 0;
  bool saved_ready = false;
  scoped_install<ai_world_services> hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.script_holds = [](entity_base*) { return held; };
    s.vehicle_position = [](entity_base* v, vector3d* out) {
      v->get_abs_position(*out);
      return true;
    };
    return s;
  }()};
  scoped_install<ai_world_services> world_hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.destroy_entity = [](entity_base* v) { destroyed.push_back(v); };
    return s;
  }()};
};

// Only an unattended vehicle with an AI, on its lane's segment within 0.1 m
// and lined up with it (each axis dot above 0.9), may become a record.
TEST_F(FullVehicles, DemotionNeedsTheVehicleOnItsLane) {
  const struct {
    float side;
    float degrees;
    bool script;
    int32_t lane;
    bool demotable;
  } rows[] = {
      {0.05f, 0.0f, false, 0, true},  {0.15f, 0.0f, false, 0, false}, {0.0f, 20.0f, false, 0, true},
      {0.0f, 30.0f, false, 0, false}, {0.0f, 0.0f, true, 0, false},   {0.0f, 0.0f, false, -1, false},
  };
  for (const auto& r : rows) {
    held = r.script;
    traffic_vehicle_set_lane(car, r.lane);
    set_on_lane(vector3d(r.side, 0.0f, 50.0f), r.degrees);
    EXPECT_EQ(traffic_can_demote(car), r.demotable) << r.side << " " << r.degrees << " " << r.script;
  }
}

// The lane is the brain's own: a vehicle whose brain drives a lane (however
// it came to it) is demoted onto that lane, and one whose brain has left its
// lane is not demoted at all.
TEST_F(FullVehicles, DemotionTakesTheLaneTheBrainDrives) {
  set_on_lane(vector3d(0.0f, 0.0f, 50.0f), 0.0f);
  record().set_lane(-1);
  EXPECT_FALSE(traffic_can_demote(car));
  record().set_lane(0);
  EXPECT_EQ(traffic_vehicle_lane(car), 0);
  ASSERT_TRUE(traffic_can_demote(car));
  ASSERT_EQ(g_live_vehicle_list.size(), 1u);
  traffic_demote_vehicle(g_live_vehicle_list.begin());
  EXPECT_TRUE(g_live_vehicle_list.empty());
  ASSERT_EQ(destroyed.size(), 1u);
  traffic_vehicle* r = traffic_manager_get().first_on_lane(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->lane, 0);
  EXPECT_NEAR(r->transform.m[3][2], 50.0f, 1e-4f);
}

// An idle vehicle off its lane is destroyed at 666 m from the camera, kept
// nearer; one a script holds is kept whatever its distance.
TEST_F(FullVehicles, IdleVehiclesAreCulledAtSixHundredSixtySixMetres) {
  record().purpose = 0;
  const struct {
    float distance;
    bool script;
    bool culled;
  } rows[] = {{665.0f, false, false}, {667.0f, false, true}, {2000.0f, true, false}};
  for (const auto& r : rows) {
    destroyed.clear();
    g_live_vehicle_list.clear();
    live_vehicle_list_add(car->handle);
    held = r.script;
    set_on_lane(vector3d(0, 0, 0), 90.0f);
    camera_at(r.distance, 0.0f);
    traffic_demote_scan();
    EXPECT_EQ(destroyed.size(), r.culled ? 1u : 0u) << r.distance;
    EXPECT_EQ(g_live_vehicle_list.size(), r.culled ? 0u : 1u) << r.distance;
  }
}

// Records within 35 m of a scripted vehicle that drives (a purpose other
// than idle and stop, or moving) are in the full zone, far from the camera.
TEST_F(FullVehicles, AScriptedVehicleThatDrivesWidensTheFullZone) {
  camera_at(5000.0f, 0.0f);
  set_on_lane(vector3d(0, 0, 0), 0.0f);
  held = true;
  EXPECT_TRUE(traffic_in_full_zone(vector3d(34.9f, 0, 0)));
  EXPECT_FALSE(traffic_in_full_zone(vector3d(35.1f, 0, 0)));
  record().purpose = 1;
  EXPECT_FALSE(traffic_in_full_zone(vector3d(10.0f, 0, 0)));
  record().speed = 0.2f;
  EXPECT_TRUE(traffic_in_full_zone(vector3d(10.0f, 0, 0)));
  held = false;
  EXPECT_FALSE(traffic_in_full_zone(vector3d(10.0f, 0, 0)));
}

vehicle* g_promoted = nullptr;

// A record promoted to a full vehicle starts at its speed unless one of the
// new brain's guards already touches something (a box 3 m ahead).
TEST_F(FullVehicles, APromotedVehicleStartsAtRestWhenAGuardIsBlocked) {
  vehicle_model sedan{};
  sedan.name = compute_string_hash("sedan");
  sedan.entity = compute_string_hash("sedan_entity");
  vehicle_model* models[1] = {&sedan};
  vehicle_model_depot depot{};
  depot.models.count = 1;
  depot.models.data = models;
  g_vehicle_model_depot = &depot;
  ai_world_services promoting = ai_world();
  promoting.create_entity = [](uint32_t, uint32_t) -> entity_base* { return g_promoted; };
  promoting.set_model = [](entity_base*, uint32_t) {};
  scoped_install<ai_world_services> making(ai_world, promoting);
  guard_test::obstacles world;
  for (bool blocked : {false, true}) {
    actor* box = blocked ? world.box(vector3d(0, 0.5f, 23)) : nullptr;
    g_promoted = load_car();
    ASSERT_NE(g_promoted, nullptr);
    g_promoted->box_size = vector3d(2.0f, 1.5f, 4.0f);
    rigid_body body{};
    g_promoted->rigid_body = &body;
    vehicle_ai_attach(g_promoted);
    traffic_vehicle* r = traffic_place_record(traffic_manager_get(), 0, vector3d(0, 0, 20));
    ASSERT_NE(r, nullptr);
    r->vehicle_type = &sedan;
    r->speed = 5.0f;
    r->lod_state = 0;
    g_live_vehicle_list.clear();
    EXPECT_EQ(traffic_vehicle_spawn_entity(r), g_promoted) << blocked;
    EXPECT_EQ(body.velocity.z, blocked ? 0.0f : 5.0f) << blocked;
    g_live_vehicle_list.clear();
    traffic_vehicle_set_lane(g_promoted, -1);
    vehicle_ai_detach(g_promoted);
    g_promoted->rigid_body = nullptr;
    if (box != nullptr) world.drop(box);
  }
  g_promoted = nullptr;
  depot.models.data = nullptr;
  depot.models.count = 0;
  g_vehicle_model_depot = nullptr;
}

}  // namespace
