/*
 * Runs the command in a small world with a floor at height 0 and checks the destination slot, the
 * entity its mirror names and the offset flag. Most tests walk a table of cases over one fixture,
 * so each row sets again whatever an earlier row may have changed. The last two tests cover a
 * controller that has no actor and a command built from script text.
 */
#include "ai/slim/classes/target_slots/slim_maneuver_target.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/slim/classes/target_slots/slim_probe_world_test_support.h"
#include "core/math/matrix4x4.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace slim;
using slim_test::expect_vector_near;
using slim_test::slim_actor;

constexpr int32_t nav = 1;
constexpr int32_t proxy = 7;
constexpr int32_t nav_mirror = 20;
constexpr int32_t proxy_mirror = 21;
// Any value but 2 and 3 leaves the direction unturned; 6 is also what a command built from text
// gets when the turn is left out, as the last test checks.
constexpr uint32_t no_turn = 6;

// The defaults switch off tether, surface probe and lift cap by being negative. With distance 3
// they place the point at x = 7, three units from the enemy toward the owner, and the short probe
// settles it at y = 0.25.
struct maneuver_args {
  const char* expression = "3";
  float tether = -1.0f;
  float probe = -1.0f;
  float lift = -1.0f;
  bool sideways = false;
  bool target_up = false;
  uint32_t turn = no_turn;
  uint32_t destination = nav;
};

set_maneuver_target maneuver(const maneuver_args& a) {
  return set_maneuver_target("maneuver", 2, a.destination, mString(a.expression), float_option_var(a.tether),
                             float_option_var(a.probe), float_option_var(a.lift), flag_option_var(a.sideways),
                             flag_option_var(a.target_up), a.turn);
}

// The owner at (0, 1, 0) and its attack target, an actor, at (10, 1, 0),
// both a unit above the floor.
class ManeuverTarget : public slim_test::slim_probe_world {
 protected:
  // The base SetUp has to come first, since the owner and the node are used right after it. Slot 2
  // is the attack slot that execute reads.
  void SetUp() override {
    slim_test::slim_probe_world::SetUp();
    owner->a.set_abs_position(vector3d(0, 1, 0));
    enemy = place("enemy", vector3d(10, 1, 0));
    node()->set_target_entity(2, &enemy->a);
  }
  // Builds a new command for each run, so only the node's slots and flags carry over from one run
  // to the next.
  void run(const maneuver_args& a) { maneuver(a).execute(controller(), 0.0f, 2); }
  slim_actor* enemy = nullptr;
};

TEST_F(ManeuverTarget, WithoutAnAttackTargetOrOwnerTheDestinationAndItsMirrorsAreCleared) {
  const struct {
    int32_t destination;
    bool owner_dead;
    // Flag 8 goes with the navigation destination and flag 9 with the proxy one.
    int32_t offset_flag;
  } cases[] = {{nav, false, 8}, {proxy, false, 9}, {nav, true, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.destination);
    // Filling the slots and raising the flag first makes the clearing visible; empty slots would
    // pass even if execute did nothing.
    for (int32_t slot : {k.destination, nav_mirror, proxy_mirror}) node()->set_target_entity(slot, &enemy->a);
    node()->set_flag(k.offset_flag, true);
    // The dead owner's row leaves the attack target in place, so it exercises the self slot half
    // of the check.
    if (k.owner_dead)
      owner->a.core->alive = 0;
    else
      node()->clear_target(2);
    maneuver_args a;
    a.destination = static_cast<uint32_t>(k.destination);
    run(a);
    EXPECT_EQ(kind_in(k.destination), ai_target_invalid);
    EXPECT_EQ(kind_in(nav_mirror), ai_target_invalid);
    EXPECT_EQ(kind_in(proxy_mirror), ai_target_invalid);
    EXPECT_FALSE(node()->get_flag(k.offset_flag));
    // Undoes both ways of losing a target, so the next row starts with a live owner and a valid
    // attack target.
    owner->a.core->alive = 1;
    node()->set_target_entity(2, &enemy->a);
  }
}

TEST_F(ManeuverTarget, TheOverrideSlotIsCopiedWhateverElseIsSet) {
  slim_actor* leader = place("leader", vector3d(-4, 1, -4));
  node()->set_target_entity(6, &leader->a);
  node()->set_target_location(5, vector3d(50, 1, 0));
  // Raised beforehand to show that a plain copy lowers the offset flag, rather than merely leaving
  // it down.
  node()->set_flag(8, true);
  maneuver_args a;
  a.tether = 0.0f;  // would copy the anchor
  run(a);
  EXPECT_EQ(entity_in(nav), &leader->a);
  EXPECT_EQ(entity_in(nav_mirror), &leader->a);
  EXPECT_FALSE(node()->get_flag(8));
}

