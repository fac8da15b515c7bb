// The vehicle's frame on a loaded test car: recovery from below the world, a
// thrown car landing on its roof, the burn and the one-explosion-a-frame and
// pool budgets, and the crash damage of "COLLIDE_VEHICLE" with its pair list.

#include "world/weapons/frame/vehicle_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/ai_vehicle_states.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "interfaces/vehicle/vehicle_traffic.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "interfaces/vehicle/vehicle_body.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/engine/phys_test_world.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/rigid_body_event.h"
#include "world/weapons/frame/collision_pairs.h"

namespace {

// The vehicle brain's answers over the table in force: its frame and its
// hold of the body's physics objects.
interfaces_game_services brain_answers() {
  interfaces_game_services s = interfaces_game();
  s.brain_frame = vehicle_ai_brain_frame;
  vehicle_brain_answers(s);
  return s;
}

uint32_t g_exploding_events = 0;

class VehicleFrame : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    collision_pair_list_clear();
    vehicle_explosion_frame_reset();
    g_exploding_events = 0;
  }
  void TearDown() override {
    for (vehicle* v : cars_) {
      entity_test::remove_entity(&district, v);
      v->rigid_body = nullptr;
      v->physics_on = 0;
      vehicle_ai_detach(v);
      vehicle_release_runtime(v);
    }
    collision_pair_list_clear();
    victims.clear();
    car_fixture::TearDown();
  }

  // A car with physics (a body of its own, at rest), a damage interface and
  // its run-time state, standing upright at the origin in the district.
  vehicle* car(int32_t hit_points = 100) {
    vehicle* v = load_car();
    if (v == nullptr) return nullptr;
    entity_test::add_entity(&district, v);
    bodies.push_back(std::make_unique<rigid_body>());
    std::memset(static_cast<void*>(bodies.back().get()), 0, sizeof(rigid_body));
    v->rigid_body = bodies.back().get();
    v->physics_on = 1;
    damage_interface* d = create_damage_interface_on_demand(v);
    d->hit_points.reset(hit_points, 0, 100);
    vehicle_init_runtime(v, true);
    static const uint32_t exploding = compute_string_hash("VEHICLE_EXPLODING");
    v->add_callback(exploding, [](event*, uint32_t, uint32_t) { ++g_exploding_events; }, 0, false);
    return v;
  }
  static rigid_body* body(vehicle* v) { return static_cast<rigid_body*>(v->rigid_body); }
  test_district district;
  static int32_t hp(const entity_base* e) { return damage_interface_of(e)->hit_points.current; }
  // What the last hit asked for, before the damage path halves a hit
  // between two that are not the hero; 0 when none came.
  static int32_t asked(const entity_base* e) {
    return damage_interface_of(e)->last_damage.damage;
  }
  static void place(vehicle* v, float x, float y, float z, bool on_roof = false) {
    matrix4x4 po;
    po.set_identity();
    if (on_roof) {
      po.m[1][1] = -1.0f;
      po.m[2][2] = -1.0f;
    }
    po.m[3][0] = x;
    po.m[3][1] = y;
    po.m[3][2] = z;
    v->set_rel_po(po);
  }
  static float height(const vehicle* v) { return v->world_po->m[3][1]; }

  actor* victim() {
    victims.push_back(std::make_unique<actor>(string_hash("crash_victim"), 0));
    actor* a = victims.back().get();
    create_damage_interface_on_demand(a)->hit_points.reset(100, 0, 100);
    return a;
  }
  // A crash of A into B along x: A's velocity va, B's vb, the normal -x (so
  // A closing on B at va - vb).
  static void crash(vehicle* a, entity_base* b, float va, float vb) {
    rigid_body_event e;
    rigid_body_event_init(e, compute_string_hash("COLLIDE_VEHICLE"), a->handle, b->handle,
                          vector4(1.0f, 0.5f, 0.0f, 1.0f), vector4(-1.0f, 0.0f, 0.0f, 0.0f),
                          vector4(va, 0.0f, 0.0f, 0.0f), vector4(vb, 0.0f, 0.0f, 0.0f));
    a->raise_event_object(&e);
  }

  std::vector<std::unique_ptr<rigid_body>> bodies;
  std::vector<std::unique_ptr<phys_vehicle>> controllers;
  std::vector<std::unique_ptr<actor>> victims;
};

