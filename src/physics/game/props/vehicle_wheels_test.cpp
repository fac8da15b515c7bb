/*
 * Runs the wheel code on a car placed on a building roof in a test city. The fixture installs a
 * service that answers with the test's own wheel controller, starts the car as a physics entity
 * and builds four wheels on its body. Most tests then run a single collision stage through
 * collide() and look at the wheels' contacts or the query volume; the last one runs whole engine
 * steps until the car settles. place_car must come before anything that touches the wheels.
 */
#include "physics/game/props/vehicle_wheels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/base/process_flags.h"
#include "entity/actor/actor_services.h"
#include "fixtures/roads/vehicle_kit.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/convex_test_support.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/physics_substep_stage.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/moved_entities_trajectory.h"

namespace {

// A hull actor that answers as a vehicle.
class test_vehicle : public actor {
 public:
  explicit test_vehicle(mash_in_place_t t) : actor(t) {}
  bool is_vehicle() const override { return true; }
};

// Stands for a region the vehicle lies in; never read.
alignas(16) uint8_t some_region[64];

// These are globals because the service lambda in SetUp captures nothing and has to find the
// controller and its owner somewhere.
phys_vehicle* g_wheels = nullptr;
entity_base* g_wheels_owner = nullptr;

// The kit's car on a roof of the test city's centre district, its body
// started as a prop, its wheels the vehicle code's (through the services).
class VehicleWheels : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    dynamic_ = std::make_unique<scoped_install<actor_physics_services>>(actor_physics,
                                                                     query_test::sphere_actor_physics(true));
    // Starts from a copy of the current services and replaces one entry, so the others keep
    // answering as before.
    phys_interface_services v = phys_interface_hooks();
    v.vehicle_wheels = [](entity_base* e) { return e == g_wheels_owner ? g_wheels : nullptr; };
    vehicles_ = std::make_unique<scoped_install<phys_interface_services>>(phys_interface_hooks, v);
    world_ = std::make_unique<phys_test::scoped_world>(phys_test::game_info(), 1u << 20);
    phys_world_set_substep_callback(&physics_substep_collide);
    g_phys_entity_records.reset();
    g_phys_body_records.reset();
    g_gjk_cache_records.reset();
    g_phys_entity_map_root = nullptr;
    phys_actor_caches_reset();
    // Jobs are switched off for the test; the old setting is kept so that TearDown can put it
    // back.
    saved_jobs_ = jobs_enabled;
    jobs_enabled = false;

