#include "interfaces/vehicle/vehicle_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "physics/engine/phys_test_world.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/game/phys_records.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_names.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"

namespace {

int g_handed = 0;

class VehicleBody : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    world_.emplace(phys_test::small_info(8));
    g_handed = 0;
    interfaces_game_services s = interfaces_game();
    s.hand_to_controls = [](vehicle*, void*, void* body, void*) { g_handed += body != nullptr ? 1 : -1; };
    s.sound_stop = [](vehicle*) {};
    hooks_.emplace(interfaces_game, s);
    // Row 0: six wheels, each its own flags; suspension 0.25.
    vehicle_physics_descriptions() = {vehicle_test::physics_description(6)};
  }
  void TearDown() override {
    for (vehicle* v : cars_) vehicle_release_physics_body(v);
    vehicle_physics_descriptions().clear();
    hooks_.reset();
    world_.reset();
    car_fixture::TearDown();
  }
  // A car whose wheel members are its wheels, each at rest where it was loaded.
  vehicle* car(uint32_t wheels, uint32_t description = 0) {
    vehicle_image_fields fields;
    fields.mass = 1500;
    fields.base_mass = 1000;
    fields.base_inertia[0] = 2, fields.base_inertia[1] = 4, fields.base_inertia[2] = 8;
    fields.description_index = description;
    vehicle* v = load_car(fields, wheels);
    if (v == nullptr) return nullptr;
    for (uint32_t i = 0; i < wheels; ++i) {
      entity_base* w = member(v, ("wheel" + std::to_string(i)).c_str());
      v->wheels.push_back(w);
      v->rest_poses.push_back(*w->local_po);
    }
    return v;
  }
  static vector3d rel(const entity_base* e) { return vector3d(e->local_po->m[3][0], e->local_po->m[3][1], e->local_po->m[3][2]); }

  std::optional<phys_test::scoped_world> world_;
  std::optional<scoped_install<interfaces_game_services>> hooks_;
};

TEST_F(VehicleBody, SixWheelsMakeSixWheelsOfWhichTheControllerDrivesFour) {
  vehicle* v = car(6);
  ASSERT_NE(v, nullptr);
  vehicle_enable_physics(v, true);
  ASSERT_EQ(v->physics_on, 1);
  auto* body = static_cast<rigid_body*>(v->rigid_body);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(g_handed, 1);
  EXPECT_NE(body->flags & vehicle_body_flag, 0u);
  EXPECT_NEAR(body->inv_mass, 1.0f / 1500.0f, 1e-9f);
  // The inertia scaled by mass over the reference mass (1.5).
  EXPECT_NEAR(body->inv_inertia.x, 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(body->inv_inertia.y, 1.0f / 6.0f, 1e-6f);
  EXPECT_NEAR(body->inv_inertia.z, 1.0f / 12.0f, 1e-6f);
  EXPECT_EQ(v->flags & 0x40B0u, 0x40B0u);

  EXPECT_EQ(v->wheel_points.count, 6u);
  auto* controller = static_cast<phys_vehicle*>(v->wheel_controller);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->wheel_count, 4);
  // Axle centre between wheels 0 and 1, lowered by the suspension; wheelbase 0 to 2.
  EXPECT_NEAR(controller->reference_point.x, 0.0f, 1e-6f);
  EXPECT_NEAR(controller->reference_point.y, 0.25f, 1e-6f);
  EXPECT_NEAR(controller->reference_point.z, 1.5f, 1e-6f);
  EXPECT_NEAR(controller->wheelbase, 1.5f, 1e-6f);
  EXPECT_FLOAT_EQ(controller->handbrake_strength, 10.0f * 1500.0f);
  EXPECT_FLOAT_EQ(controller->foot_brake_strength, 5.0f * 1500.0f);
  EXPECT_FLOAT_EQ(controller->drive_strength, 0.02f * 1500.0f);
  EXPECT_FLOAT_EQ(controller->reference_radius, 0.35f);
  const uint32_t bits[4] = {rbc_wheel_driven, rbc_wheel_steerable, rbc_wheel_foot_brake, rbc_wheel_handbrake};
  for (uint32_t i = 0; i < 6; ++i) {
    auto* w = reinterpret_cast<rbc_wheel*>(uintptr_t(v->wheel_points.data[i]));
    EXPECT_EQ(w->flags & 0x78u, bits[i % 4]) << i;
  }
  EXPECT_EQ(controller->slots[3], reinterpret_cast<rbc_wheel*>(uintptr_t(v->wheel_points.data[3])));

  // A second switch-on builds nothing more.
  vehicle_enable_physics(v, true);
  EXPECT_EQ(v->rigid_body, body);
  EXPECT_EQ(v->wheel_points.count, 6u);
  EXPECT_EQ(g_handed, 1);
}

