// What traffic asks of the game, through the app's installer: the entities'
// hit points and seats, the clock's day and time, a driver's target.

#include "ai/framework/ai_world_services.h"
#include "app/city_links/road_network_link.h"
#include "app/entity_links/interfaces_game_link.h"

#include <gtest/gtest.h>

#include "app/ai_links/ai_world_link.h"

#include <memory>
#include <optional>

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/traffic_render.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/vehicle_ai.h"
#include "app/city_links/vehicle_link.h"
#include "app/city_links/vehicle_link_test_support.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/engine/phys_test_world.h"
#include "physics/engine/phys_world.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

class TrafficAnswers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_ai_world_services();
  }
  void TearDown() override {
    remove_ai_world_services();
    world_fixture::TearDown();
  }
};

TEST_F(TrafficAnswers, HitPointsAreTheDamageInterfacesAndNoneWithoutOne) {
  actor plain(string_hash("plain"), 0);
  float hp = -1.0f;
  EXPECT_FALSE(ai_world().hit_points(&plain, &hp));
  EXPECT_FALSE(ai_world().hit_points(nullptr, &hp));

  actor hurt(string_hash("hurt"), 0);
  damage_interface* d = create_damage_interface_on_demand(&hurt);
  d->set_owner(&hurt);
  d->set_hit_points(7, false, nullptr, nullptr);
  ASSERT_TRUE(ai_world().hit_points(&hurt, &hp));
  EXPECT_EQ(hp, 7.0f);
}

TEST_F(TrafficAnswers, WithoutTheGameItIsNoonByDayAndNobodyIsSeatedOrDriving) {
  EXPECT_TRUE(ai_world().is_daytime());
  EXPECT_EQ(ai_world().game_seconds(), 12.0f * 3600.0f);
  actor a(string_hash("walker"), 0);
  EXPECT_EQ(ai_world().occupant_count(&a), 0u);
  EXPECT_EQ(ai_world().vehicle_state(&a), 0) << "not a vehicle: never disabled";
  EXPECT_FALSE(ai_world().driver_has_target(&a)) << "no AI: no target";
  uint32_t regions[9];
  EXPECT_EQ(ai_world().loaded_regions(regions, 9), 0u) << "no world: no region loaded";
}

// Placement and the side guards measure from the middle of the vehicle's
// collision box, which may lie ahead of or behind its origin.
TEST_F(TrafficAnswers, TheCentreOffsetIsHowFarTheBoxMiddleLiesAheadOfTheOrigin) {
  struct row {
    bool vehicle;
    bool geometry;
    float back, front;
    float offset;
  } rows[] = {
      {true, true, -2.0f, 3.0f, 0.5f},
      {true, true, -3.5f, 1.5f, -1.0f},
      {true, false, 0, 0, 0.0f},   // no box: the origin
      {false, true, -2.0f, 3.0f, 0.0f},  // not a vehicle
  };
  for (const row& r : rows) {
    filter_test::stand_in car;
    car.vehicle = r.vehicle;
    filter_test::mesh_geometry box(vector3d(-1, 0, r.back), vector3d(1, 1.5f, r.front));
    if (r.geometry) car.colgeom = &box.mesh;
    EXPECT_FLOAT_EQ(ai_world().centre_offset(&car), r.offset) << r.back << " " << r.front;
  }
  EXPECT_EQ(ai_world().centre_offset(nullptr), 0.0f);
}

// A depot car (the fixtures' test car on four wheels that its physics
// description names) readied as a model the way traffic does it, with the
// road network's and the vehicles' services installed in the game's order.
int g_model_sound_stops = 0;

class VehicleModels : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    world_.emplace(phys_test::small_info(8));
    cab_.name = compute_string_hash("cab");
    other_.name = compute_string_hash("bus");
    models_[0] = &cab_;
    depot_.models.count = 1;
    depot_.models.data = models_;
    g_vehicle_model_depot = &depot_;
    vehicle_physics_description row = vehicle_test::physics_description(4);
    for (const char* name : {"wheel0", "wheel1", "wheel2", "wheel3"}) row.members.push_back(compute_string_hash(name));
    vehicle_physics_descriptions() = {row};
    ai_world_services vehicles = ai_world();
    road_vehicle_answers(vehicles);
    ai_world.install(vehicles);
    install_interfaces_game();
    vehicle_code.emplace();
    interfaces_game_services body = interfaces_game();
    body.sound_stop = [](vehicle*) { ++g_model_sound_stops; };
    sounds_.emplace(interfaces_game, body);
    g_model_sound_stops = 0;
    g_live_vehicle_list.clear();
  }
  void TearDown() override {
    for (vehicle* v : cars_) entity_interfaces().vehicle_teardown(v);
    g_live_vehicle_list.clear();
    sounds_.reset();
    remove_interfaces_game();
    vehicle_code.reset();
    ai_world.reset();
    g_vehicle_model_depot = nullptr;
    depot_.models.data = nullptr;
    depot_.models.count = 0;
    vehicle_physics_descriptions().clear();
    car_fixture::TearDown();
    world_.reset();
  }
  // A car whose image holds other tuning values than a model gives.
  vehicle* load_driven_car(float base_inertia = 1.0f) {
    vehicle_image_fields fields;
    fields.tuning[0] = fields.tuning[1] = fields.tuning[2] = 1.0f;
    fields.base_inertia[0] = base_inertia;
    fields.base_inertia[1] = 2.0f * base_inertia;
    fields.base_inertia[2] = 4.0f * base_inertia;
    return load_car(fields);
  }
  static const phys_vehicle* controller(const vehicle* v) { return static_cast<const phys_vehicle*>(v->wheel_controller); }

  std::optional<phys_test::scoped_world> world_;
  std::optional<vehicle_link_test::answers_scope> vehicle_code;
  std::optional<scoped_install<interfaces_game_services>> sounds_;
  vehicle_model cab_{};
  vehicle_model other_{};
  vehicle_model* models_[1] = {};
  vehicle_model_depot depot_{};
};