TEST_F(VehicleFrame, AVehicleBelowTheWorldForLongerThanHalfASecondIsPutBackAbove) {
  vehicle* v = car();
  ASSERT_NE(v, nullptr);
  place(v, 4.0f, -1.5f, -7.0f);
  vehicle_world_frame_advance(v, 0.3f);
  EXPECT_FLOAT_EQ(height(v), -1.5f) << "0.3 s is not long enough";
  vehicle_world_frame_advance(v, 0.3f);
  EXPECT_FLOAT_EQ(height(v), vehicle_recovery_height);
  EXPECT_FLOAT_EQ(v->world_po->m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(v->world_po->m[3][2], -7.0f);
  EXPECT_FLOAT_EQ(v->world_po->m[1][1], 1.0f) << "the axes stay";

  // Back above -1.0 in time: the timer starts again from nothing.
  vehicle* w = car();
  ASSERT_NE(w, nullptr);
  place(w, 0.0f, -1.5f, 0.0f);
  vehicle_world_frame_advance(w, 0.4f);
  place(w, 0.0f, -0.5f, 0.0f);
  vehicle_world_frame_advance(w, 0.1f);
  place(w, 0.0f, -1.5f, 0.0f);
  vehicle_world_frame_advance(w, 0.4f);
  EXPECT_FLOAT_EQ(height(w), -1.5f);
  EXPECT_FLOAT_EQ(vehicle_runtime_of(w)->below_world_timer, 0.4f);
}

TEST_F(VehicleFrame, AThrownCarLandingOnItsRoofExplodesUnlessItsScriptExplodesIt) {
  struct row {
    const char* name;
    bool manual;
    bool roof;
    int32_t hit_points_after;
    uint32_t condition_after;
  };
  const row rows[] = {
      {"on its roof", false, true, 0, vehicle_condition_thrown},
      {"on its roof, manual explosion", true, true, 100, vehicle_condition_thrown},
      {"on its wheels", false, false, 100, vehicle_condition_normal},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    vehicle* v = car();
    ASSERT_NE(v, nullptr);
    vehicle_ai* ai = vehicle_ai_attach(v);
    ASSERT_NE(ai, nullptr);
    if (r.manual) ai->record->params.set_int(compute_string_hash("MANUAL_EXPLOSION"), 1);
    vehicle_set_condition(v, vehicle_condition_thrown);
    place(v, 0.0f, 1.0f, 0.0f, r.roof);
    body(v)->velocity = vector4(1.0f, 0.0f, 0.0f, 0.0f);  // slower than 2.0
    vehicle_world_frame_advance(v, 1.0f / 30.0f);
    EXPECT_EQ(hp(v), r.hit_points_after);
    EXPECT_EQ(vehicle_get_condition(v), r.condition_after);
  }
  // Still rolling fast on its roof, nothing is decided yet.
  vehicle* rolling = car();
  ASSERT_NE(rolling, nullptr);
  vehicle_set_condition(rolling, vehicle_condition_thrown);
  place(rolling, 0.0f, 1.0f, 0.0f, true);
  body(rolling)->velocity = vector4(3.0f, 0.0f, 0.0f, 0.0f);
  vehicle_world_frame_advance(rolling, 1.0f / 30.0f);
  EXPECT_EQ(hp(rolling), 100);
}

TEST_F(VehicleFrame, AtOneHitPointACarTurnsCriticalAndExplodesOncePerRenderFrame) {
  vehicle* a = car(2);
  vehicle* b = car(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  place(a, 0.0f, 1.0f, 0.0f);
  place(b, 10.0f, 1.0f, 0.0f);
  damage_interface_of(a)->hit_points.set(1);
  damage_interface_of(b)->hit_points.set(1);
  vehicle_world_frame_advance(a, 0.1f);
  vehicle_world_frame_advance(b, 0.1f);
  EXPECT_EQ(vehicle_get_condition(a), vehicle_condition_critical) << "just dropped to 1";
  EXPECT_EQ(vehicle_get_condition(b), vehicle_condition_critical);
  EXPECT_EQ(hp(a), 0) << "the first explodes";
  EXPECT_EQ(hp(b), 1) << "the second waits for the next render frame";
  EXPECT_EQ(g_exploding_events, 1u);

  vehicle_world_frame_advance(b, 0.1f);
  EXPECT_EQ(hp(b), 1) << "still the same render frame";
  EXPECT_FLOAT_EQ(vehicle_runtime_of(b)->burn_time, 0.2f) << "it burns on while it waits";
  ++entity_test::g_render_frame;
  vehicle_world_frame_advance(b, 0.1f);
  EXPECT_EQ(hp(b), 0);
  EXPECT_EQ(g_exploding_events, 2u);
}

// A critical car with people inside tells them to run and holds its
// explosion while it still has overkill points, that frame; once they are out
// it explodes. Tipped past 30 degrees they stay in and nothing is held.
TEST_F(VehicleFrame, ABurningCarsOccupantsRunAndItExplodesOnceTheyAreOut) {
  struct row {
    const char* name;
    float tilt_degrees;
    int32_t hit_points_after_first_frame;
    int32_t occupants_after_first_frame;
  };
  const row rows[] = {
      {"upright: they run, the explosion waits", 0.0f, 1, 0},
      {"tipped 45 degrees: they stay, it explodes", 45.0f, 0, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ++entity_test::g_render_frame;  // the row before exploded in this one
    vehicle* v = car(2);
    ASSERT_NE(v, nullptr);
    place(v, 0.0f, 1.0f, 0.0f);
    const float a = r.tilt_degrees * 3.14159265f / 180.0f;
    matrix4x4 po = *v->world_po;
    po.m[1][1] = std::cos(a), po.m[1][2] = std::sin(a);
    po.m[2][1] = -std::sin(a), po.m[2][2] = std::cos(a);
    v->set_rel_po(po);
    occupant_interface* seats = create_occupant_interface_on_demand(v);
    seats->add_occupant(victim(), 0);
    seats->add_occupant(victim(), 1);
    damage_interface* d = damage_interface_of(v);
    d->overkill.reset(5, 0, 100);
    d->hit_points.set(1);

    vehicle_world_frame_advance(v, 0.1f);
    EXPECT_EQ(vehicle_get_condition(v), vehicle_condition_critical);
    EXPECT_EQ(seats->occupant_count, r.occupants_after_first_frame);
    EXPECT_EQ(hp(v), r.hit_points_after_first_frame);
    ++entity_test::g_render_frame;
    vehicle_world_frame_advance(v, 0.1f);
    EXPECT_EQ(hp(v), 0);
  }
}

// Health lost reaching the occupants' tolerance makes the car critical
// before it is down to its last hit point; it stops its traffic purpose.
TEST_F(VehicleFrame, LosingWhatTheOccupantsTolerateMakesTheCarCritical) {
  vehicle* v = car(100);
  ASSERT_NE(v, nullptr);
  place(v, 0.0f, 1.0f, 0.0f);
  occupant_interface* seats = create_occupant_interface_on_demand(v);
  seats->set_damage_tolerance_percentage(50.0f);
  seats->add_occupant(victim(), 0);
  damage_interface_of(v)->hit_points.set(51);
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_EQ(vehicle_get_condition(v), vehicle_condition_normal) << "49% lost";
  damage_interface_of(v)->hit_points.set(50);
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_EQ(vehicle_get_condition(v), vehicle_condition_critical);
  EXPECT_EQ(seats->occupant_count, 0) << "and they run";
  EXPECT_EQ(hp(v), 50) << "no burn above one hit point";
}

// Turned over and at rest, a car that may right itself is spun about its
// length instead of being destroyed.
TEST_F(VehicleFrame, ACarThatMayRightItselfIsSpunBackInsteadOfDestroyed) {
  vehicle* v = car();
  ASSERT_NE(v, nullptr);
  place(v, 0.0f, 1.0f, 0.0f, true);  // z axis (0, 0, -1)
  vehicle_runtime_of(v)->can_self_right = 1;
  body(v)->angular_velocity = vector4(0.0f, 0.0f, 0.5f, 0.0f);
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_EQ(hp(v), 100);
  // The axis is turned to the spin's side first: 0.5 + 2.
  EXPECT_FLOAT_EQ(body(v)->angular_velocity.z, 2.5f);

  vehicle* w = car();
  ASSERT_NE(w, nullptr);
  place(w, 0.0f, 1.0f, 0.0f, true);
  vehicle_world_frame_advance(w, 0.1f);
  EXPECT_EQ(hp(w), 0) << "one that may not is finished";
}

// The brain's drive state becomes the one input bit of the car physics; its
// brakes count as coasting at rest. A car in limbo, or filed in no region,
// drives nothing.
TEST_F(VehicleFrame, TheDriveStateSetsOneInputOfTheCarPhysics) {
  scoped_install<interfaces_game_services> brains{interfaces_game, brain_answers()};
  const bool ready = g_traffic_lanes_ready;
  g_traffic_lanes_ready = true;
  struct row {
    const char* name;
    float speed;
    bool in_limbo;
    bool in_region;
    uint32_t inputs;
  };
  const row rows[] = {
      {"braking while moving", 5.0f, false, true, 0x100u | phys_vehicle_input_foot_brake},
      {"braking at rest coasts", 0.0f, false, true, 0x100u | phys_vehicle_input_coast_brake},
      {"in limbo", 5.0f, true, true, 0x100u | phys_vehicle_input_reverse},
      {"in no region", 5.0f, false, false, 0x100u | phys_vehicle_input_reverse},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    vehicle* v = car();
    ASSERT_NE(v, nullptr);
    place(v, 0.0f, 1.0f, 0.0f);
    controllers.push_back(std::make_unique<phys_vehicle>());
    phys_vehicle* controls = controllers.back().get();
    std::memset(static_cast<void*>(controls), 0, sizeof(phys_vehicle));
    controls->inputs = 0x100u | phys_vehicle_input_reverse;
    v->wheel_controller = controls;
    ASSERT_NE(vehicle_ai_attach(v), nullptr);
    body(v)->velocity = vector4(0.0f, 0.0f, r.speed, 0.0f);
    if (r.in_limbo) v->flags |= entity_base::flag_in_limbo;
    if (!r.in_region) entity_test::remove_entity(&district, v);
    vehicle_world_frame_advance(v, 0.1f);
    EXPECT_EQ(controls->inputs, r.inputs);
    v->flags &= ~entity_base::flag_in_limbo;
    v->wheel_controller = nullptr;
  }
  g_traffic_lanes_ready = ready;
}

// The brain's pedals scale the car's own drive and brake factors by its
// mass (the fixture car: 1000 kg, factors 0.02, 5 and 10), and its steering
// reaches the controller as it is.
TEST_F(VehicleFrame, ThePedalsAndTheSteeringReachTheCarPhysicsScaledByTheCar) {
  scoped_install<interfaces_game_services> brains{interfaces_game, brain_answers()};
  const bool ready = g_traffic_lanes_ready;
  g_traffic_lanes_ready = true;
  struct row {
    const char* name;
    float steering, gas, brake;
    float drive, foot_brake, handbrake;
  };
  const row rows[] = {
      {"pulling and turning", 0.5f, 0.8f, 0.0f, 16.0f, 0.0f, 0.0f},
      {"braking hard", -1.0f, 0.0f, 1.0f, 0.0f, 5000.0f, 10000.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    vehicle* v = car();
    ASSERT_NE(v, nullptr);
    place(v, 0.0f, 1.0f, 0.0f);
    controllers.push_back(std::make_unique<phys_vehicle>());
    phys_vehicle* controls = controllers.back().get();
    std::memset(static_cast<void*>(controls), 0, sizeof(phys_vehicle));
    controls->max_steering_angle = 0.7f;
    controls->steering_rate = 4.5f;
    v->wheel_controller = controls;
    vehicle_ai* ai = vehicle_ai_attach(v);
    ASSERT_NE(ai, nullptr);
    traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
    ASSERT_NE(ai->top_state(), nullptr);
    ai->top_state()->controls.set(vehicle_drive_forward, r.steering, r.gas, r.brake);
    body(v)->velocity = vector4(0.0f, 0.0f, 5.0f, 0.0f);
    vehicle_world_frame_advance(v, 0.1f);
    EXPECT_FLOAT_EQ(controls->drive_strength, r.drive);
    EXPECT_FLOAT_EQ(controls->foot_brake_strength, r.foot_brake);
    EXPECT_FLOAT_EQ(controls->handbrake_strength, r.handbrake);
    EXPECT_FLOAT_EQ(controls->steering_input[0], r.steering);
    // The steering moved towards the input at the controller's rate.
    EXPECT_NEAR(controls->steering_angle, r.steering > 0 ? 0.35f : -0.45f, 1e-5f);
    v->wheel_controller = nullptr;
  }
  g_traffic_lanes_ready = ready;
}

// The set-up, with physics or without, puts bit 15 of the second flag word
// on and takes the second-shape flag off a manipulated-object interface.
TEST_F(VehicleFrame, TheSetUpMarksTheVehicleAndItsManipulatedObject) {
  for (const bool physics : {true, false}) {
    vehicle* v = load_car();
    ASSERT_NE(v, nullptr);
    auto* m = static_cast<manip_obj_interface*>(interface_table_get_or_create(
        v, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
    ASSERT_NE(m, nullptr);
    m->manip_flags |= manip_obj_interface::flag_second_shape | manip_obj_interface::flag_allow_pickup;
    v->flags2 &= ~entity_base::flags2_15;
    vehicle_init_runtime(v, physics);
    EXPECT_NE(v->flags2 & entity_base::flags2_15, 0u) << physics;
    EXPECT_EQ(m->manip_flags & manip_obj_interface::flag_second_shape, 0u) << physics;
    EXPECT_NE(m->manip_flags & manip_obj_interface::flag_allow_pickup, 0u) << "the other flags stay";
    vehicle_release_runtime(v);
  }
}

uint32_t g_lamps = 0;

// The car's lamps follow its brain: brake lamps while it brakes now or did
// the frame before, reversing lamps once it reversed two frames running, the
// indicator while it is on and lit for its side.
TEST_F(VehicleFrame, TheLampsFollowTheBrainsDrive) {
  scoped_install<interfaces_game_services> brains{interfaces_game, brain_answers()};
  const bool ready = g_traffic_lanes_ready;
  g_traffic_lanes_ready = true;
  entity_interface_services lamps = entity_interfaces();
  lamps.set_simple_variant = [](entity_base*, uint32_t word) { g_lamps = word; };
  scoped_install<entity_interface_services> on(entity_interfaces, lamps);
  ai_world_services pool = ai_world();
  pool.model_light_flags = [](const void*) { return 0u; };
  scoped_install<ai_world_services> lights(ai_world, pool);
  ai_world_services world = ai_world();
  world.is_daytime = [] { return true; };
  scoped_install<ai_world_services> day(ai_world, world);
  vehicle* v = car();
  ASSERT_NE(v, nullptr);
  place(v, 0.0f, 1.0f, 0.0f);
  ASSERT_NE(v->interfaces, nullptr);
  const uint32_t mask = v->interfaces->mask;
  v->interfaces->mask |= 1u << interface_type_simple_variant;
  const int model = 0;
  v->model = const_cast<int*>(&model);
  vehicle_ai* ai = vehicle_ai_attach(v);
  ASSERT_NE(ai, nullptr);
  traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
  ASSERT_NE(ai->top_state(), nullptr);
  body(v)->velocity = vector4(0.0f, 0.0f, 5.0f, 0.0f);
  auto* script = static_cast<ai_vehicle_state_script*>(ai->top_state());
  // The script state works the mode out of its pedals and reverse switch.
  struct row {
    const char* what;
    float gas, brake;
    uint8_t reverse;
    bool signal;
    uint32_t lamps;
  } rows[] = {{"braking", 0.0f, 1.0f, 0, false, 0x100u},
              {"braked the frame before", 0.5f, 0.0f, 1, false, 0x100u},
              {"reversing two frames", 0.5f, 0.0f, 1, false, 0x1000u},
              {"indicating to side 1", 0.5f, 0.0f, 0, true, 0x10000u}};
  for (const row& r : rows) {
    script->controls.gas_pedal = r.gas;
    script->controls.brake_pedal = r.brake;
    script->reverse = r.reverse;
    if (r.signal) ai->record->signal.signal(1);
    g_lamps = 0xFFFFFFFFu;
    vehicle_world_frame_advance(v, 0.1f);
    EXPECT_EQ(g_lamps, r.lamps) << r.what;
  }
  v->model = nullptr;
  v->interfaces->mask = mask;
  g_traffic_lanes_ready = ready;
}

TEST_F(VehicleFrame, AnExplosionWaitsWhileThePhysicsRecordsRunLow) {
  vehicle* v = car(1);
  ASSERT_NE(v, nullptr);
  place(v, 0.0f, 1.0f, 0.0f);
  // Leave 9 of the records free: one short of what an explosion needs.
  std::vector<phys_entity_record*> taken;
  while (g_phys_entity_records.capacity - g_phys_entity_records.count() > vehicle_explosion_free_records - 1)
    taken.push_back(g_phys_entity_records.take());
  EXPECT_FALSE(vehicle_explosion_pools_free());
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_EQ(hp(v), 1);
  g_phys_entity_records.free(taken.back());
  taken.pop_back();
  EXPECT_TRUE(vehicle_explosion_pools_free()) << "exactly 10 free is enough";
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_EQ(hp(v), 0);
  for (phys_entity_record* r : taken) g_phys_entity_records.free(r);
}

TEST_F(VehicleFrame, ACrashCostsBothPartiesByTheRampsOfItsClosingSpeed) {
  struct row {
    const char* name;
    float va, vb;  // along x; the normal is -x
    int32_t self, other;
  };
  // The ramps' defaults: own 1 to 10 over 1 to 50, other 10 to 50 over 1 to
  // 20; both velocities are held to length 10 first.
  const row rows[] = {
      {"1.9 does nothing", 1.9f, 0.0f, 0, 0},
      {"2.0 just counts", 2.0f, 0.0f, 1, 12},
      {"head on at 10 each", 10.0f, -10.0f, 4, 50},
      {"each held to 10", 40.0f, -40.0f, 4, 50},
      {"B pulling away", 10.0f, 5.0f, 1, 18},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    vehicle* v = car();
    ASSERT_NE(v, nullptr);
    actor* b = victim();
    crash(v, b, r.va, r.vb);
    EXPECT_EQ(asked(v), r.self);
    EXPECT_EQ(asked(b), r.other);
    EXPECT_EQ(hp(b), 100 - r.other / 2);
  }
  vehicle* v = car();
  ASSERT_NE(v, nullptr);
  const vehicle_crash_damage at_30 = vehicle_crash_damage_at(v, 30.0f);
  EXPECT_NEAR(at_30.self, 1.0f + 29.0f / 49.0f * 9.0f, 1e-4f);
  EXPECT_EQ(int32_t(at_30.self), 6);
  EXPECT_FLOAT_EQ(at_30.other, 50.0f) << "held above 20";
}

TEST_F(VehicleFrame, EqualLowAndHighCrashSpeedsMakeAStep) {
  const struct {
    float closing;
    int32_t self;
  } rows[] = {{5.9f, 2}, {6.0f, 2}, {6.1f, 8}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.closing);
    vehicle* v = car();
    ASSERT_NE(v, nullptr);
    vehicle_set_self_damage(v, 2.0f, 8.0f, 6.0f, 6.0f);
    crash(v, victim(), r.closing, 0.0f);
    EXPECT_EQ(asked(v), r.self);
  }
}

TEST_F(VehicleFrame, ThePairIsIgnoredForTwoSecondsAfterACrash) {
  vehicle* v = car();
  ASSERT_NE(v, nullptr);
  actor* b = victim();
  // 50 asked, halved between two that are not the hero.
  crash(v, b, 10.0f, -10.0f);
  EXPECT_EQ(hp(b), 75);
  collision_pair_list_frame_advance(1.9f);
  crash(v, b, 10.0f, -10.0f);
  EXPECT_EQ(hp(b), 75) << "within 2 s";
  collision_pair_list_frame_advance(0.2f);
  crash(v, b, 10.0f, -10.0f);
  EXPECT_EQ(hp(b), 50) << "counted again once the record ran out";
}

// The distance driven counts what a vehicle with its physics on moved from
// one of its frames to the next; a teleport and a frame without physics
// count nothing.
TEST_F(VehicleFrame, TheDistanceDrivenCountsOnlyWhatTheDrivenVehicleMoved) {
  vehicle* v = car();
  ASSERT_NE(v, nullptr);
  place(v, 0.0f, 1.0f, 0.0f);
  const double before = vehicle_frame_distance_driven();
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_DOUBLE_EQ(vehicle_frame_distance_driven(), before) << "the first frame only notes where it is";
  place(v, 3.0f, 1.0f, 4.0f);
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_NEAR(vehicle_frame_distance_driven(), before + 5.0, 1e-6);
  matrix4x4 far;
  far.set_identity();
  far.m[3][0] = 100.0f;
  far.m[3][1] = 1.0f;
  vehicle_teleport(v, far);
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_NEAR(vehicle_frame_distance_driven(), before + 5.0, 1e-6) << "a teleport is no drive";
  v->physics_on = 0;
  place(v, 200.0f, 1.0f, 0.0f);
  vehicle_world_frame_advance(v, 0.1f);
  v->physics_on = 1;
  vehicle_world_frame_advance(v, 0.1f);
  EXPECT_NEAR(vehicle_frame_distance_driven(), before + 5.0, 1e-6) << "nor a move without physics";
}

// A vehicle with its physics on gives its body back as its run-time state
// goes: the physics record names the vehicle as its owner, and the physics
// frame's write-back would reach the vehicle after it was gone.
class VehicleFrameBody : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    world_.emplace(phys_test::small_info(8));
    vehicle_physics_descriptions() = {vehicle_test::physics_description(4)};
  }
  void TearDown() override {
    vehicle_physics_descriptions().clear();
    world_.reset();
    car_fixture::TearDown();
  }
  std::optional<phys_test::scoped_world> world_;
};

TEST_F(VehicleFrameBody, TheBodyGoesWithTheVehiclesRunTimeState) {
  vehicle* v = load_car();
  ASSERT_NE(v, nullptr);
  for (uint32_t i = 0; i < 4; ++i) {
    entity_base* w = member(v, ("wheel" + std::to_string(i)).c_str());
    v->wheels.push_back(w);
    v->rest_poses.push_back(*w->local_po);
  }
  const int32_t records = g_phys_entity_records.count();
  vehicle_enable_physics(v, true);
  ASSERT_EQ(v->physics_on, 1);
  ASSERT_NE(v->rigid_body, nullptr);
  vehicle_init_runtime(v, true);
  // The car has no collision geometry: its record got no body and is not
  // kept; the chassis is the pool's.
  EXPECT_EQ(g_phys_entity_records.count(), records);
  EXPECT_EQ(v->body_record, nullptr);
  EXPECT_EQ(phys_entity_map_find(v), nullptr);

  vehicle_release_runtime(v);
  EXPECT_EQ(v->physics_on, 0);
  EXPECT_EQ(v->body_record, nullptr);
  EXPECT_EQ(v->rigid_body, nullptr);
  EXPECT_EQ(v->wheel_controller, nullptr);
  EXPECT_EQ(g_phys_entity_records.count(), records) << "no record is left naming the vehicle";
}

}  // namespace
