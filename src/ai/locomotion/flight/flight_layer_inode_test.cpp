#include "ai/locomotion/flight/flight_layer_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/flight/flight_test_support.h"
#include "anim/als/als_variable_names.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "audio/game_sound_objects.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"

namespace {

uint32_t h(const char* s) { return string_hash(s).value; }

constexpr float pi = 3.14159265f;
constexpr float dt = 1.0f / 30.0f;

// The flying actor of the flight tests.
struct Flyer : flight_test::flyer {};

TEST(FlightLayerClass, NamesItsAncestorsMachinesAndLayerTypes) {
  flight_layer_inode f;
  swift_flight_layer_inode s;
  EXPECT_EQ(f.get_class_hash(), h("flight_layer_inode"));
  EXPECT_TRUE(s.derives_from(flight_layer_inode::mash_class_hash));
  EXPECT_TRUE(s.derives_from(loco_inode::mash_class_hash));
  EXPECT_TRUE(s.derives_from(h("info_node")));
  EXPECT_EQ(f.get_machine_id().name, mash_name_hash("flight_layer"));
  EXPECT_EQ(s.get_machine_id().name, mash_name_hash("swift_flight_layer"));
  EXPECT_TRUE(f.flies());
  EXPECT_FALSE(f.keeps_to_ground());

  f.bank_angle = 0.4f;
  f.bank_weight = 0.2f;
  f.bank_sound_armed = 0;
  f.post_unmash();
  s.post_unmash();
  EXPECT_EQ(f.params().get_int(h("loco_inode_type"), 0, nullptr), 3);
  EXPECT_EQ(s.params().get_int(h("loco_inode_type"), 0, nullptr), 7);
  EXPECT_EQ(f.bank_angle, 0.0f);
  EXPECT_EQ(f.bank_weight, 1.0f);
  EXPECT_EQ(f.bank_sound_armed, 1);
  EXPECT_EQ(f.impulse_decel, -1.0f);
  ASSERT_NE(f.impulses, nullptr);
  f.release_members();
  s.release_members();
}

// Hovering keeps the heading; the bank left from a turn decays at
// "bank_speed" (30 degrees a second by default).
TEST_F(Flyer, AHoveringFlyerKeepsItsHeadingAndLevelsOut) {
  place(vector3d(0, 10, 0), vector3d(1, 0, 1));
  const vector3d before = forward();
  layer->bank_angle = 0.3f;
  layer->update_attitude(dt);
  EXPECT_EQ(layer->target_bank, 0.0f);
  EXPECT_NEAR(layer->bank_angle, 0.3f - 0.5235988f * dt, 1e-6f);
  layer->bank_angle = 0.0f;
  layer->update_attitude(dt);
  const vector3d after = forward();
  EXPECT_NEAR(after.x, before.x, 1e-4f);
  EXPECT_NEAR(after.z, before.z, 1e-4f);
  EXPECT_NEAR(after.y, 0.0f, 1e-5f);
}

// The target bank by heading error: none at or below "min_bank_angle",
// linear to "max_bank" at "max_bank_angle", held beyond; a steep climb or
// dive never banks; turning right banks negative.
TEST_F(Flyer, TheTargetBankFollowsTheHeadingErrorBetweenItsTwoAngles) {
  struct row {
    const char* what;
    float heading;  // radians from +z toward +x
    float climb;    // y of the wanted move, horizontal part of length 1
    float bank;     // expected |target bank| at full speed
  };
  const float max_bank = 1.0471976f;
  const row rows[] = {
      {"straight on", 0.0f, 0.0f, 0.0f},
      {"under the minimum", 0.01f, 0.0f, 0.0f},
      {"half way", 0.5f * (0.017453293f + 1.0471976f), 0.0f, 0.5f * max_bank},
      {"at the maximum", 1.0471976f, 0.0f, max_bank},
      {"beyond the maximum", 1.5f, 0.0f, max_bank},
      {"a steep climb", 0.8f, 10.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layer->flight_speed = 10.0f;  // full speed: weight 1
    layer->desired_move = vector3d(std::sin(r.heading), r.climb, std::cos(r.heading));
    layer->update_attitude(dt);
    EXPECT_NEAR(std::fabs(layer->target_bank), r.bank, 2e-3f);
    // A turn toward +x is a negative heading error, which banks positive.
    if (r.bank > 0.0f) {
      EXPECT_GT(layer->target_bank, 0.0f);
    }
  }
}

// A "max_velocity" of zero or less counts every speed as none: no weight,
// no bank, and nothing divided by it.
TEST_F(Flyer, ANonPositiveFullSpeedGivesNoSpeedFraction) {
  for (float max_velocity : {0.0f, -5.0f}) {
    SCOPED_TRACE(max_velocity);
    set("max_velocity", max_velocity);
    layer->flight_speed = 5.0f;
    layer->flight_velocity = vector3d(0.0f, 2.0f, 4.58f);
    layer->desired_move = vector3d(5.0f, 0.0f, 1.0f);
    layer->update_attitude(dt);
    EXPECT_EQ(layer->bank_weight, 0.0f);
    EXPECT_EQ(layer->target_bank, 0.0f);
    EXPECT_EQ(layer->pitch_weight, 0.0f);
    EXPECT_EQ(layer->target_pitch, 0.0f);
  }
}

// Whatever the targets, the angles move by at most their rates a second.
TEST_F(Flyer, BankAndPitchChangeNoFasterThanTheirRates) {
  struct row {
    const char* what;
    vector3d velocity;
    vector3d wanted;
  };
  const row rows[] = {
      {"a steep climb straight on: a large pitch", vector3d(0.0f, 9.0f, 4.0f), vector3d(0.0f, 0.0f, 1.0f)},
      {"a hard turn: a large bank", vector3d(0.0f, 0.0f, 10.0f), vector3d(5.0f, 0.0f, 0.1f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layer->bank_angle = layer->pitch_angle = 0.0f;
    layer->flight_velocity = r.velocity;
    layer->flight_speed = r.velocity.length();
    layer->desired_move = r.wanted;
    float moved = 0.0f;
    for (int i = 0; i < 10; ++i) {
      const float bank = layer->bank_angle, pitch = layer->pitch_angle;
      layer->update_attitude(dt);
      EXPECT_LE(std::fabs(layer->bank_angle - bank), 0.5235988f * dt + 1e-6f);
      EXPECT_LE(std::fabs(layer->pitch_angle - pitch), 0.5235988f * dt + 1e-6f);
      moved = std::max(std::fabs(layer->bank_angle), std::fabs(layer->pitch_angle));
    }
    EXPECT_NEAR(moved, 10 * 0.5235988f * dt, 1e-4f) << "the target lies beyond ten frames' change";
  }
}

// The layer writes the orientation only when allowed and when it has a
// tilt or a turn to apply.
TEST_F(Flyer, TheOrientationIsLeftAloneWhenTheLayerMayNotOrNeedNotWriteIt) {
  struct row {
    const char* what;
    int allow;
    int pitching;
    int banking;
    bool written;
  };
  const row rows[] = {
      {"allowed, tilted", 1, 1, 1, true},
      {"not allowed", 0, 1, 1, false},
      {"no code tilt", 1, 0, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 10, 0), vector3d(0, 0, 1));
    set("allow_po_alteration", r.allow);
    set("code_pitching", r.pitching);
    set("code_banking", r.banking);
    layer->bank_angle = 0.4f;
    layer->pitch_angle = 0.2f;
    layer->flight_speed = 10.0f;
    layer->desired_move = vector3d(3.0f, 0.0f, 1.0f);
    const matrix4x4 before = *a.world_po;
    layer->update_attitude(dt);
    const bool same = std::memcmp(&before, a.world_po, sizeof before) == 0;
    EXPECT_EQ(!same, r.written);
  }
}

// The bank sound plays once per roll and again only after the roll has come
// back within a quarter of "max_bank"; an actor without a sound interface
// gets none and no error.
TEST_F(Flyer, TheBankSoundReArmsOnlyOnceNearlyLevel) {
  layer->flight_speed = 10.0f;
  layer->desired_move = vector3d(5.0f, 0.0f, 0.1f);
  layer->update_attitude(dt);  // no sound interface: nothing, no crash
  with_sound();
  set("bank_speed", 100.0f);
  layer->bank_angle = 0.0f;
  layer->bank_sound_armed = 1;
  layer->update_attitude(dt);  // straight to the full bank
  layer->update_attitude(dt);
  EXPECT_EQ(posted("flight"), 1);
  layer->desired_move = vector3d(0.0f, 0.0f, 1.0f);  // level again
  layer->update_attitude(dt);
  EXPECT_EQ(layer->bank_sound_armed, 1);
  layer->desired_move = vector3d(-5.0f, 0.0f, 0.1f);  // the other way
  layer->update_attitude(dt);
  layer->update_attitude(dt);
  EXPECT_EQ(posted("flight"), 2);
}

// Activation: the "Fly" state, gravity off, the start kept, the loop
// started once; the frame stops the loop once when the actor dies.
TEST_F(Flyer, ActivationAndTheFrameRunTheFlightLoop) {
  with_sound();
  physical_interface* ph = create_physical_interface_on_demand(&a);
  ASSERT_NE(ph, nullptr);
  ph->set_gravity_enabled(true);
  layer->make_active();
  EXPECT_EQ(layer->get_locomotion_state_name().value, h("Fly"));
  EXPECT_EQ(ph->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(layer->start_position.y, 10.0f);
  layer->start_flight_sound();
  EXPECT_EQ(posted("start_flight_loop"), 1);
  layer->frame_advance(dt);
  EXPECT_EQ(posted("start_flight_loop"), 1);
  EXPECT_NEAR(anim.base.float_writes.empty() ? 0.0f : anim.base.float_writes.back().second, 60.0f, 1e-3f)
      << "turn_speed in degrees a second";
}

// Impulses: a record shorter than the frame adds rate x remaining and goes;
// a decelerating impulse velocity stops at zero and switches the
// deceleration off.
TEST_F(Flyer, ImpulsesIntegrateAndDecelerate) {
  layer->impulses_active = 1;
  layer->impulses->push_back({0u, vector3d(1, 0, 0), 6.0f, 0.01f});
  layer->impulses->push_back({0u, vector3d(0, 0, 1), 3.0f, 1.0f});
  layer->integrate_impulses(dt);
  EXPECT_NEAR(layer->flight_velocity.x, 0.06f, 1e-6f);
  EXPECT_NEAR(layer->flight_velocity.z, 3.0f * dt, 1e-6f);
  ASSERT_EQ(layer->impulses->size(), 1u);
  layer->impulses->clear();
  layer->impulse_decel = 1.0f;
  for (int i = 0; i < 10; ++i) layer->integrate_impulses(dt);
  EXPECT_EQ(layer->flight_speed, 0.0f);
  EXPECT_EQ(layer->impulse_decel, -1.0f);
}

// ---- the motion compensator's step ----

// A wanted move shorter than one frame's step is covered exactly.
TEST_F(Flyer, AShortMoveIsCoveredExactly) {
  layer->desired_move = vector3d(0.0f, 0.0f, 0.1f);
  flight_mocomp_step(mocomp, dt);
  EXPECT_NEAR(position().z, 0.1f, 1e-6f);
  EXPECT_NEAR(layer->flight_speed, 0.1f / dt, 1e-3f);
  EXPECT_EQ(mocomp.flight_layer, layer);
}

// The app's AI answers hand the animation's flight compensator this step.
TEST_F(Flyer, TheInstalledCompensatorStepMovesTheFlyer) {
  als_ai_source_services flight = als_ai_source();
  flight.flight_bound = flight_mocomp_bound;
  flight.flight_step = flight_mocomp_step;
  scoped_install<als_ai_source_services> steps(als_ai_source, flight);
  layer->desired_move = vector3d(0.0f, 0.0f, 0.1f);
  als_ai_source().flight_step(mocomp, dt);
  EXPECT_NEAR(position().z, 0.1f, 1e-6f);
}

// The turn factor: a heading error of 90 degrees 12 units out gives
// 1 - 80/45, clamped to 0: the flyer turns on the spot.
TEST_F(Flyer, AFlyerFacingAwayTurnsBeforeItMoves) {
  layer->desired_move = vector3d(12.0f, 0.0f, 0.0f);
  flight_mocomp_step(mocomp, dt);
  EXPECT_EQ(position().x, 0.0f);
  EXPECT_EQ(position().z, 0.0f);
  EXPECT_EQ(layer->flight_speed, 0.0f);
}

// The gait speed at once with the default acceleration, within its limit
// with one; reverse mode flies the other way.
TEST_F(Flyer, SpeedLimitsAndReverseMode) {
  struct row {
    const char* what;
    float acceleration;
    int reverse;
    float z;
  };
  const row rows[] = {
      {"default acceleration: the run speed at once", -1.0f, 0, 10.0f * dt},
      {"accelerating at 30 u/s2", 30.0f, 0, 30.0f * dt * dt},
      {"reverse", -1.0f, 1, -10.0f * dt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 10, 0), vector3d(0, 0, 1));
    layer->flight_velocity = vector3d();
    layer->flight_speed = 0.0f;
    set("acceleration", r.acceleration);
    set("reverse_mode", r.reverse);
    layer->set_goto_speed(1.0f);
    layer->desired_move = vector3d(0.0f, 0.0f, 50.0f);
    flight_mocomp_step(mocomp, dt);
    EXPECT_NEAR(position().z, r.z, 1e-5f);
  }
}

// The simple-helicopter style stops at once whatever "deceleration" says,
// and a frame of 1e-6 s or less makes no step and keeps the velocity.
TEST_F(Flyer, TheSimpleHelicopterStopsAtOnceAndTinyFramesChangeNothing) {
  set("brenk_simple_helicopter", 1);
  set("deceleration", 1.0f);
  layer->set_goto_speed(1.0f);
  layer->desired_move = vector3d(0.0f, 0.0f, 5.0f);
  flight_mocomp_step(mocomp, dt);
  EXPECT_NEAR(layer->flight_speed, 10.0f, 1e-4f);
  const vector3d v = layer->flight_velocity;
  flight_mocomp_step(mocomp, 1e-7f);
  EXPECT_EQ(layer->flight_velocity.z, v.z);
  layer->desired_move = vector3d();
  flight_mocomp_step(mocomp, dt);
  EXPECT_EQ(layer->flight_speed, 0.0f);
}

// Against a wall and a floor: a capsule flyer without "force_col_checks"
// flies through; with it the move slides, and a descent stops the floor
// offset (1 without animation) above the floor.
TEST_F(Flyer, WallsAndFloorsStopASweepingFlyer) {
  static_world_test::loaded_world world({static_world_test::box_leaf(vector3d(-20, 0, 2), vector3d(20, 20, 3)),
                                          static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(20, 0, 20))});
  ASSERT_TRUE(world.ok());
  collision_capsule capsule(&a);
  const float shape[7] = {0, 0, 0, 0, 0, 0, 0.5f};
  capsule.set_shape(shape);
  a.set_colgeom(&capsule);
  set("max_velocity", 100.0f);
  set("run_speed", 60.0f);
  layer->set_goto_speed(1.0f);

  struct row {
    const char* what;
    int force;
    vector3d start;
    vector3d move;
    bool through;
  };
  const row rows[] = {
      {"a capsule flies through", 0, vector3d(0, 10, 1), vector3d(0, 0, 3), true},
      {"forced checks stop at the wall", 1, vector3d(0, 10, 1), vector3d(0, 0, 3), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set("force_col_checks", r.force);
    place(r.start, vector3d(0, 0, 1));
    layer->flight_velocity = vector3d();
    layer->flight_speed = 0.0f;
    layer->desired_move = r.move;
    flight_mocomp_step(mocomp, 1.0f / 20.0f);
    EXPECT_EQ(position().z > 2.0f, r.through) << position().z;
  }

  set("force_col_checks", 1);
  place(vector3d(0, 1.5f, -5), vector3d(0, 0, 1));
  layer->flight_velocity = vector3d();
  layer->flight_speed = 0.0f;
  layer->desired_move = vector3d(0, -3, 0);
  set("allow_speed_alteration_during_turns", 0);
  layer->set_strafe(true);
  flight_mocomp_step(mocomp, 1.0f / 20.0f);
  EXPECT_NEAR(position().y, 1.0f, 1e-3f) << "the floor offset above the floor";
  a.set_colgeom(nullptr);
}

}  // namespace
