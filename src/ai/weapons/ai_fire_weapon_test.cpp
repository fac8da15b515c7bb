// Firing over stood-in weapons: which types fire, the estimated shot, the
// rocket's and grenade's directions, the clip refill and stop_firing.

#include "ai/weapons/ai_fire_weapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/actions/ai_anim_actions.h"
#include "ai/weapons/ai_weapon_test_support.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/launch_arcs.h"

namespace {

using namespace ai_weapon_test;

class FireWeapon : public entity_test::world_fixture {
 protected:
  // The scope is made before the shooter and the weapons, which are added to its arms.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    scope = std::make_unique<weapons_scope>();
    shooter = std::make_unique<armed_actor>();
    fake_weapon g;
    g.gun = true;
    gun = scope->arms.add(g);
    fake_weapon t;
    t.thrown = true;
    thrown = scope->arms.add(t);
  }
  // Takes things down in reverse order: the shooter goes while the weapons scope still exists, and
  // the scope before the world fixture beneath it.
  void TearDown() override {
    shooter.reset();
    scope.reset();
    entity_test::world_fixture::TearDown();
  }
  std::unique_ptr<weapons_scope> scope;
  std::unique_ptr<armed_actor> shooter;
  entity* gun = nullptr;
  entity* thrown = nullptr;
};

