/*
 * Tests the vehicle's controls, the choice of drive mode, the lock order and the brain of a loaded
 * car. The brain tests start from driven_car, which leaves the behaviour machine's state on the
 * stack and marks the lanes ready. A test then sets a purpose, flags or a speed, runs
 * frame_advance with chosen time steps, and reads the outputs, the record or the stack. Speed
 * comes from a bare rigid body handed to the record, so no physics simulation has to run. Tests
 * that swap the lane globals must put them back, because later tests share them.
 */
#include "ai/traffic/vehicle_ai.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_machine_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/traffic/brain/ai_vehicle_states.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "entity/model/entity_names.h"
#include "fixtures/support/debug_capture.h"
#include "physics/engine/phys_world.h"

namespace {

using vehicle_ai_test::driven_car;

// The same input goes to all three setters. Steering is held to -1..1, while a pedal reads 0 below
// 0.1 and is capped at 1. The limit itself counts as pressed: 0.0999 gives 0 but 0.1 gives 0.1.
TEST(VehicleControls, SteeringAndPedalsClamp) {
  struct row {
    float in, steering, pedal;
  } rows[] = {
      {-3.0f, -1.0f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.05f, 0.05f, 0.0f}, {0.0999f, 0.0999f, 0.0f},
      {0.1f, 0.1f, 0.1f},   {0.7f, 0.7f, 0.7f},   {1.5f, 1.0f, 1.0f},
  };
  for (const row& r : rows) {
    vehicle_controls c;
    c.set_steering(r.in);
    c.set_gas_pedal(r.in);
    c.set_brake_pedal(r.in);
    EXPECT_FLOAT_EQ(c.steering, r.steering) << r.in;
    EXPECT_FLOAT_EQ(c.gas_pedal, r.pedal) << r.in;
    EXPECT_FLOAT_EQ(c.brake_pedal, r.pedal) << r.in;
  }
}

// The brake outranks reverse and gas: reverse with gas 0.5 and brake 0.5 gives 3, and only without
// the brake does it give 2. The power switch turns the same brake into 4. Driving either way needs
// real gas, and 0.0001 still counts as none.
TEST(VehicleSwitchDriveMode, PowerBrakeThenReverseThenForward) {
  struct row {
    bool power, reverse;
    float gas, brake;
    uint32_t mode;
  } rows[] = {
      {true, true, 0.5f, 0.0f, 0},  // both switches on, no brake: coast
      {true, false, 0.0f, 0.5f, 4}, {false, true, 0.5f, 0.5f, 3}, {false, true, 0.5f, 0.0f, 2},
      {false, true, 0.0f, 0.0f, 0}, {false, false, 0.5f, 0.5f, 3}, {false, false, 0.5f, 0.0f, 1},
      {false, false, 0.0001f, 0.0f, 0},
  };
  for (const row& r : rows)
    EXPECT_EQ(ai_vehicle_switch_drive_mode(r.power, r.reverse, r.gas, r.brake), r.mode)
        << r.power << r.reverse << " gas " << r.gas << " brake " << r.brake;
}

// A function of its own so that the death test and the release branch run the same steps. The
// collision lock is recursive, so a caller may already hold it.
void traffic_inside_collision() {
  recursive_lock_guard inner(&collision_lock);
  traffic_lock_enter();
  traffic_lock_leave();
}

// The traffic lock comes first; taken inside the collision lock alone it is
// refused loudly. Inside both (a vehicle's frame in the traffic frame) it
// is fine.
TEST(VehicleBrainLocks, TheTrafficLockComesBeforeTheCollisionLock) {
#ifdef NDEBUG
  {
    // With NDEBUG the refusal is only a debug message, so it is captured; otherwise the process
    // stops, which needs the death test.
    debug_capture capture;
    traffic_inside_collision();
    EXPECT_TRUE(capture.contains("before the collision lock")) << capture.text();
  }
#else
  EXPECT_DEATH(traffic_inside_collision(), "collision lock");
#endif
  debug_capture quiet;
  // Taking the traffic lock out here first makes the enter inside the helper a repeated one, which
  // must print nothing.
  traffic_lock_enter();
  traffic_inside_collision();
  traffic_lock_leave();
  EXPECT_EQ(quiet.count(), 0u);
}

// Adds a body whose velocity the tests write directly. It is a fixture member, so it outlives the
// brain, which TearDown detaches.
class VehicleBrain : public driven_car {
 protected:
  void SetUp() override {
    driven_car::SetUp();
    body.velocity = vector4(0.0f, 0.0f, 0.0f, 0.0f);
    ai->ref_set_xyz(nullptr, &body, nullptr);
  }
  // Moves along world z, the direction the car faces after set-up.
  void set_speed(float s) { body.velocity = vector4(0.0f, 0.0f, s, 0.0f); }
  // 99 stands for an empty stack, and the purpose table below expects it for a purpose without a
  // state.
  uint32_t top_kind() const {
    const ai_vehicle_state* s = ai->top_state();
    return s != nullptr ? s->get_kind() : 99u;
  }
  // The counter's address travels in the callback's 32-bit data word, so it must fit there, and
  // the counter must live as long as the event can be raised.
  void count(uint32_t id, int* counter) {
    car->add_callback(id, [](event*, uint32_t, uint32_t data) { ++*reinterpret_cast<int*>(data); },
                      reinterpret_cast<uintptr_t>(counter), false);
  }

