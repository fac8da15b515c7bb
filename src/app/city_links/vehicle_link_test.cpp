#include "app/city_links/vehicle_link.h"
#include "app/entity_links/interfaces_game_link.h"

#include <gtest/gtest.h>

#include <string>

#include "world/interfaces_world_link.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "ai/framework/ai_world_services.h"
#include "app/city_links/road_network_link.h"
#include "app/city_links/vehicle_link_test_support.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "interfaces/occupant_interface.h"
#include "core/strings/string_hash.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/engine/phys_test_world.h"
#include "physics/engine/phys_world.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

class vehicle_link : public vehicle_test::car_fixture {};

// A loaded vehicle gets its brain and its place in the traffic frame's
// list; its own frame runs the brain, and releasing it frees the brain.
TEST_F(vehicle_link, AVehiclesFrameRunsItsBrain) {
  install_interfaces_game();
  vehicle_link_test::answers_scope vehicle_code;
  g_live_vehicle_list.clear();
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  vehicle_ai* ai = vehicle_ai_of(car);
  ASSERT_NE(ai, nullptr);
  ASSERT_EQ(g_live_vehicle_list.size(), 1u);
  EXPECT_EQ(g_live_vehicle_list[0].handle, car->handle);

  rigid_body body{};
  body.velocity = vector4(0.0f, 3.0f, 4.0f, 0.0f);
  ai->ref_set_xyz(nullptr, &body, nullptr);
  const bool ready = g_traffic_lanes_ready;
  g_traffic_lanes_ready = true;
  vehicle_frame_advance(car, 0.1f);
  EXPECT_FLOAT_EQ(ai->record->speed, 5.0f);
  EXPECT_EQ(ai->get_drive_mode(), 3u) << "the idle state's brake";
  g_traffic_lanes_ready = ready;

  // What the vehicle's release (and destruction) calls.
  entity_interfaces().vehicle_teardown(car);
  EXPECT_EQ(car->driver_record, nullptr);
  g_live_vehicle_list.clear();
  remove_interfaces_game();
}

// The second vehicle made from one template is a copy of the first one's
// live bytes, brain pointer and all: the set-up still gives each its own
// brain, whose record names that vehicle, and both go without a fault.
TEST_F(vehicle_link, TwoVehiclesOfOneTemplateEachGetTheirOwnBrain) {
  install_interfaces_game();
  vehicle_link_test::answers_scope vehicle_code;
  g_live_vehicle_list.clear();
  images_.push_back(
      std::make_unique<fixture_buffer>(conglomerate_image_write(vehicle_image(vehicle_test_car_members(4), {}))));
  fixture_buffer& image = *images_.back();
  vehicle* cars[2] = {};
  for (vehicle*& car : cars) {
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->is_vehicle());
    car = static_cast<vehicle*>(e);
    cars_.push_back(car);
  }
  ASSERT_NE(static_cast<void*>(cars[0]), static_cast<void*>(cars[1])) << "the second is a copy, not the image";
  const vehicle_ai* brains[2] = {vehicle_ai_of(cars[0]), vehicle_ai_of(cars[1])};
  // A shared brain would be deleted twice by the fixture's release.
  if (brains[0] == brains[1]) cars[1]->driver_record = nullptr;
  ASSERT_NE(brains[0], brains[1]);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(brains[i], nullptr);
    EXPECT_EQ(brains[i]->record->owner, cars[i]);
  }
  // The first goes first, as traffic unspawns them, and the second's
  // release must not reach the first's freed brain.
  for (vehicle* car : cars) {
    entity_interfaces().vehicle_teardown(car);
    EXPECT_EQ(car->driver_record, nullptr);
  }
  g_live_vehicle_list.clear();
  remove_interfaces_game();
}

// The set-up gives a loaded vehicle its run-time state with the crash ramps'
// defaults and seats; the entity's mode switch (the hero's throw, the
// scripts) is the vehicle's condition; the tear-down drops the state.
TEST_F(vehicle_link, TheSetUpGivesAVehicleItsConditionAndTheTearDownTakesItBack) {
  install_interfaces_game();
  vehicle_link_test::answers_scope vehicle_code;
  g_live_vehicle_list.clear();
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(vehicle_runtime_of(car), nullptr);
  EXPECT_EQ(vehicle_get_condition(car), vehicle_condition_normal);
  EXPECT_FLOAT_EQ(car->self_high_scale, 10.0f);
  EXPECT_FLOAT_EQ(car->self_high_speed, 50.0f);
  EXPECT_FLOAT_EQ(car->other_low_scale, 10.0f);
  EXPECT_FLOAT_EQ(car->other_high_speed, 20.0f);
  EXPECT_NE(occupant_interface_of(car), nullptr) << "a vehicle without physics gets its seats";

  car->set_mode(vehicle_condition_thrown);
  EXPECT_EQ(vehicle_get_condition(car), vehicle_condition_thrown);

  entity_interfaces().vehicle_teardown(car);
  EXPECT_EQ(vehicle_runtime_of(car), nullptr);
  g_live_vehicle_list.clear();
  remove_interfaces_game();
}