// The model stops the engine sound, writes the controller's three factors
// and rebuilds the body from them: the wheels go back to their rest poses,
// the new controller brakes by the new factors times the mass, and the brain
// holds the new body.
TEST_F(VehicleModels, TrafficReadiesACarAsItsModelAndRebuildsItsBody) {
  vehicle* car = load_driven_car();
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->physics_on, 1);
  ASSERT_NE(controller(car), nullptr);
  EXPECT_FLOAT_EQ(controller(car)->foot_brake_strength, 1000.0f) << "the image's factor 1 times 1000 kg";
  entity_base* wheel = member(car, "wheel0");
  ASSERT_NE(wheel, nullptr);
  ASSERT_EQ(car->wheels.data[0], wheel);
  const float rest_y = car->rest_poses.data[0].m[3][1];
  matrix4x4 lifted = *wheel->local_po;
  lifted.m[3][1] = rest_y + 2.0f;
  wheel->set_rel_po(lifted);
  const uint32_t applied = vehicle_models_applied();

  ai_world().set_model(car, cab_.name);

  EXPECT_EQ(car->model, &cab_);
  EXPECT_EQ(vehicle_models_applied(), applied + 1);
  EXPECT_EQ(g_model_sound_stops, 1);
  EXPECT_FLOAT_EQ(car->tuning[0], 0.02f);
  EXPECT_FLOAT_EQ(car->tuning[1], 5.0f);
  EXPECT_FLOAT_EQ(car->tuning[2], 10.0f);
  ASSERT_EQ(car->physics_on, 1);
  ASSERT_NE(car->rigid_body, nullptr);
  ASSERT_NE(controller(car), nullptr);
  EXPECT_FLOAT_EQ(controller(car)->handbrake_strength, 10000.0f);
  EXPECT_FLOAT_EQ(controller(car)->foot_brake_strength, 5000.0f);
  EXPECT_FLOAT_EQ(controller(car)->drive_strength, 20.0f);
  EXPECT_EQ(car->wheel_points.count, 4u);
  EXPECT_FLOAT_EQ(wheel->local_po->m[3][1], rest_y) << "the wheel is back at its rest pose";
  vehicle_ai* ai = vehicle_ai_of(car);
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->record->body, car->rigid_body);
}

// A car in limbo (its body released, its physics still on) gets no body
// from its model; coming back it builds one from the model's factors.
TEST_F(VehicleModels, ACarInLimboBuildsItsBodyAsItComesBack) {
  vehicle* car = load_driven_car();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->rigid_body, nullptr);
  vehicle_on_deactivated(car);
  ASSERT_EQ(car->rigid_body, nullptr);
  ASSERT_EQ(car->physics_on, 1);

  ai_world().set_model(car, cab_.name);

  EXPECT_EQ(car->model, &cab_);
  EXPECT_EQ(car->rigid_body, nullptr);
  EXPECT_EQ(car->wheel_controller, nullptr);
  EXPECT_EQ(car->physics_on, 1);
  vehicle_on_activated(car);
  ASSERT_NE(car->rigid_body, nullptr);
  ASSERT_NE(controller(car), nullptr);
  EXPECT_FLOAT_EQ(controller(car)->foot_brake_strength, 5000.0f);
}