  rigid_body body{};
};

TEST_F(VehicleBrain, ANewVehicleIdlesWithALightBrake) {
  // Set-up has already given the car the slim purpose, so a second brain is made to see the
  // untouched starting state.
  vehicle_ai_detach(car);
  ai = vehicle_ai_attach(car);
  ASSERT_EQ(top_kind(), ai_vehicle_state_kind_idle);
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_brake);
  EXPECT_FLOAT_EQ(ai->get_brake_pedal(), 0.1f);
  EXPECT_EQ(ai->can_be_stolen, 1);
  // The fallback passed is 0, so an answer of 10 can only come from the record's own parameters.
  EXPECT_EQ(ai->record->get_param("chase_distance", 0.0f), 10.0f);
}

// Each purpose pushes its default state; kinds that do not exist yet, and
// purposes above 6, leave the stack empty and every reader at 0.
TEST_F(VehicleBrain, EachPurposeDrivesItsDefaultState) {
  struct row {
    // The second 0 row follows the empty stack left by purpose 7, so it shows that a valid purpose
    // recovers from it.
    uint32_t purpose, kind;
  } rows[] = {{0, 0}, {1, 1}, {5, 6}, {6, 10}, {7, 99}, {0, 0}};
  for (const row& r : rows) {
    traffic_vehicle_set_purpose(ai, r.purpose);
    EXPECT_EQ(top_kind(), r.kind) << r.purpose;
    // The old state must be gone by the time the call returns; states piling up would give 2 here.
    EXPECT_LE(ai->brain->stack.size(), 1u) << r.purpose;
  }
  traffic_vehicle_set_purpose(ai, 7);
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), 0u);
  EXPECT_EQ(ai->get_brake_pedal(), 0.0f);
  EXPECT_EQ(ai->get_horn(), 0);
}

TEST_F(VehicleBrain, StopBrakesUntilStillThenLetsGo) {
  traffic_vehicle_set_purpose(ai, vehicle_purpose_stop);
  set_speed(3.0f);
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_brake);
  EXPECT_EQ(ai->get_brake_pedal(), 1.0f);
  set_speed(0.0f);
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_coast);
  EXPECT_EQ(ai->get_brake_pedal(), 0.0f);
  // The second frame changed the mode from brake to coast, so the old mode has to be saved before
  // the states run again.
  EXPECT_EQ(ai->last_drive_mode, vehicle_drive_brake) << "the previous frame's mode";
}

// A hold leaves the stored purpose alone and only changes what effective_purpose answers. Release
// therefore needs no saved copy: script is still in the record and its state is pushed again.
TEST_F(VehicleBrain, AHeldVehicleStopsAndGetsItsPurposeBack) {
  traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
  ai->set_hold(true);
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_stop);
  EXPECT_EQ(ai->record->effective_purpose(), vehicle_purpose_stop);
  EXPECT_EQ(ai->record->purpose, vehicle_purpose_script);
  ai->set_hold(false);
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_script);
  EXPECT_EQ(ai->brain->stack.size(), 1u);
}

TEST_F(VehicleBrain, WanderSetAgainKeepsTheRouteAndGoToResetsIt) {
  traffic_vehicle_set_purpose(ai, vehicle_purpose_wander);
  ai->record->route = {4, 5};
  // Set by hand so that the reset to 0 by the go-to below can be seen.
  ai->record->purpose_done = 1;
  traffic_vehicle_set_purpose(ai, vehicle_purpose_wander);
  EXPECT_EQ(ai->record->route, (std::vector<uint32_t>{4, 5}));
  ai->record->waypoints.push_back(vector3d(1, 0, 1));
  traffic_vehicle_set_purpose(ai, vehicle_purpose_go_to);
  EXPECT_TRUE(ai->record->route.empty());
  EXPECT_TRUE(ai->record->waypoints.empty());
  EXPECT_EQ(ai->record->purpose_done, 0);
  EXPECT_EQ(ai->record->purpose, vehicle_purpose_go_to);
}