// A car whose physics description names its wheel members is set up as a
// driven body: the set-up takes the wheels, switches the physics on (the
// brain holds the body), and the car's own frame hands the brain's pedals
// to the wheel controller; the tear-down takes the body away.
TEST_F(vehicle_link, ACarWhoseDescriptionNamesItsWheelsIsSetUpAsADrivenBody) {
  phys_test::scoped_world world(phys_test::small_info(8));
  vehicle_physics_description row = vehicle_test::physics_description(4);
  for (const char* name : {"wheel0", "wheel1", "wheel2", "wheel3"}) row.members.push_back(compute_string_hash(name));
  vehicle_physics_descriptions() = {row};
  interfaces_world_install();
  install_interfaces_game();
  vehicle_link_test::answers_scope vehicle_code;
  g_live_vehicle_list.clear();
  vehicle_image_fields fields;
  fields.base_inertia[0] = fields.base_inertia[1] = fields.base_inertia[2] = 1;
  vehicle* car = load_car(fields);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->physics_on, 1);
  EXPECT_EQ(car->wheels.count, 4u);
  ASSERT_NE(car->rigid_body, nullptr);
  auto* controller = static_cast<phys_vehicle*>(car->wheel_controller);
  ASSERT_NE(controller, nullptr);
  vehicle_ai* ai = vehicle_ai_of(car);
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->record->body, car->rigid_body);
  EXPECT_EQ(occupant_interface_of(car), nullptr) << "seats are made on demand for a car with physics";

  static_cast<rigid_body*>(car->rigid_body)->velocity = vector4(0.0f, 0.0f, 4.0f, 0.0f);
  // A car filed in no region drives on only in a state of kind 3.
  test_district district;
  entity_test::add_entity(&district, car);
  const bool ready = g_traffic_lanes_ready;
  g_traffic_lanes_ready = true;
  vehicle_frame_advance(car, 0.1f);
  g_traffic_lanes_ready = ready;
  entity_test::remove_entity(&district, car);
  // The brain brakes the moving car: its pedal times the foot brake's factor
  // 5 times 1000 kg.
  EXPECT_GT(ai->get_brake_pedal(), 0.0f);
  EXPECT_FLOAT_EQ(controller->foot_brake_strength, ai->get_brake_pedal() * 5000.0f);

  entity_interfaces().vehicle_teardown(car);
  EXPECT_EQ(car->physics_on, 0);
  EXPECT_EQ(car->rigid_body, nullptr);
  g_live_vehicle_list.clear();
  remove_interfaces_game();
  vehicle_frame_unregister();
  interfaces_world_reset();
  vehicle_physics_descriptions().clear();
}

// Traffic makes many cars of one template, each a copy of the live bytes of
// the first: each still takes its own wheel members and builds a body of its
// own, and tearing one down leaves the other's body standing.
TEST_F(vehicle_link, TwoCarsOfOneTemplateEachRideOnTheirOwnWheelsAndBody) {
  phys_test::scoped_world world(phys_test::small_info(8));
  vehicle_physics_description row = vehicle_test::physics_description(4);
  for (const char* name : {"wheel0", "wheel1", "wheel2", "wheel3"}) row.members.push_back(compute_string_hash(name));
  vehicle_physics_descriptions() = {row};
  interfaces_world_install();
  install_interfaces_game();
  vehicle_link_test::answers_scope vehicle_code;
  g_live_vehicle_list.clear();
  vehicle_image_fields fields;
  fields.base_inertia[0] = fields.base_inertia[1] = fields.base_inertia[2] = 1;
  images_.push_back(
      std::make_unique<fixture_buffer>(conglomerate_image_write(vehicle_image(vehicle_test_car_members(4), fields))));
  fixture_buffer& image = *images_.back();
  vehicle* cars[2] = {};
  for (vehicle*& car : cars) {
    entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->is_vehicle());
    car = static_cast<vehicle*>(e);
    cars_.push_back(car);
  }
  for (vehicle* car : cars) {
    ASSERT_EQ(car->physics_on, 1);
    ASSERT_EQ(car->wheels.count, 4u);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(car->wheels.data[i], member(car, ("wheel" + std::to_string(i)).c_str())) << "its own wheel " << i;
  }
  ASSERT_NE(cars[0]->rigid_body, nullptr);
  EXPECT_NE(cars[0]->rigid_body, cars[1]->rigid_body);
  EXPECT_NE(cars[0]->wheel_controller, cars[1]->wheel_controller);
  EXPECT_NE(cars[0]->wheels.data, cars[1]->wheels.data);

  entity_interfaces().vehicle_teardown(cars[0]);
  EXPECT_EQ(cars[0]->rigid_body, nullptr);
  ASSERT_NE(cars[1]->rigid_body, nullptr);
  EXPECT_EQ(cars[1]->physics_on, 1);
  entity_interfaces().vehicle_teardown(cars[1]);
  g_live_vehicle_list.clear();
  remove_interfaces_game();
  vehicle_frame_unregister();
  interfaces_world_reset();
  vehicle_physics_descriptions().clear();
}

// The depot's set-up hook gives a vehicle its model record (the vehicles'
// model table, looked up in the session's depot), which a car traffic takes
// back into a record hands on; an unknown name leaves none.
TEST_F(vehicle_link, TheDepotGivesTheVehicleItsModelRecord) {
  vehicle_model cab{};
  cab.name = compute_string_hash("cab");
  vehicle_model* models[1] = {&cab};
  vehicle_model_depot depot{};
  depot.models.count = 1;
  depot.models.data = models;
  g_vehicle_model_depot = &depot;
  ai_world_services vehicles = ai_world();
  road_vehicle_answers(vehicles);
  ai_world.install(vehicles);
  install_interfaces_game();
  vehicle_link_test::answers_scope vehicle_code;
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  ai_world().set_model(car, cab.name);
  EXPECT_EQ(car->model, &cab);
  ai_world().set_model(car, compute_string_hash("bus"));
  EXPECT_EQ(car->model, nullptr);
  // The set-up gave the car a brain and a place in the traffic list: its
  // release takes them back.
  entity_interfaces().vehicle_teardown(car);
  g_live_vehicle_list.clear();
  remove_interfaces_game();
  ai_world.reset();
  depot.models.data = nullptr;
  depot.models.count = 0;
  g_vehicle_model_depot = nullptr;
}

}  // namespace