// Crosses weapon sides with fire types. Each weapon must refuse the types of the side it lacks,
// and types 1 and 4 fire nothing.
TEST_F(FireWeapon, TypesThatFire) {
  uint32_t dead = 0;
  {
    // The entity dies at the end of this block while its handle is kept, which gives a nonzero
    // handle that no longer resolves.
    entity gone;
    dead = gone.handle;
  }
  struct row {
    const char* what;
    uint32_t weapon;
    int32_t type;
    bool fired;
  };
  const vector3d at(5, 0, 5);
  const row rows[] = {
      {"gun as gun", gun->handle, 0, true},        {"gun as none", gun->handle, 1, false},
      {"gun as grenade", gun->handle, 2, false},   {"thrown as gun", thrown->handle, 0, false},
      {"thrown as grenade", thrown->handle, 2, true}, {"thrown as rocket", thrown->handle, 3, true},
      {"type 4", thrown->handle, 4, false},         {"weapon gone", dead, 0, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(fire_weapon(shooter.get(), r.weapon, r.type, true, 0, at), r.fired) << r.what;
}

TEST_F(FireWeapon, ARocketWithoutTargetAimsA1000UnitShotStraightAheadAndKeepsItsDirection) {
  // Points sideways, away from the shooter's z axis, so the test can tell the direction used for
  // the launch from the one restored afterwards.
  scope->arms.of(thrown).direction = vector3d(1, 0, 0);
  ASSERT_TRUE(fire_weapon(shooter.get(), thrown->handle, 3, true, 0, ai_unset_position));
  const fake_weapon& w = scope->arms.of(thrown);
  ASSERT_EQ(w.launches, 1u);
  EXPECT_EQ(w.last_target, 0u) << "nothing hit";
  // Straight ahead (the shooter's z axis) within the spread: (1 - 0.75) x 15
  // degrees about each of two axes.
  const vector3d p = w.last_position;
  EXPECT_NEAR(p.length(), missed_shot_distance, 0.01f) << "not the 30-unit range";
  // The bound adds the two turns of 3.75 degrees to 7.5, whose cosine is about 0.991. The small
  // margin absorbs float rounding.
  EXPECT_GT(p.z / p.length(), std::cos(2.0f * 0.25f * estimate_spread) - 1e-4f);
  // Launched towards the point, the weapon's own direction back afterwards.
  EXPECT_GT(w.last_direction.z, 0.99f);
  // x = 1 is the direction set at the start, so the launch changed it only for its own duration.
  EXPECT_FLOAT_EQ(w.direction.x, 1.0f);
  EXPECT_FLOAT_EQ(w.direction.z, 0.0f);
}

// Covers both ways through the branch for an unset position: first the stored direction is used
// untouched, then the flag replaces it for good.
TEST_F(FireWeapon, AGrenadeWithoutTargetIsThrownAsItIsAndBit23KeepsTheNewDirection) {
  fake_weapon& w = scope->arms.of(thrown);
  w.direction = vector3d(0, 0.6f, 0.8f);
  ASSERT_TRUE(fire_weapon(shooter.get(), thrown->handle, 2, true, 0, ai_unset_position));
  EXPECT_FLOAT_EQ(w.last_direction.y, 0.6f);
  EXPECT_EQ(w.last_position.x, ai_unset_position.x) << "no estimate";
  w.flags2 = weapon_flag2::thrown_world_direction;
  ASSERT_TRUE(fire_weapon(shooter.get(), thrown->handle, 2, true, 0, ai_unset_position));
  // The holder's z axis (here the weapon's own frame) stays set.
  EXPECT_FLOAT_EQ(w.direction.z, 1.0f);
  EXPECT_FLOAT_EQ(w.direction.y, 0.0f);
}

// Each row picks one branch of the apex choice, and the launch velocity is checked by how high its
// arc rises. The weapon's own speed and direction must be back after every row, since the next row
// derives its reference throws from them.
TEST_F(FireWeapon, GrenadeArcsBetweenTheReferenceThrows) {
  fake_weapon& w = scope->arms.of(thrown);
  // 45 degrees up at speed 10: the low throw (speed 5) and the high (20).
  const float c = std::sqrt(0.5f);
  // A unit vector, since c * c + c * c = 1, so w.speed alone sets the speed of the throw.
  w.direction = vector3d(0, c, c);
  w.speed = 10.0f;
  const vector3d v_low(0, 5 * c, 5 * c), v_high(0, 20 * c, 20 * c);
  const float h_low = ballistic_apex_height(v_low, 9.8f), h_high = ballistic_apex_height(v_high, 9.8f);
  const float r_low = ballistic_range(v_low, 9.8f), r_high = ballistic_range(v_high, 9.8f);
  // Halfway between the ranges 2.55 and 40.8, about 21.7, so the interpolation factor is 0.5 and
  // the expected apex is the mean of both heights, 5.42.
  const float mid = 0.5f * (r_low + r_high);
  struct row {
    const char* what;
    vector3d target;
    float apex;  // above the weapon; negative: thrown unchanged
  };
  const row rows[] = {
      {"half-way", vector3d(0, 0, mid), 0.5f * (h_low + h_high)},
      {"half-way, high target", vector3d(0, 0.5f * (h_low + h_high), mid), 0.5f * (h_low + h_high) + 1.0f},
      {"near: the low apex, raised to the target + 1", vector3d(0, 0, 0.5f * r_low), std::max(h_low, 1.0f)},
      {"far: the high apex", vector3d(0, 0, r_high + 5.0f), h_high},
      {"above the high apex", vector3d(0, h_high + 1.0f, mid), -1.0f},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(fire_weapon(shooter.get(), thrown->handle, 2, true, 0, r.target)) << r.what;
    // The weapon keeps unit direction and speed apart; their product is the launch velocity that
    // the rise is measured from.
    const vector3d v = vector3d_scale(w.last_direction, w.last_speed);
    // The target at h_high + 1, about 11.2, lies above the high apex of 10.2, so no arc is solved
    // and the throw keeps speed 10 and its 45 degrees.
    if (r.apex < 0.0f) {
      EXPECT_FLOAT_EQ(w.last_speed, 10.0f) << r.what;
      EXPECT_FLOAT_EQ(w.last_direction.y, c) << r.what;
    } else {
      EXPECT_NEAR(calc_arc_rise(v, 1.0f), r.apex, 0.01f * r.apex) << r.what;
    }
    EXPECT_FLOAT_EQ(w.speed, 10.0f) << "speed restored: " << r.what;
    EXPECT_FLOAT_EQ(w.direction.y, c) << "direction restored: " << r.what;
  }
}

TEST_F(FireWeapon, AScriptedShotRefillsAnEmptyClipWithOneRound) {
  fake_weapon& w = scope->arms.of(gun);
  const vector3d at(0, 0, 10);
  w.clip = 6;
  ASSERT_TRUE(fire_weapon(shooter.get(), gun->handle, 0, true, 0, at));
  // The second shot has a clip size of 0. The refill then sets 0 rounds instead of 1, yet the call
  // still answers true.
  w.clip = 0;
  w.rounds = 0;
  ASSERT_TRUE(fire_weapon(shooter.get(), gun->handle, 0, true, 0, at));
  ASSERT_EQ(w.rounds_at_shot.size(), 2u);
  EXPECT_EQ(w.rounds_at_shot[0], 1);
  EXPECT_EQ(w.rounds_at_shot[1], 0);
  EXPECT_EQ(w.aim_set, 1);
  EXPECT_FLOAT_EQ(w.aim_point.z, 10.0f);
  // A gun that takes no aim point keeps the aim it has.
  w.flags2 = weapon_flag2::gun_no_aim_point;
  // Values no aiming code would produce here, so an unchanged y shows that set_aim was skipped.
  // The unset position also shows that such a gun fires without an estimate.
  w.aim_point = vector3d(1, 2, 3);
  ASSERT_TRUE(fire_weapon(shooter.get(), gun->handle, 0, true, 0, ai_unset_position));
  EXPECT_FLOAT_EQ(w.aim_point.y, 2.0f);
}

TEST_F(FireWeapon, AGunAimsWhereItsSegmentMeetsTheTargetActorARocketAtItsPosition) {
  armed_actor target;
  target.set_abs_position(vector3d(0, 0, 10));
  ASSERT_TRUE(fire_weapon(shooter.get(), gun->handle, 0, true, target.handle, ai_unset_position));
  const fake_weapon& g = scope->arms.of(gun);
  EXPECT_EQ(g.aim_target, target.handle);
  // The muzzle is at the origin; the actor, without geometry, is tested as
  // a sphere of 0.25 about its position.
  EXPECT_NEAR(g.aim_point.z, 9.75f, 1e-4f);
  // The thrown side takes the target's position without a segment test, so z is the full 10 and
  // not the gun's 9.75.
  ASSERT_TRUE(fire_weapon(shooter.get(), thrown->handle, 3, true, target.handle, ai_unset_position));
  EXPECT_FLOAT_EQ(scope->arms.of(thrown).last_position.z, 10.0f);
  EXPECT_EQ(scope->arms.of(thrown).last_target, target.handle);
}

// Fire types from a script are floats. The launcher could fire type 3, so each refusal comes from
// the number given and not from the weapon.
TEST_F(FireWeapon, TheScriptsFireTypeSaturatesInsteadOfWrapping) {
  auto* module = new ai_weapon_inode();
  ai_weapon_entry* e = make_entry(compute_string_hash("launcher"), 0, 3, 0);
  e->entity = thrown->handle;
  e->enabled = 1;
  module->add_entry(e, true);
  shooter->core->add_inode(module);
  const uint32_t name = compute_string_hash("launcher");
  // 2 to the power 32 would become 0 if it wrapped to 32 bits; saturated, it stays far above 3 and
  // is refused by the range check.
  EXPECT_FALSE(fire_ai_weapon_by_name(shooter.get(), name, 4294967296.0f, 0, vector3d(0, 0, 5)));
  EXPECT_FALSE(fire_ai_weapon_by_name(shooter.get(), name, -1.0f, 0, vector3d(0, 0, 5)));
  EXPECT_FALSE(fire_ai_weapon_by_name(shooter.get(), name, 1.0f, 0, vector3d(0, 0, 5)));
  EXPECT_EQ(scope->arms.of(thrown).launches, 0u);
  // Truncated to 3, not rounded up to 4, which would be refused.
  EXPECT_TRUE(fire_ai_weapon_by_name(shooter.get(), name, 3.7f, 0, vector3d(0, 0, 5)));
  EXPECT_EQ(scope->arms.of(thrown).launches, 1u);
  EXPECT_TRUE(fire_weapon_entry(shooter.get(), e, true, 0, vector3d(0, 0, 5))) << "its category 3: a rocket";
}

TEST_F(FireWeapon, StopFiringTakesTheFireActionsOffBothHands) {
  auto* module = new ai_weapon_inode();
  shooter->core->add_inode(module);
  // Nothing is queued and both slots are empty, so there is nothing to stop.
  EXPECT_FALSE(stop_firing(module, 2));
  string_hash id = ai_weapon_inode::get_fire_action_name(1);
  auto* fire = new play_anim_ai_action(shooter->core.get(), id);
  module->add_action(&id, fire);
  // The slot is filled as well as the queue, because stop_firing answers from the slot. Only the
  // left hand has an action, so true for hand 2 must come from the left.
  module->set_weapon_action(1, id.value);
  EXPECT_TRUE(stop_firing(module, 2));
  EXPECT_TRUE(module->queued().empty());
  EXPECT_EQ(module->get_weapon_action(1), 0u);
  // The first stop cleared the slot, so a repeated call finds nothing and answers false.
  EXPECT_FALSE(stop_firing(module, 1));
}

}  // namespace