TEST_F(VehicleBody, ReleasingPutsTheWheelsBackAtRest) {
  vehicle* v = car(4);
  ASSERT_NE(v, nullptr);
  vehicle_enable_physics(v, false);
  EXPECT_EQ(g_handed, 0) << "off without physics does nothing";

  vehicle_enable_physics(v, true);
  entity_base* w = v->wheels.data[2];
  const vector3d rest = rel(w);
  w->set_rel_position(vector3d(9, 9, 9));
  vehicle_enable_physics(v, false);
  EXPECT_EQ(v->physics_on, 0);
  EXPECT_EQ(v->rigid_body, nullptr);
  EXPECT_EQ(v->body_record, nullptr);
  EXPECT_EQ(v->wheel_controller, nullptr);
  EXPECT_EQ(v->wheel_points.count, 0u);
  EXPECT_FLOAT_EQ(rel(w).x, rest.x);
  EXPECT_FLOAT_EQ(rel(w).y, rest.y);
  EXPECT_FLOAT_EQ(rel(w).z, rest.z);
  EXPECT_EQ(g_handed, 0);
  EXPECT_EQ(world_->world->bodies.count, 0) << "the chassis went back";
  EXPECT_EQ(world_->world->wheels.count, 0) << "and its wheels with it";

  // Fewer stored poses than wheels: those covered are restored, no more.
  v->rest_poses.count = 1;
  v->wheels.data[0]->set_rel_position(vector3d(5, 5, 5));
  v->wheels.data[3]->set_rel_position(vector3d(5, 5, 5));
  vehicle_restore_rest_poses(v);
  EXPECT_NE(rel(v->wheels.data[0]).x, 5.0f);
  EXPECT_FLOAT_EQ(rel(v->wheels.data[3]).x, 5.0f);
}

TEST_F(VehicleBody, TooFewWheelsOrNoDescriptionLimitTheBody) {
  vehicle* two = car(2);
  ASSERT_NE(two, nullptr);
  vehicle_enable_physics(two, true);
  EXPECT_NE(two->rigid_body, nullptr);
  EXPECT_EQ(two->wheel_controller, nullptr) << "no axle to steer by";
  EXPECT_EQ(two->wheel_points.count, 2u);

  vehicle* unknown = car(4, 3);
  ASSERT_NE(unknown, nullptr);
  vehicle_enable_physics(unknown, true);
  EXPECT_EQ(unknown->physics_on, 0);
  EXPECT_EQ(unknown->rigid_body, nullptr);
  EXPECT_EQ(unknown->wheel_points.count, 0u);
}

}  // namespace