TEST_F(ManeuverTarget, ATetheredOwnerKeepsWithinTheRadiusOfTheAnchor) {
  node()->set_target_location(5, vector3d(0, 1, 0));
  // The enemy at (3, 1, 4) is exactly 5 from the anchor, as 3 x 3 + 4 x 4 = 25, so that row also
  // pins the edge of the radius as inside. In the two rows with the enemy at (10, 6, 0) only the
  // probe differs, which decides whether the climb of 5 is flattened out.
  const struct {
    const char* what;
    float radius, probe;
    vector3d owner_at, enemy_at;
    bool copies_anchor;
    vector3d expected;
    bool offset;
  } cases[] = {
      {"strayed past radius + 1: the anchor", 5, -1, {6.5f, 1, 0}, {10, 1, 0}, true, {0, 1, 0}, false},
      {"radius 0: the anchor", 0, -1, {3, 1, 0}, {10, 1, 0}, true, {0, 1, 0}, false},
      {"enemy inside the radius: the enemy", 5, -1, {5.5f, 1, 0}, {3, 1, 4}, false, {3, 1, 4}, false},
      {"enemy outside: the circle toward it", 5, -1, {5.5f, 1, 0}, {10, 1, 0}, false, {5, 1, 0}, true},
      {"short probe: across the owner's up", 5, -1, {2, 1, 0}, {10, 6, 0}, false, {5, 1, 0}, true},
      {"surface probe: the whole line", 5, 0, {2, 1, 0}, {10, 6, 0}, false, {4.4721f, 3.2361f, 0}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    owner->a.set_abs_position(k.owner_at);
    enemy->a.set_abs_position(k.enemy_at);
    // Keeps a row from passing on the point left by the row before it.
    node()->clear_target(nav);
    maneuver_args a;
    a.tether = k.radius;
    a.probe = k.probe;
    run(a);
    ASSERT_EQ(kind_in(nav), ai_target_location);
    expect_vector_near(position_in(nav), k.expected);
    // The mirror names the enemy only when the point was taken from it.
    const bool from_enemy = !k.copies_anchor && !k.offset;
    // The anchor here is a bare location, so a mirror taken from it names no entity, both for the
    // copy and for the point on the circle.
    EXPECT_EQ(entity_in(nav_mirror), from_enemy ? &enemy->a : nullptr);
    EXPECT_EQ(node()->get_flag(8), k.offset);
  }
}

TEST_F(ManeuverTarget, TheDistanceTowardTheOwnerSettledByTheShortProbe) {
  const struct {
    const char* expression;
    vector3d owner_at;
    vector3d expected;
  } cases[] = {
      {"3", {0, 1, 0}, {7, 0.25f, 0}},
      {"3", {0, 9, 0}, {7, 0.25f, 0}},    // the owner's height does not tilt the line
      {"3", {10, 20, 0}, {10, 0.25f, 0}}, // straight above the enemy: no direction, the enemy's spot
      {"", {0, 1, 0}, {10, 0.25f, 0}},    // no expression: distance 0
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.expression);
    owner->a.set_abs_position(k.owner_at);
    maneuver_args a;
    a.expression = k.expression;
    run(a);
    ASSERT_EQ(kind_in(nav), ai_target_location);
    expect_vector_near(position_in(nav), k.expected);
    // The destination holds only a location, yet the mirror still names the enemy it was measured
    // from, with the offset flag up.
    EXPECT_EQ(entity_in(nav_mirror), &enemy->a);
    EXPECT_TRUE(node()->get_flag(8));
  }
  // A negative distance copies the attack target itself.
  maneuver_args a;
  // The rows above leave flag 8 raised, so finding it down afterwards shows that the copy reset
  // it.
  a.expression = "0 - 1";
  run(a);
  EXPECT_EQ(entity_in(nav), &enemy->a);
  EXPECT_FALSE(node()->get_flag(8));
}

TEST_F(ManeuverTarget, TurnsOfAnEighthOfPiOnlyForRightAndLeft) {
  // The turned point stays 3 from the enemy: about 1.15 to the side and 2.77 along the line, which
  // puts x near 7.23. Right goes to -z and left to +z because the unturned direction is -x.
  const float across = 3.0f * std::sin(0.39269909f);
  const float along = 10.0f - 3.0f * std::cos(0.39269909f);
  const struct {
    uint32_t turn;
    float x, z;
  } cases[] = {{0, 7, 0}, {1, 7, 0}, {2, along, -across}, {3, along, across}, {4, 7, 0}, {no_turn, 7, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.turn);
    maneuver_args a;
    a.turn = k.turn;
    run(a);
    expect_vector_near(position_in(nav), vector3d(k.x, 0.25f, k.z));
  }
}

