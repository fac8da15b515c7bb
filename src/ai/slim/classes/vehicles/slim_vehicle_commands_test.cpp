/*
 * Checks the vehicle commands and senses against a test car. A test puts the car's record, pedals
 * and patrol route into a known condition, runs a command or evaluates a sense through a
 * controller, and reads the outcome back from the same record, pedals and route index. Loops over
 * rows share one car, so what a command changes has to be set again for the next row. The last two
 * tests need no car: one pins the senses' type numbers and class names, the other builds objects
 * from machine text and reads their default values.
 */
#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/classes/vehicles/slim_vehicle_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_names.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"

namespace {

using namespace slim;

class VehicleCommands : public vehicle_ai_test::driven_car {
 protected:
  slim_vehicle_controller* controller() { return slim_state->get_controller(); }
  // Calls execute directly with a fixed step of 0.1 and the update phase; no machine runs in
  // between, so a test sees the effect of this one command alone.
  void run(const slim_command& c) { c.execute(controller(), 0.1f, SLIM_PHASE_UPDATE); }
  bool sense(const slim_sense& s) { return s.evaluate(controller(), 0, 0.1f); }
  // Tests that look for untouched pedals start both at 0.5, a value that differs from the 0 and 1
  // a driving command writes.
  void set_pedals(float gas, float brake, float steering = 0.25f) {
    controls().gas_pedal = gas;
    controls().brake_pedal = brake;
    controls().steering = steering;
  }
  // Exact comparison is fine here: the commands store constants such as 0 and 1 instead of
  // computed values.
  void expect_pedals(float gas, float brake, const std::string& what) {
    EXPECT_EQ(controls().gas_pedal, gas) << what;
    EXPECT_EQ(controls().brake_pedal, brake) << what;
  }
};

// Every command that drives waits for the behaviour machine's state to be
// current, the record not held and the purpose 6, and acts again as soon
// as all three hold.
TEST_F(VehicleCommands, OnlyTheBehaviourMachinesStateDrives) {
  const slim_veh_accelerate_to_max_speed_command accelerate("go", 2, 1.0f);
  const slim_veh_advance_waypoint_command advance("next", 2);
  const slim_veh_set_max_speed_command cap("cap", 2, 3.0f);
  route({{0, 0, 10}, {0, 0, 20}}, 0);
  // The three middle rows each break one condition and keep the other two. The last row repeats
  // the first, which shows that a refusal leaves nothing behind that blocks later runs.
  struct row {
    const char* what;
    bool script_state_on_top;
    uint8_t held;
    uint32_t purpose;
    bool drives;
  } rows[] = {
      {"driving", false, 0, 6, true},
      {"held", false, 1, 6, false},
      {"another purpose", false, 0, 5, false},
      {"another state current", true, 0, 6, false},
      {"driving again", false, 0, 6, true},
  };
  for (const row& r : rows) {
    if (r.script_state_on_top) ai->brain->stack.push_back(new vehicle_ai_test::other_state(&record(), 6));
    record().held = r.held;
    record().purpose = r.purpose;
    // Set again for each row, because a row that drives leaves the maximum speed at 3 and the gas
    // at 1.
    record().max_speed = 10.0f;
    record().speed = 0.0f;
    set_pedals(0.5f, 0.5f);
    const int32_t index = ai->patrol->current;
    run(accelerate);
    run(advance);
    run(cap);
    EXPECT_EQ(controls().gas_pedal, r.drives ? 1.0f : 0.5f) << r.what;
    // With two waypoints a driving row moves the index from 0 to 1; the other rows leave it at 0.
    EXPECT_EQ(ai->patrol->current, r.drives ? (index + 1) % 2 : index) << r.what;
    EXPECT_EQ(record().max_speed, r.drives ? 3.0f : 10.0f) << r.what;
    if (r.script_state_on_top) {
      // The stack holds plain pointers, so the state pushed for this row is deleted here before
      // its entry is popped; the next row then finds the behaviour machine's state on top again.
      delete ai->brain->stack.back();
      ai->brain->stack.pop_back();
    }
    // Back to the first waypoint. From index 1 of two, an advance would give -1, not the 0 that
    // the modulo above expects.
    ai->patrol->current = 0;
  }
}

TEST_F(VehicleCommands, WithoutAStateNothingDrives) {
  ai->brain->stack.clear();
  const slim_veh_stop_vehicle_command stop("stop", 2);
  set_pedals(0.5f, 0.5f);
  run(stop);
  expect_pedals(0.5f, 0.5f, "no state");
  // Clearing the stack only dropped the pointer, so the test deletes the state itself. This has to
  // come after the run, because controller() reaches the controller through slim_state.
  delete slim_state;
  slim_state = nullptr;
}

// Target 10 (max 10, factor 1), tolerance 1.
TEST_F(VehicleCommands, AccelerateHoldsTheSpeedBand) {
  const slim_veh_accelerate_to_max_speed_command accelerate("go", 2, 1.0f);
  // The target is maximum speed times factor. Below target minus tolerance the gas goes to 1,
  // above target plus tolerance the brake does, and in between both are written as 0. In the fifth
  // row the target is 10 * 0.5 = 5 and the upper edge 6, so 6.5 brakes, although it would call for
  // gas with a factor of 1.
  struct row {
    float max_speed, factor, speed, gas, brake;
  } rows[] = {
      {10.0f, 1.0f, 8.9f, 1.0f, 0.0f},   // below the band
      {10.0f, 1.0f, 9.5f, 0.0f, 0.0f},   // coast
      {10.0f, 1.0f, 10.5f, 0.0f, 0.0f},  // coast
      {10.0f, 1.0f, 11.1f, 0.0f, 1.0f},  // above: brake
      {10.0f, 0.5f, 6.5f, 0.0f, 1.0f},   // the factor lowers the target to 5
      {0.0f, 1.0f, 0.5f, 0.0f, 1.0f},    // target 0 within the band: brake while moving
      {0.0f, 1.0f, 0.0f, 0.5f, 0.5f},    // ... and leave the pedals once still
      {10.0f, 1.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const row& r : rows) {
    record().max_speed = r.max_speed;
    record().speed_factor = r.factor;
    record().speed = r.speed;
    // Starting from 0.5 separates coasting, which writes 0 to both pedals, from the standing car
    // with target 0, whose pedals are not written at all.
    set_pedals(0.5f, 0.5f);
    run(accelerate);
    expect_pedals(r.gas, r.brake, "max " + std::to_string(r.max_speed) + " speed " + std::to_string(r.speed));
  }
}

TEST_F(VehicleCommands, StopBrakesAndCentresTheWheelEvenWhenStill) {
  // Unlike accelerating towards a target of 0, which leaves the pedals alone once the car is
  // still, stop writes the full brake at speed 0 too.
  record().speed = 0.0f;
  set_pedals(0.8f, 0.0f, -0.6f);
  run(slim_veh_stop_vehicle_command("stop", 2));
  expect_pedals(0.0f, 1.0f, "stop");
  EXPECT_EQ(controls().steering, 0.0f);
}

// The first leg starts at the car itself, later legs at the waypoint before;
// the look-ahead changes nothing.
TEST_F(VehicleCommands, TurnToTheNextWaypoint) {
  const slim_veh_turn_to_next_waypoint_command turn("turn", 2, 4.0f);
  const slim_veh_turn_to_next_waypoint_command far_look("turn", 2, 100.0f);
  // With index 1 the leg runs from (0, 0, 50) to (10, 0, 10), which is 40 backwards along z, and
  // the steering ends at its full value of 1.
  route({{0, 0, 50}, {10, 0, 10}}, 1);
  run(turn);
  EXPECT_EQ(controls().steering, 1.0f) << "the leg from (0, 0, 50) points back";
  route({{10, 0, 10}, {0, 0, 50}}, 0);
  run(turn);
  const float first_leg = controls().steering;
  // About 0.896, below the full value of 1, so this result shows the angle itself and not a limit.
  EXPECT_NEAR(first_leg, std::atan2(10.0f, 8.0f), 2e-3f) << "from the car to (10, 0, 10)";
  run(far_look);
  EXPECT_EQ(controls().steering, first_leg);
  // The route's collection position (the mean) when no waypoint is current.
  route({{-10, 0, 20}, {-10, 0, 20}}, -1);
  run(turn);
  // Both waypoints lie at x = -10, so their mean does too and the steering must turn negative. The
  // bound only asks for a clear turn to that side.
  EXPECT_LT(controls().steering, -0.3f);
}

TEST_F(VehicleCommands, AdvanceRunsOnceThroughTheRoute) {
  const slim_veh_advance_waypoint_command advance("next", 2);
  route({{0, 0, 10}, {0, 0, 20}, {0, 0, 30}}, 0);
  // The index carries over from one run to the next: from 0 it goes to 1 and 2, past the last
  // waypoint it becomes -1, and a further run starts over at 0.
  for (int32_t expected : {1, 2, -1, 0}) {
    run(advance);
    EXPECT_EQ(ai->patrol->current, expected);
  }
  ai->patrol->clear();
  // Here -1 must not step to 0 as it did above, since an empty route has no waypoint 0.
  run(advance);
  EXPECT_EQ(ai->patrol->current, -1) << "an empty route";
}

TEST_F(VehicleCommands, ClearEmptiesTheRoute) {
  // Starting at index 1 makes the reset to -1 visible.
  route({{0, 0, 10}, {0, 0, 20}}, 1);
  run(slim_veh_clear_waypoints_command("clear", 2));
  EXPECT_EQ(ai->patrol->size(), 0u);
  EXPECT_EQ(ai->patrol->current, -1);
}

TEST_F(VehicleCommands, MaxSpeedFromALocationWaypointOnly) {
  const slim_veh_set_max_speed_from_patrol_target_command from_waypoint("speed", 2);
  ai->patrol->add_waypoint_location(vector3d(0, 0, 10), 7.0f, 0);
  ai->patrol->add_waypoint_entity(car, 3.0f, 0);
  struct row {
    int32_t current;
    // Index 1 is the entity waypoint; its 3.0 is ignored and the maximum stays at 10, just as with
    // no current waypoint. Index 0 is the location, whose 7.0 is taken over.
    float expected;
  } rows[] = {{-1, 10.0f}, {1, 10.0f}, {0, 7.0f}};
  for (const row& r : rows) {
    record().max_speed = 10.0f;
    ai->patrol->current = r.current;
    run(from_waypoint);
    EXPECT_EQ(record().max_speed, r.expected) << r.current;
  }
}

// Counters at namespace scope, because the callbacks are lambdas without captures and cannot reach
// a test's local variables. The test zeroes them first, as they keep their values between runs.
int g_done = 0;
int g_other = 0;

// Raised whatever event the text names, and whoever drives.
TEST_F(VehicleCommands, TheDoneEventIsAlwaysTheVehiclePurposeDone) {
  g_done = g_other = 0;
  car->add_callback(event_id::VEHICLE_PURPOSE_DONE, [](event*, uint32_t, uint32_t) { ++g_done; }, 0, false);
  car->add_callback(compute_string_hash("WAKE_UP"), [](event*, uint32_t, uint32_t) { ++g_other; }, 0, false);
  // The command is given WAKE_UP, yet only the callback for VEHICLE_PURPOSE_DONE may count.
  const slim_veh_raise_done_event_command done("done", 1, string_hash("WAKE_UP"));
  run(done);
  // A held record stops the driving commands, but the event is raised again, which makes the
  // expected count 2.
  record().held = 1;
  run(done);
  EXPECT_EQ(g_done, 2);
  EXPECT_EQ(g_other, 0);
}

// Each run moves the index twice (once, then back and forth), steers along
// the leg between the two positions it read, even while another state
// drives, and presses the pedals only when the behaviour machine drives.
TEST_F(VehicleCommands, HackExperimentalFollowsTheRouteInDoubleSteps) {
  const slim_hack_experimental hack("hack", 2);
  route({{2, 0, 0}, {2, 0, 10}, {2, 0, 20}}, 0);
  record().max_speed = 10.0f;
  record().speed = 4.0f;
  set_pedals(0.5f, 0.5f, 0.0f);
  run(hack);
  EXPECT_EQ(ai->patrol->current, 2);
  EXPECT_NEAR(controls().steering, std::atan2(2.0f, 4.0f), 2e-3f);
  expect_pedals(1.0f, 0.0f, "below the maximum speed, the factor ignored");

  // Speed equal to the maximum already brakes. There is no band around the target as in the
  // accelerate command, which lets go of both pedals at 10 of 10 with a tolerance of 1.
  record().speed_factor = 0.1f;
  record().speed = 10.0f;
  ai->patrol->current = 0;
  run(hack);
  expect_pedals(0.0f, 1.0f, "at the maximum speed");

  record().held = 1;
  // The steering starts at 0 so that any other value afterwards proves the held run still steered,
  // while the pedals must keep their 0.5.
  set_pedals(0.5f, 0.5f, 0.0f);
  ai->patrol->current = 0;
  run(hack);
  EXPECT_EQ(ai->patrol->current, 2);
  EXPECT_NE(controls().steering, 0.0f);
  expect_pedals(0.5f, 0.5f, "held");
}

TEST_F(VehicleCommands, StoppedSense) {
  const slim_veh_is_stopped_sense stopped("stopped");
  struct row {
    float speed;
    // The limit itself is excluded: 0.00009 counts as stopped, 0.0001 does not.
    bool expected;
  } rows[] = {{0.0f, true}, {0.00009f, true}, {0.0001f, false}, {3.0f, false}};
  for (const row& r : rows) {
    record().speed = r.speed;
    EXPECT_EQ(sense(stopped), r.expected) << r.speed;
  }
  // Without a record there is no speed to read and the sense answers true. Under a controller of
  // another kind it answers false instead, as a later test shows.
  controller()->host = nullptr;
  EXPECT_TRUE(sense(stopped)) << "no record";
}

// Squared horizontal distance against the radius as given; the waypoint's
// place in the route as the type asks.
TEST_F(VehicleCommands, AtWaypointSense) {
  using W = slim_veh_is_at_waypoint_sense;
  // The radius is compared unsquared with the squared distance, so 3 reaches about 1.73 units: 1.7
  // gives 2.89 and passes, 1.75 gives 3.0625 and fails. In the height row only 1 + 1 = 2 counts.
  struct row {
    const char* what;
    float radius;
    uint32_t type;
    int32_t current;
    vector3d waypoint;
    bool expected;
  } rows[] = {
      {"1.7 away, radius 3", 3.0f, W::WAYPOINT_TYPE_ANY, 0, {1.7f, 0, 0}, true},
      {"1.75 away, radius 3", 3.0f, W::WAYPOINT_TYPE_ANY, 0, {1.75f, 0, 0}, false},
      {"height does not count", 3.0f, W::WAYPOINT_TYPE_ANY, 0, {1.0f, 40.0f, 1.0f}, true},
      {"first at 0", 3.0f, W::WAYPOINT_TYPE_FIRST, 0, {0, 0, 0}, true},
      {"first at 1", 3.0f, W::WAYPOINT_TYPE_FIRST, 1, {0, 0, 0}, false},
      {"any but first at 0", 3.0f, W::WAYPOINT_TYPE_ANY_BUT_FIRST, 0, {0, 0, 0}, false},
      {"any but first at 1", 3.0f, W::WAYPOINT_TYPE_ANY_BUT_FIRST, 1, {0, 0, 0}, true},
      {"last at 2", 3.0f, W::WAYPOINT_TYPE_LAST, 2, {0, 0, 0}, true},
      {"last at 1", 3.0f, W::WAYPOINT_TYPE_LAST, 1, {0, 0, 0}, false},
      {"any but last at 2", 3.0f, W::WAYPOINT_TYPE_ANY_BUT_LAST, 2, {0, 0, 0}, false},
      {"any but last at 1", 3.0f, W::WAYPOINT_TYPE_ANY_BUT_LAST, 1, {0, 0, 0}, true},
      {"an unknown type asks nothing", 3.0f, 9, 1, {0, 0, 0}, true},
  };
  for (const row& r : rows) {
    // Three equal waypoints keep the distance the same at every index, so in the type rows only
    // the index decides. The last index is 2.
    route({r.waypoint, r.waypoint, r.waypoint}, r.current);
    EXPECT_EQ(sense(W("at", r.radius, static_cast<int32_t>(r.type))), r.expected) << r.what;
  }
}

// With no waypoints the index -1 counts as last, and the distance is to the
// route's own position (the origin of an empty collection).
TEST_F(VehicleCommands, AtTheLastWaypointOfAnEmptyRoute) {
  const slim_veh_is_at_waypoint_sense last("at", 3.0f, slim_veh_is_at_waypoint_sense::WAYPOINT_TYPE_LAST);
  ai->patrol->clear();
  // The size of 0 minus 1 is -1, which equals the current index, so the check for the last
  // waypoint passes. The car then stands at the origin, at distance 0.
  EXPECT_TRUE(sense(last));
  // Five units from the origin give a squared distance of 25, beyond the radius value of 3.
  place(vector3d(5.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(sense(last));
}

TEST_F(VehicleCommands, HasWaypointAndTheSensesThatAreAlwaysFalse) {
  const slim_veh_has_waypoint_sense has("has");
  ai->patrol->clear();
  EXPECT_FALSE(sense(has));
  // One waypoint but no current one: the sense asks whether the route holds anything, not whether
  // the index is valid.
  route({{0, 0, 10}}, -1);
  EXPECT_TRUE(sense(has));

  // A fast car with a sideways leg close ahead, a setting in which a sense that looked at the
  // route would have something to report.
  record().speed = 20.0f;
  route({{0, 0, 3}, {30, 0, 3}}, 0);
  EXPECT_FALSE(sense(slim_veh_is_turn_ahead_sense("turn")));
  EXPECT_FALSE(sense(slim_veh_is_stop_ahead_sense("stop")));
  EXPECT_FALSE(sense(slim_veh_need_to_turn_sense("need")));
}

// Under a controller of another kind nothing is read as a vehicle: the
// commands do nothing and the senses are false.
TEST_F(VehicleCommands, InertUnderAnotherKindOfController) {
  slim_vehicle_controller other("", car, 0, nullptr);
  other.host = &record();
  // The object is still a vehicle controller with a valid record; only its kind differs. The
  // refusals below therefore come from the kind and not from a missing host.
  other.kind = SLIM_CONTROLLER_ACTOR;
  route({{0, 0, 10}, {0, 0, 20}}, 0);
  record().speed = 0.0f;
  set_pedals(0.5f, 0.5f);
  slim_veh_stop_vehicle_command("stop", 2).execute(&other, 0.1f, 2);
  slim_veh_advance_waypoint_command("next", 2).execute(&other, 0.1f, 2);
  slim_hack_experimental("hack", 2).execute(&other, 0.1f, 2);
  expect_pedals(0.5f, 0.5f, "another kind");
  EXPECT_EQ(ai->patrol->current, 0);
  EXPECT_FALSE(slim_veh_is_stopped_sense("s").evaluate(&other, 0, 0.1f));
  EXPECT_FALSE(slim_veh_has_waypoint_sense("h").evaluate(&other, 0, 0.1f));
  // The waypoint is 10 away, squared 100, well within 1000, so distance cannot be the reason for
  // the false.
  EXPECT_FALSE(slim_veh_is_at_waypoint_sense("a", 1000.0f, 4).evaluate(&other, 0, 0.1f));
  // Set back before the controller is destroyed at the end of the scope, so that its destructor
  // sees the vehicle kind.
  other.kind = SLIM_CONTROLLER_VEHICLE;
}

TEST(VehicleSenses, TypesAndClassNames) {
  const mString n("n");
  struct row {
    // A reference, since a copy would slice the sense down to its base class. The senses are
    // declared before the rows and so outlive them.
    const slim_sense& s;
    uint32_t type;
    const char* cname;
  };
  const slim_veh_is_turn_ahead_sense a(n);
  const slim_veh_is_stop_ahead_sense b(n);
  const slim_veh_need_to_turn_sense c(n);
  const slim_veh_is_stopped_sense d(n);
  const slim_veh_is_at_waypoint_sense e(n, 3.0f, 4);
  const slim_veh_has_waypoint_sense f(n);
  const row rows[] = {
      {a, 52, "slim::slim_veh_is_turn_ahead_sense::cname"}, {b, 53, "slim::slim_veh_is_stop_ahead_sense::cname"},
      {c, 54, "slim::slim_veh_need_to_turn_sense::cname"},  {d, 55, "slim::slim_veh_is_stopped_sense::cname"},
      {e, 56, "slim::slim_veh_is_at_waypoint_sense::cname"}, {f, 57, "slim::slim_veh_has_waypoint_sense::cname"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.s.sense_type, r.type) << r.cname;
    EXPECT_STREQ(r.s.get_class_name(), r.cname);
  }
}

TEST(VehicleCommandsBuilt, FromTextWithTheirDefaults) {
  const std::string text =
      "SLIM_MACHINE( base_vehicle_brain )\n"
      "slim_veh_accelerate_to_max_speed_command go( \"go\", 2 );\n"
      "slim_veh_turn_to_next_waypoint_command turn( \"turn\", 2 );\n"
      "slim_veh_set_max_speed_command cap( \"cap\", 1 );\n"
      "slim_veh_raise_done_event_command done( \"done\", 1, event::VEHICLE_PURPOSE_DONE );\n"
      "slim_hack_experimental hack( \"hack\", 2 );\n"
      "slim_veh_is_at_waypoint_sense at( \"at\" );\n"
      "slim_veh_is_at_waypoint_sense first( \"first\", 9.0, "
      "slim::slim_veh_is_at_waypoint_sense::WAYPOINT_TYPE_FIRST );\n"
      "slim_veh_is_stopped_sense stopped( \"stopped\" );\n"
      "END_SLIM_MACHINE( base_vehicle_brain )\n";
  const slim_build_test::built_text built(text, "vehicle", slim_build_test::within_range_enum);
  auto object = [&](const char* name) { return built.object(name); };
  // Checked before the objects: text that parsed and built without complaint leaves the captured
  // debug output empty.
  EXPECT_EQ(debug_capture::text(), "");
  auto* go = dynamic_cast<slim_veh_accelerate_to_max_speed_command*>(object("go"));
  auto* turn = dynamic_cast<slim_veh_turn_to_next_waypoint_command*>(object("turn"));
  auto* cap = dynamic_cast<slim_veh_set_max_speed_command*>(object("cap"));
  auto* done = dynamic_cast<slim_veh_raise_done_event_command*>(object("done"));
  auto* at = dynamic_cast<slim_veh_is_at_waypoint_sense*>(object("at"));
  auto* first = dynamic_cast<slim_veh_is_at_waypoint_sense*>(object("first"));
  // The casts give null for a missing object or one of another class, so these assertions must end
  // the test before the members are read below.
  ASSERT_NE(go, nullptr);
  ASSERT_NE(turn, nullptr);
  ASSERT_NE(cap, nullptr);
  ASSERT_NE(done, nullptr);
  ASSERT_NE(dynamic_cast<slim_hack_experimental*>(object("hack")), nullptr);
  ASSERT_NE(at, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(dynamic_cast<slim_veh_is_stopped_sense*>(object("stopped")), nullptr);
  // The text gives this command only a name and a phase mask, so the tolerance is the default.
  EXPECT_EQ(go->tolerance, 1.0f);
  EXPECT_EQ(go->phases, 2u);
  EXPECT_EQ(turn->look_ahead, 4.0f);
  EXPECT_EQ(cap->max_speed, 10.0f);
  EXPECT_EQ(done->event.value, event_id::VEHICLE_PURPOSE_DONE);
  EXPECT_EQ(at->radius_sq, 3.0f);
  EXPECT_EQ(at->waypoint_type, 4u);
  // The 9.0 of the text is stored as it stands and not squared, although the member holds a
  // squared radius.
  EXPECT_EQ(first->radius_sq, 9.0f);
  EXPECT_EQ(first->waypoint_type, 0u);
}

}  // namespace