    // The roof of the district's first building, at the corner away from
    // its roof box.
    const city_building& b = city->building(city->centre_region(), 0);
    roof_ = b.centre[1] + b.half_extents[1];
    // Half of each half extent from the centre puts the spot midway between the roof's middle and
    // its corner.
    spot_ = vector3d(b.centre[0] - b.half_extents[0] * 0.5f, roof_, b.centre[2] - b.half_extents[2] * 0.5f);
  }
  void TearDown() override {
    while (g_phys_entity_records.count() > 0) phys_entity_record_destroy(g_phys_entity_records.at(0));
    g_phys_body_records.reset();
    g_gjk_cache_records.reset();
    phys_actor_caches_reset();
    jobs_enabled = saved_jobs_;
    // Cleared so that the service cannot hand out the wheels of a car that is about to go.
    g_wheels = nullptr;
    g_wheels_owner = nullptr;
    world_.reset();
    if (car_ != nullptr) {
      // The car leaves the entity grid before it is destroyed, so the grid is not left pointing at
      // it.
      entity_grid_remove(car_);
      query_test::drop_in_place(car_);
    }
    vehicles_.reset();
    dynamic_.reset();
    query_fixture::TearDown();
  }

  // The car with its chassis centre `above` over the roof spot, its body
  // given the kit's mass, its wheels built on it.
  rigid_body* place_car(float above, const matrix4x4* turn = nullptr) {
    hull_ = std::make_unique<test_hull>(kit_.hull_points());
    car_ = query_test::make_in_place<test_vehicle>();
    pose_ = query_test::translation(vector3d(spot_.x, spot_.y + above, spot_.z));
    // Copies the rotation alone; the position in row 3 stays the one set above.
    if (turn != nullptr)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) pose_.m[r][c] = turn->m[r][c];
    // World and local pose share one matrix, so the car behaves as an entity without a parent.
    car_->world_po = car_->local_po = &pose_;
    car_->colgeom = &hull_->geometry;
    hull_->geometry.owner = car_;
    car_->flags |= entity_base::flag_collisions | entity_base::flag_visible;
    car_->flags2 |= entity_base::flags2_mesh_collision;
    // phys_vehicle_of refuses an entity without a primary region, so the car needs some region
    // pointer.
    car_->regions[0] = reinterpret_cast<region*>(some_region);
    car_->region_count = 1;
    entity_grid_update(car_);
    const vector4 still(0, 0, 0, 0);
    phys_entity_record* r = phys_entity_start(car_, 3, &still, 0.0f, nullptr);
    EXPECT_NE(r, nullptr);
    if (r == nullptr) return nullptr;
    rigid_body* body = r->first->body;
    body->set_mass(kit_.mass);
    const vector3d i = kit_.inertia();
    body->set_inertia(vector4(i.x, i.y, i.z, 0));
    EXPECT_EQ(vehicle_kit_build(kit_, body, wheels_), 4);
    // From here the service answers for this car; until now it gave null.
    g_wheels = &wheels_;
    g_wheels_owner = car_;
    return body;
  }
  // The bodies' poses predicted for one sub-step, then the stage alone.
  static void collide(float h) {
    // No engine step runs here, so the predicted poses which the wheel segments are taken from
    // have to be filled before the stage.
    for (int32_t i = 0; i < g_phys_world->bodies.count; ++i)
      phys_pool_at<rigid_body>(g_phys_world->bodies, i)->predict(h);
    physics_substep_collide();
  }
  int wheels_in_contact() const {
    int n = 0;
    for (int i = 0; i < wheels_.wheel_count; ++i) n += (wheels_.slots[i]->flags & rbc_wheel_in_contact) ? 1 : 0;
    return n;
  }

  vehicle_kit kit_;
  phys_vehicle wheels_{};
  std::unique_ptr<test_hull> hull_;
  test_vehicle* car_ = nullptr;
  matrix4x4 pose_;
  float roof_ = 0;
  vector3d spot_;
  std::unique_ptr<scoped_install<actor_physics_services>> dynamic_;
  std::unique_ptr<scoped_install<phys_interface_services>> vehicles_;
  std::unique_ptr<phys_test::scoped_world> world_;
  bool saved_jobs_ = false;
};

TEST_F(VehicleWheels, EachWheelFindsTheRoofUnderItAgainstTheWorldBody) {
  rigid_body* body = place_car(kit_.rest_height(9.8f));
  ASSERT_NE(body, nullptr);
  collide(1.0f / 60);
  // This is an ASSERT because the loop below reads contact fields that mean nothing for a wheel
  // without contact.
  ASSERT_EQ(wheels_in_contact(), 4);
  for (int i = 0; i < 4; ++i) {
    const rbc_wheel* w = wheels_.slots[i];
    EXPECT_EQ(w->b, phys_world_body()) << i;
    EXPECT_NEAR(w->contact_point.y, roof_, 1e-3f) << i;
    EXPECT_NEAR(w->ground_normal.y, 1.0f, 1e-4f) << i;
    // Under the wheel's hub.
    vector4 start, end;
    // The segment is rebuilt from the predicted pose, the one collide() filled, so that it matches
    // the ray that was cast.
    rbc_wheel_probe_segment(w, body->predicted, start, end);
    EXPECT_NEAR(w->contact_point.x, start.x, 1e-3f) << i;
    EXPECT_NEAR(w->contact_point.z, start.z, 1e-3f) << i;
  }
}