// Without a model table nothing changes; a name the table does not hold
// leaves the car without a model and changes nothing else.
TEST_F(VehicleModels, WithoutATableOrItsModelNothingIsApplied) {
  struct row {
    const char* what;
    bool table;
    uint32_t name;
    bool model_kept;
  };
  const row rows[] = {
      {"no table", false, compute_string_hash("cab"), true},
      {"a name the table lacks", true, compute_string_hash("tank"), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    vehicle* car = load_driven_car();
    ASSERT_NE(car, nullptr);
    car->model = &other_;
    g_vehicle_model_depot = r.table ? &depot_ : nullptr;
    g_model_sound_stops = 0;
    const uint32_t applied = vehicle_models_applied();
    const void* body = car->rigid_body;

    ai_world().set_model(car, r.name);

    EXPECT_EQ(car->model, r.model_kept ? &other_ : nullptr);
    EXPECT_EQ(vehicle_models_applied(), applied);
    EXPECT_EQ(g_model_sound_stops, 0);
    EXPECT_FLOAT_EQ(car->tuning[1], 1.0f);
    EXPECT_EQ(car->rigid_body, body);
    ASSERT_NE(controller(car), nullptr);
    EXPECT_FLOAT_EQ(controller(car)->foot_brake_strength, 1000.0f);
  }
  g_vehicle_model_depot = &depot_;
}

// A new mass reaches the rigid body (its inertia scaled from the base by
// mass / base mass) and each physics wheel's two springs, the description's
// values times the mass.
TEST_F(VehicleModels, ANewMassReachesTheBodyAndTheWheelSprings) {
  vehicle* car = load_driven_car(3.0f);
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->rigid_body, nullptr);
  ASSERT_EQ(car->wheel_points.count, 4u);
  ASSERT_FLOAT_EQ(car->base_mass, 1000.0f);

  car->set_mass(2500.0f);

  EXPECT_FLOAT_EQ(car->mass, 2500.0f);
  const auto* body = static_cast<const rigid_body*>(car->rigid_body);
  EXPECT_FLOAT_EQ(body->inv_mass, 1.0f / 2500.0f);
  EXPECT_FLOAT_EQ(body->inv_inertia.x, 1.0f / (3.0f * 2.5f));
  EXPECT_FLOAT_EQ(body->inv_inertia.y, 1.0f / (6.0f * 2.5f));
  EXPECT_FLOAT_EQ(body->inv_inertia.z, 1.0f / (12.0f * 2.5f));
  for (uint32_t i = 0; i < car->wheel_points.count; ++i) {
    const auto* w = reinterpret_cast<const rbc_wheel*>(static_cast<uintptr_t>(car->wheel_points.data[i]));
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->suspension_stiffness, 40.0f * 2500.0f) << "wheel " << i;
    EXPECT_FLOAT_EQ(w->suspension_damping, 3.0f * 2500.0f) << "wheel " << i;
  }
}

test_district placed_west, placed_east;

// West of x = 100 is one district, east of it the other.
int32_t placement_districts(const vector3d& centre, float, region** out, uint32_t max) {
  if (max == 0) return 0;
  out[0] = centre.x < 100.0f ? &placed_west : &placed_east;
  return 1;
}

bool marked_moved(uint32_t handle) {
  for (uint32_t i = 0; i < moved_entity_list_count(); ++i)
    if (moved_entity_list[i] == handle) return true;
  return false;
}

// A light entity traffic has just placed is filed at once in the district
// its bounds overlap, before any region pass runs; an entity whose owner
// sets its regions keeps them, and without a region table the moved-entity
// pass is asked to file it later.
TEST_F(TrafficAnswers, APlacedEntityIsFiledInTheRegionsItOverlapsAtOnce) {
  struct row {
    const char* name;
    bool region_table;
    bool manual;
    region* expected;  // its first region afterwards
    bool marked;       // left to the moved-entity pass
  } rows[] = {
      {"moved_east", true, false, &placed_east, false},
      {"owner_filed", true, true, &placed_west, false},
      {"no_table", false, false, &placed_west, true},
  };
  for (const row& r : rows) {
    placed_west = test_district{};
    placed_east = test_district{};
    region_record_services s = region_records();
    s.regions_for_sphere = placement_districts;
    region_records.install(s);
    entity e(string_hash(r.name), 0);
    e.set_abs_position(vector3d(20, 0, 0));
    ASSERT_TRUE(entity_update_regions(&e)) << r.name;
    ASSERT_EQ(e.regions[0], &placed_west) << r.name;
    if (r.manual) e.set_manual_regions();
    if (!r.region_table) region_records.reset();
    moved_entity_list_process();
    matrix4x4 east;
    matrix4x4_translation(east, vector3d(300, 0, 0));
    e.set_rel_po(east);
    moved_entity_list_process();  // the move's own mark is not the answer
    ai_world().update_entity_regions(&e);
    EXPECT_EQ(e.region_count, 1u) << r.name;
    EXPECT_EQ(e.regions[0], r.expected) << r.name;
    EXPECT_EQ(marked_moved(e.handle), r.marked) << r.name;
    region_records.reset();
    moved_entity_list_process();
    e.remove_from_all_regions(false);
  }
  ai_world().update_entity_regions(nullptr);
}

}  // namespace