TEST_F(ManeuverTarget, SidewaysTurnsWorldUpAboutTheUpInUse) {
  // The enemy lies on its side: its up row is +x.
  matrix4x4& m = *enemy->a.world_po;
  // Only the rotation rows are replaced, so the enemy stays at (10, 1, 0). Row 1 is the up
  // direction that the target_up case reads.
  const float rows[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
  // Five units along +z from the enemy, so the sideways direction is chosen toward +z.
  owner->a.set_abs_position(vector3d(10, 1, 5));
  const struct {
    bool target_up;
    vector3d expected;
  } cases[] = {
      {true, {10, 1, 3}},       // world up turned about +x, on the owner's side; nothing along -x to settle on
      {false, {10, 0.25f, 0}},  // about world up it stays up: straight up, then dropped
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target_up);
    maneuver_args a;
    a.sideways = true;
    a.target_up = k.target_up;
    run(a);
    expect_vector_near(position_in(nav), k.expected);
  }
}

// The computed point is (7, 1, 0) in every row. A probe of 4 reaches down to y = -3 and meets the
// floor, while a probe of 0.5 stops at y = 0.5 and misses it.
TEST_F(ManeuverTarget, TheSurfaceProbeKeepsItsHeightWithinTheLiftCap) {
  const struct {
    float probe, lift;
    float y;
  } cases[] = {
      {4.0f, -1.0f, 4.0f},  // the floor at 0 hit: 4 above it
      {4.0f, 1.0f, 4.0f},   // moved 3, not more than 1 x 3
      {4.0f, 0.5f, 2.5f},   // moved 3 > 1.5: 1.5 above the computed point
      {0.5f, 0.5f, 1.0f},   // nothing within 0.5: the computed point
  };
  for (const auto& k : cases) {
    // Gives each row a different number in the trace: 39, 41, 40.5 and 5.5.
    SCOPED_TRACE(k.probe * 10 + k.lift);
    maneuver_args a;
    a.probe = k.probe;
    a.lift = k.lift;
    run(a);
    expect_vector_near(position_in(nav), vector3d(7, k.y, 0));
  }
}

TEST_F(ManeuverTarget, NothingUnderAControllerThatIsNotAnActors) {
  slim_test::fake_fight_group group;
  slim_fight_director_controller director("fd", &group, 0, nullptr);
  // The director gets a usable node, so the untouched slot comes from its having no actor as owner
  // and not from a missing node.
  director.set_owner_node(node(), false);
  node()->set_target_location(nav, vector3d(1, 2, 3));
  node()->clear_target(2);  // would clear the destination
  maneuver(maneuver_args{}).execute(&director, 0.0f, 2);
  expect_vector_near(position_in(nav), vector3d(1, 2, 3));
}

TEST_F(ManeuverTarget, BuiltFromTextWithItsDefaults) {
  // Stands before the build so that messages printed while the text is read are caught; the empty
  // text checked below means there were none.
  debug_capture capture;
  slim_test::built_slim_text built(
      "SLIM_MACHINE( m )\n"
      "set_maneuver_target plain( \"plain\", 2, AI_TARGET_NAVIGATION, \"1 + 2\" );\n"
      "set_maneuver_target turned( \"turned\", 2, AI_TARGET_SCRATCH, \"3\", float_option_var( 4.0f ), "
      "float_option_var( 2.0f ), float_option_var( 0.5f ), flag_option_var( true ), flag_option_var( true ), "
      "DIRECTION_LEFT );\n"
      "END_SLIM_MACHINE( m )\n",
      "maneuver");
  EXPECT_EQ(debug_capture::text(), "");
  auto* plain = built.command<set_maneuver_target>("plain");
  auto* turned = built.command<set_maneuver_target>("turned");
  // These stop the test before the pointers are used below.
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(plain->phases, 2u);
  EXPECT_EQ(plain->destination, 1u);
  EXPECT_FLOAT_EQ(plain->tether_radius.value, -1.0f);
  EXPECT_FLOAT_EQ(plain->probe_height.value, -1.0f);
  EXPECT_FLOAT_EQ(plain->lift_scale.value, -1.0f);
  EXPECT_EQ(plain->sideways.value, 0);
  EXPECT_EQ(plain->target_up.value, 0);
  EXPECT_EQ(plain->turn, no_turn);
  EXPECT_EQ(turned->destination, 4u);
  EXPECT_FLOAT_EQ(turned->tether_radius.value, 4.0f);
  EXPECT_FLOAT_EQ(turned->probe_height.value, 2.0f);
  EXPECT_FLOAT_EQ(turned->lift_scale.value, 0.5f);
  EXPECT_EQ(turned->sideways.value, 1);
  EXPECT_EQ(turned->target_up.value, 1);
  EXPECT_EQ(turned->turn, set_maneuver_target::turn_left);
  // Running the built command shows that the text "1 + 2" works as a distance of 3: the point is
  // the same as with the default arguments above.
  plain->execute(controller(), 0.0f, 2);
  expect_vector_near(position_in(nav), vector3d(7, 0.25f, 0));
}

}  // namespace