TEST_F(VehicleWheels, TheQueryVolumeTakesInTheWheelSegments) {
  rigid_body* body = place_car(kit_.rest_height(9.8f));
  ASSERT_NE(body, nullptr);
  // No prediction has run in this test, so the query record would otherwise be built from an unset
  // pose.
  body->predicted = body->pose;
  phys_body_record* r = phys_entity_map_find(car_)->first;
  prop_query_record with;
  prop_query_record_build(with, r);
  vector4 start, end;
  rbc_wheel_probe_segment(wheels_.slots[0], body->predicted, start, end);
  EXPECT_LE(with.box_min.y, end.y);
  // With no owner the service answers null for the car, so the second record is built from the
  // same body and pose but without the wheel segments.
  g_wheels_owner = nullptr;  // the same body without its wheels
  prop_query_record without;
  prop_query_record_build(without, r);
  // Together with the check above this shows that the reach down to the segment's end comes from
  // the wheels and not from the hull.
  EXPECT_GT(without.box_min.y, end.y);
  EXPECT_GE(with.radius, without.radius);
}

TEST_F(VehicleWheels, AWheelThatFindsNothingOrLooksUpLosesItsContact) {
  struct {
    const char* name;
    float above;
    bool upturned;
    bool limbo;
    int expected;
  } cases[] = {
      {"within reach", kit_.rest_height(9.8f), false, false, 4},
      {"too high", kit_.rest_height(9.8f) + 0.5f, false, false, 0},
      {"upturned", 1.2f, true, false, 0},
      {"in limbo keeps what it had", 3.0f, false, true, 4},
  };
  for (const auto& c : cases) {
    // Gives each case a fresh world. The framework has already run SetUp once and will run
    // TearDown after the last case, so the calls stay paired.
    TearDown();
    SetUp();
    matrix4x4 half_turn;  // about z
    half_turn.set_identity();
    // Negating x and y turns the car half round about z, so its wheels point upwards.
    half_turn.m[0][0] = -1;
    half_turn.m[1][1] = -1;
    ASSERT_NE(place_car(c.above, c.upturned ? &half_turn : nullptr), nullptr) << c.name;
    // Every wheel starts with a contact. An expected 0 therefore proves that contacts were
    // cleared, and an expected 4 in limbo that they were left alone.
    for (int i = 0; i < 4; ++i)
      rbc_wheel_set_contact(wheels_.slots[i], phys_world_body(), vector4(0, roof_, 0, 1), vector4(0, 1, 0, 0));
    // phys_vehicle_of answers null for an entity in limbo, so its wheels are neither cast nor
    // cleared.
    if (c.limbo) car_->flags |= entity_base::flag_in_limbo;
    collide(1.0f / 60);
    EXPECT_EQ(wheels_in_contact(), c.expected) << c.name;
  }
}

// The whole road: the engine step with the stage as its sub-step callback,
// the wheels' rays every sub-step, their rows in the island.
TEST_F(VehicleWheels, ACarOnARoofSettlesOnItsSprings) {
  rigid_body* body = place_car(kit_.rest_height(9.8f) + 0.05f);
  ASSERT_NE(body, nullptr);
  // Keeps the body simulated to the end, so that the final state comes from the springs and not
  // from a body put to rest early.
  body->flags |= rigid_body_never_rests;
  // 240 frames of 1/60 second give the car 4 seconds to settle from its 0.05 drop.
  for (int f = 0; f < 240; ++f) {
    wheels_.update_steering(1.0f / 60);
    wheels_.apply_inputs();
    phys_world_step(1.0f / 60);
  }
  // The body's own gravity scale enters the expected spring load, so the engine's 9.8 alone would
  // be the wrong figure.
  const float g = 9.8f * body->gravity_scale;
  const float expected = kit_.rest_compression(g);
  ASSERT_EQ(wheels_in_contact(), 4);
  // The tolerance is 5 percent of the expected compression, not a fixed length.
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(wheels_.slots[i]->shown_compression, expected, 0.05f * expected) << i;
  EXPECT_NEAR(body->pose.m[3][1] - roof_, kit_.rest_height(g), 0.005f);
  // This is the vertical part of the chassis's up axis; above 0.9999 the car leans by less than
  // about 0.8 degrees.
  EXPECT_GT(body->pose.m[1][1], 0.9999f);
  const vector4& v = body->velocity;
  EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.01f);
}

}  // namespace