// The origin means no position: the purpose is reset to idle, and the
// states follow, so a scripted vehicle does not stay under script control.
TEST_F(VehicleBrain, GoToTheOriginIsRefusedAndIdles) {
  traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
  EXPECT_FALSE(ai->set_purpose_with_position(vehicle_purpose_go_to, vector3d(0, 0, 0), 5.0f));
  EXPECT_EQ(ai->record->purpose, vehicle_purpose_idle);
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_idle);
  // Without lanes no route reaches any point either.
  EXPECT_FALSE(ai->set_purpose_with_position(vehicle_purpose_go_to, vector3d(10, 0, 0), 5.0f));
  EXPECT_EQ(ai->record->purpose, vehicle_purpose_idle);
}

// Aggressive, wandering, slower than 2: the mass goes up by 5 at 3 s, the
// event comes once just after 10 s (the timer then restarts) and the mass
// goes back once the vehicle moves.
TEST_F(VehicleBrain, AStuckVehicleIsBoostedThenReported) {
  int stuck = 0;
  count(event_id::VEHICLE_STUCK, &stuck);
  traffic_vehicle_set_purpose(ai, vehicle_purpose_wander);
  ai->set_vehicle_flags(vehicle_flag_aggressive);
  const float mass = car->mass;
  set_speed(1.0f);
  // 29 steps of 0.1 s stay under the 3 s limit. The next two go past it together, because a float
  // sum of thirty 0.1 steps may land on either side of 3.
  for (int i = 0; i < 29; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(car->mass, mass) << "2.9 s";
  ai->frame_advance(0.1f);
  ai->frame_advance(0.1f);
  EXPECT_EQ(car->mass, mass + 5.0f) << "3.1 s";
  // 31 + 68 frames make 9.9 s. Three more reach 10.2 s, again one step more than needed to allow
  // for rounding.
  for (int i = 0; i < 68; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(stuck, 0) << "9.9 s";
  for (int i = 0; i < 3; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(stuck, 1) << "just over 10 s";
  // A timer that kept running would read over 10 here and raise the event again on the next frame.
  EXPECT_LT(ai->record->stuck_time, 0.5f);
  ai->frame_advance(0.1f);
  EXPECT_EQ(stuck, 1);
  set_speed(2.5f);
  ai->frame_advance(0.1f);
  EXPECT_EQ(car->mass, mass);
  EXPECT_EQ(ai->record->mass_boost_on, 0);
}

// Each spell is 0.5 s fast and then 0.5 s slow. Nine slow halves add up to 4.5 s, under the 10 s
// limit, so the event must come from counting the spells. It comes on the first slow frame of the
// ninth.
TEST_F(VehicleBrain, TheNinthShortSlowSpellIsReported) {
  int stuck = 0;
  count(event_id::VEHICLE_STUCK, &stuck);
  traffic_vehicle_set_purpose(ai, vehicle_purpose_wander);
  ai->set_vehicle_flags(vehicle_flag_aggressive);
  for (int spell = 1; spell <= 9; ++spell) {
    set_speed(5.0f);
    for (int i = 0; i < 5; ++i) ai->frame_advance(0.1f);
    set_speed(0.5f);
    ai->frame_advance(0.1f);
    EXPECT_EQ(stuck, spell == 9 ? 1 : 0) << "spell " << spell;
    for (int i = 0; i < 4; ++i) ai->frame_advance(0.1f);
  }
  // Without the aggressive bit nothing counts.
  ai->set_vehicle_flags(0);
  // 15 s at 0.5 would pass the 10 s limit if the flag were still set.
  for (int i = 0; i < 150; ++i) ai->frame_advance(0.1f);
  EXPECT_EQ(stuck, 1);
}

// A frame without time measures the speed but leaves the acceleration.
TEST_F(VehicleBrain, AccelerationKeepsItsValueWithoutTime) {
  // From rest to 2 in 0.5 s gives 2 / 0.5 = 4. The later steps of 0 and -0.1 must not be divided
  // by, so the 4 stays while the speed is still measured.
  set_speed(2.0f);
  ai->frame_advance(0.5f);
  EXPECT_FLOAT_EQ(ai->record->acceleration, 4.0f);
  set_speed(3.0f);
  ai->frame_advance(0.0f);
  EXPECT_FLOAT_EQ(ai->record->acceleration, 4.0f);
  EXPECT_FLOAT_EQ(ai->record->speed, 3.0f);
  ai->frame_advance(-0.1f);
  EXPECT_FLOAT_EQ(ai->record->acceleration, 4.0f);
}

TEST_F(VehicleBrain, WithoutReadyLanesTheFrameDoesNothing) {
  traffic_vehicle_set_purpose(ai, vehicle_purpose_stop);
  set_speed(3.0f);
  // TearDown restores the flag from the value saved in set-up, so the test need not.
  g_traffic_lanes_ready = false;
  ai->frame_advance(0.1f);
  // The body moves at 3, so a recorded speed of 0 shows that the frame returned before measuring
  // anything.
  EXPECT_EQ(ai->record->speed, 0.0f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_coast) << "the last outputs stay";
}

// Reverse with the ramping gas until 1.7 s, forward until 2.2 s, then the
// state below resumes.
TEST_F(VehicleBrain, BackUpReversesThenPullsForwardAndEnds) {
  traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
  ai->brain->request_state(ai_vehicle_state_kind_backup);
  // Puts the requested state on the stack before the first timed frame, so the loop's time starts
  // with the state's own.
  ai->brain->update();
  ASSERT_EQ(top_kind(), ai_vehicle_state_kind_backup);
  float gas = 0.0f;
  // 0.125 is exact in binary, so the summed time equals frame * 0.125. The limits fall between
  // frames: 1.7 between 13 (1.625) and 14 (1.75), 2.2 between 17 (2.125) and 18 (2.25), where the
  // state is gone.
  for (int frame = 1; frame <= 18; ++frame) {
    ai->frame_advance(0.125f);
    const float t = frame * 0.125f;
    if (t < 2.2f) {
      ASSERT_EQ(top_kind(), ai_vehicle_state_kind_backup) << t;
      EXPECT_EQ(ai->get_drive_mode(), t < 1.7f ? vehicle_drive_reverse : vehicle_drive_forward) << t;
      // The gas may not drop when the direction changes either, and it starts at the smallest
      // value the pedal setter does not turn into 0.
      EXPECT_GE(ai->get_gas_pedal(), gas) << t;
      EXPECT_GE(ai->get_gas_pedal(), 0.1f) << t;
      gas = ai->get_gas_pedal();
    }
  }
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_script);
  EXPECT_EQ(ai->brain->stack.size(), 1u);
}

TEST_F(VehicleBrain, BackUpPullsForwardBeyondSixteenMetres) {
  ai->brain->request_state(ai_vehicle_state_kind_backup);
  ai->brain->update();
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_reverse);
  // Only 0.2 s pass in this test, far short of 1.7 s, so the distance alone causes the switch. The
  // origin checked below must stay where the manoeuvre began, or the distance would never grow.
  place(vector3d(0, 0, -16.01f), vector3d(0, 0, 1));
  ai->frame_advance(0.1f);
  EXPECT_EQ(ai->get_drive_mode(), vehicle_drive_forward);
  EXPECT_EQ(ai->record->backup_origin.z, 0.0f);
}

TEST_F(VehicleBrain, TheFactoryMakesNoStateForUnusedKinds) {
  const size_t before = ai->brain->stack.size();
  for (uint32_t kind : {3u, 11u, 200u}) {
    // A kind without a state must not leave a null entry in the stack either.
    EXPECT_EQ(ai->brain->push_state(kind), nullptr) << kind;
    EXPECT_EQ(ai->brain->stack.size(), before) << kind;
  }
}

// Ended states go wherever they sit; the top keeps driving.
TEST_F(VehicleBrain, EndedStatesAnywhereInTheStackAreDestroyed) {
  ai->brain->push_state(ai_vehicle_state_kind_backup);
  ai->brain->push_state(ai_vehicle_state_kind_script);
  ASSERT_EQ(ai->brain->stack.size(), 3u);
  // The stack is slim, backup, script. Ending the middle one shows that update removes the ended
  // state itself, since popping the top would lose script.
  ai->brain->stack[1]->end();
  ai->brain->update();
  ASSERT_EQ(ai->brain->stack.size(), 2u);
  EXPECT_EQ(ai->brain->stack[0]->get_kind(), ai_vehicle_state_kind_slim);
  EXPECT_EQ(top_kind(), ai_vehicle_state_kind_script);
}

// A go-to with its route done and the vehicle past its lane's end raises
// the event once.
TEST_F(VehicleBrain, PurposeDoneIsRaisedOnce) {
  traffic_lane lanes[1];
  lanes[0].start = vector3d(0, 0, 0);
  lanes[0].end = vector3d(0, 0, 20);
  lanes[0].unit_direction = vector3d(0, 0, 1);
  traffic_lane* saved = g_traffic_lanes;
  const uint32_t saved_count = g_traffic_lane_count;
  g_traffic_lanes = lanes;
  g_traffic_lane_count = 1;
  int done = 0;
  count(event_id::VEHICLE_PURPOSE_DONE, &done);
  // Written straight into the record, so no route is searched; the empty route counts as done.
  ai->record->purpose = vehicle_purpose_go_to;
  ai->record->set_lane(0);
  place(vector3d(0, 0, 10), vector3d(0, 0, 1));
  ai->record->check_purpose_done();
  EXPECT_EQ(done, 0);
  // The lane ends at z = 20: z = 10 was still short of it, and this is 3.5 past it. Checking twice
  // shows that the event is not repeated.
  place(vector3d(0, 0, 23.5f), vector3d(0, 0, 1));
  ai->record->check_purpose_done();
  ai->record->check_purpose_done();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(ai->record->is_purpose_done());
  // A held vehicle does not report its purpose as done, even after the event.
  ai->record->held = 1;
  EXPECT_FALSE(ai->record->is_purpose_done());
  // The lane array is local to this test, so the global must stop pointing at it before the test
  // returns.
  g_traffic_lanes = saved;
  g_traffic_lane_count = saved_count;
}

TEST_F(VehicleBrain, PhysicsObjectsReachTheRecord) {
  int a = 0, b = 0, c = 0;
  // Plain ints serve because only the addresses are compared. Nothing may read the velocity until
  // the nulls below replace them; with a null body it is zero.
  ai->ref_set_xyz(&a, &b, &c);
  EXPECT_EQ(ai->record->physics_part, &a);
  EXPECT_EQ(ai->record->body, &b);
  EXPECT_EQ(ai->record->wheel_controller, &c);
  ai->ref_set_xyz(nullptr, nullptr, nullptr);
  EXPECT_EQ(ai->get_velocity().length_squared(), 0.0f);
}

class VehicleSlimState : public driven_car {
 protected:
  void TearDown() override {
    // The car goes first, because its controller still uses the registered machine while it is
    // taken down.
    driven_car::TearDown();
    slim::forget_loaded_machines();
  }
  // Outlives the car, whose controller leaves the machine's state last.
  slim_test::machine_kit kit{"base_vehicle_brain"};
};

// The slim state runs the machine while it drives; another purpose ends it
// and coming back makes a new one.
TEST_F(VehicleSlimState, RunsTheVehicleBrainWhileItDrives) {
  kit.state("drive");
  slim_test::recording_command* drive = kit.command("drive", slim::SLIM_PHASE_UPDATE);
  drive->log_to_runner = false;
  // Set-up pushed the slim state before this machine was registered, so the controller has to pick
  // it up afterwards.
  slim::register_machine(kit.prepare());
  EXPECT_EQ(slim_state->get_controller()->owner, car);
  EXPECT_EQ(slim_state->get_controller()->host, &record());

  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 1);
  ai->set_hold(true);
  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 1);
  EXPECT_EQ(ai->top_state()->get_kind(), ai_vehicle_state_kind_stop);
  // Release brings the slim purpose back, but script replaces it before any frame runs, so the
  // count stays at 1.
  ai->set_hold(false);
  traffic_vehicle_set_purpose(ai, vehicle_purpose_script);
  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 1);
  traffic_vehicle_set_purpose(ai, vehicle_purpose_slim);
  ai->frame_advance(0.1f);
  EXPECT_EQ(drive->runs, 2);
  // The state found in set-up ended with the hold and another has taken its place, so the old
  // pointer is dropped.
  slim_state = nullptr;
}

TEST_F(VehicleSlimState, OnlyAVehicleHasABrain) {
  EXPECT_EQ(vehicle_ai_of(car), ai);
  EXPECT_EQ(vehicle_ai_of(nullptr), nullptr);
  // A real entity of another class: the class check must turn it away before the driver slot is
  // read.
  EXPECT_EQ(vehicle_ai_of(member(car, "driver")), nullptr);
}

}  // namespace