namespace {

TEST_F(VehicleBody, LimboTakesTheBodyAndBringsItBack) {
  vehicle* v = car(4);
  ASSERT_NE(v, nullptr);
  vehicle_register_event_handlers(v);
  vehicle_enable_physics(v, true);
  ASSERT_NE(v->rigid_body, nullptr);
  v->raise_event(event_id::IN_LIMBO);
  EXPECT_EQ(v->rigid_body, nullptr);
  EXPECT_EQ(v->physics_on, 1) << "still meant to drive";
  v->raise_event(event_id::OUT_LIMBO);
  EXPECT_NE(v->rigid_body, nullptr);
  EXPECT_EQ(v->wheel_points.count, 4u);

  vehicle_enable_physics(v, false);
  v->raise_event(event_id::OUT_LIMBO);
  EXPECT_EQ(v->rigid_body, nullptr) << "physics off: nothing comes back";
}

// The description names the wheel members: a loaded car with empty lists
// takes them in the named order with their rest poses, a name the car lacks
// keeps its place empty (the wheel after it keeps its own description), and
// the body built on them has a physics wheel for each member found.
TEST_F(VehicleBody, WheelMembersComeFromTheDescriptionsNames) {
  vehicle_physics_descriptions()[0].members = {compute_string_hash("wheel2"), compute_string_hash("no_such_wheel"),
                                               compute_string_hash("wheel0")};
  vehicle_image_fields fields;
  fields.base_inertia[0] = fields.base_inertia[1] = fields.base_inertia[2] = 1;
  vehicle* v = load_car(fields, 4);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(vehicle_take_wheel_members(v));
  ASSERT_EQ(v->wheels.count, 3u);
  ASSERT_EQ(v->rest_poses.count, 3u);
  EXPECT_EQ(v->wheels.data[0], member(v, "wheel2"));
  EXPECT_EQ(v->wheels.data[1], nullptr);
  EXPECT_EQ(v->wheels.data[2], member(v, "wheel0"));
  EXPECT_EQ(v->rest_poses.data[2].m[3][2], member(v, "wheel0")->local_po->m[3][2]);
  // A second call keeps the lists it already has.
  EXPECT_TRUE(vehicle_take_wheel_members(v));
  EXPECT_EQ(v->wheels.count, 3u);
  vehicle_enable_physics(v, true);
  EXPECT_EQ(v->physics_on, 1);
  EXPECT_EQ(v->wheel_points.count, 2u);
}

// No member named, or none of the names found, or no row: the car has
// nothing to ride on and is no physics vehicle.
TEST_F(VehicleBody, NoWheelMemberFoundMeansNoPhysicsVehicle) {
  struct row {
    const char* what;
    std::vector<uint32_t> members;
    uint32_t description;
  };
  const row rows[] = {{"no names", {}, 0},
                      {"no name found", {compute_string_hash("no_such_wheel")}, 0},
                      {"no row", {compute_string_hash("wheel0")}, 5}};
  for (const row& r : rows) {
    vehicle_physics_descriptions()[0].members = r.members;
    vehicle_image_fields fields;
    fields.description_index = r.description;
    vehicle* v = load_car(fields, 4);
    ASSERT_NE(v, nullptr) << r.what;
    EXPECT_FALSE(vehicle_take_wheel_members(v)) << r.what;
  }
}

// The wheel members show the controller's wheels: steered, rolled and
// lifted by the suspension, each member at its own wheel's pose; a member
// the controller has no wheel for (the fifth and sixth) stays at rest.
TEST_F(VehicleBody, TheWheelMembersShowTheControllersWheels) {
  vehicle* v = car(6);
  ASSERT_NE(v, nullptr);
  vehicle_enable_physics(v, true);
  auto* controller = static_cast<phys_vehicle*>(v->wheel_controller);
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->wheel_count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    controller->slots[i]->shown_compression = 0.1f * float(i + 1);
    controller->slots[i]->roll_angle = 0.5f;
  }
  controller->slots[0]->axle = vector4(0.8f, 0.0f, 0.6f, 0.0f);
  const vector3d fifth = rel(member(v, "wheel4"));
  vehicle_place_wheels(v);
  for (int32_t i = 0; i < 4; ++i) {
    matrix4x4 expected;
    controller->get_wheel_pose(i, expected);
    const entity_base* w = member(v, ("wheel" + std::to_string(i)).c_str());
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(w->local_po->m[r][c], expected.m[r][c]) << i << " " << r << c;
  }
  // The steered wheel turned with its axle.
  EXPECT_FLOAT_EQ(member(v, "wheel0")->local_po->m[0][2], 0.6f);
  const vector3d still = rel(member(v, "wheel4"));
  EXPECT_EQ(still.x, fifth.x);
  EXPECT_EQ(still.y, fifth.y);
  EXPECT_EQ(still.z, fifth.z);
}

}  // namespace
