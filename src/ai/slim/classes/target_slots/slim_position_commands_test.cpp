/*
 * Runs the position commands and their two probes against small worlds of floor boxes and placed
 * actors, then reads the written slots back. Most tests fill the source slots by hand, execute a
 * command built by a small helper on the owner's controller, and compare the kind, entity or
 * position found in the destination. Where a command should write nothing, the slot is emptied or
 * given a known location first, so that a stray write shows. The last test builds the commands
 * from script text and checks the values that omitted arguments receive.
 */
#include "ai/slim/classes/target_slots/slim_position_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/slim/classes/target_slots/slim_probe_world_test_support.h"
#include "ai/targets/ai_target_geometry.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace slim;
using slim_test::expect_vector_near;
using slim_test::slim_actor;

// Slot numbers used throughout. Writes to slot 1 are the ones whose mirror, slot 20, is checked;
// slot 4 serves where only the destination matters. Slots 2, 3 and 5 are filled by the tests as
// sources and limits, and slot 8 is left empty to stand for a target that names nothing.
constexpr int32_t nav = 1;
constexpr int32_t scratch = 4;
constexpr int32_t nav_mirror = 20;

// A location of the target with an offset of `distance` along its forward
// axis: a location that has a direction.
location_option_var ahead_of(uint32_t target, float distance) {
  location_option_var l(target);
  // Setting the direction matters even at 0: it is what sends a command through resolve instead of
  // the plain copy.
  l.direction_a = float_option_var(0.0f);
  l.distance = float_option_var(distance);
  return l;
}

// Adds nothing to the probe world and only gives these tests their suite name.
class PositionCommands : public slim_test::slim_probe_world {};

// ---- probes -----------------------------------------------------------------

TEST_F(PositionCommands, GroundProbeFindsGroundInFourSegmentsOrMovesNothing) {
  // The point starts at y = 5, so the four segments end at -95, -195, -295 and -395. A floor at
  // -390 is met by the last one at a height of 395, which a hover of 400 covers, leaving the point
  // at y = 10.
  const struct {
    float floor_top;
    float hover;
    bool moved;
    float y;  // of the point afterwards (from y = 5)
  } cases[] = {
      {0.0f, 2.0f, false, 5.0f},       // 5 above the ground: higher than the hover
      {0.0f, 5.0f, true, 5.0f},        // the hover test includes equality
      {0.0f, 6.0f, true, 6.0f},
      {-250.0f, 300.0f, true, 50.0f},  // found by the third segment
      {-390.0f, 400.0f, true, 10.0f},  // the fourth
      {-450.0f, 1000.0f, false, 5.0f}, // beyond 400: no ground, never y = hover - 1
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.floor_top);
    // Each case needs its own floor alone: a floor at 0 still in place would stop the probe before
    // it came to the one at -250.
    load_boxes({floor_box(k.floor_top)});
    vector3d p(3.0f, 5.0f, 3.0f);
    float height = -99.0f;
    EXPECT_EQ(slim_ground_probe(p, k.hover, &height), k.moved);
    EXPECT_NEAR(p.y, k.y, 1e-3f);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    // The height is expected for the unmoved first case as well, since the probe reports it before
    // it compares the hover. The floor at -450 is skipped because the probe does not write a
    // height without a hit.
    if (k.floor_top > -400.0f) {
      EXPECT_NEAR(height, 5.0f - k.floor_top, 1e-3f);
    }
  }
}

// No boxes are loaded here, so the floor at y = 0 is the fixture's own. From 5 the line crosses it
// and the point lands 0.25 above; from 10.5 the line ends at 0.5 and misses.
TEST_F(PositionCommands, ShortProbeReachesTenAlongMinusUp) {
  const struct {
    vector3d from, up, expected;
  } cases[] = {
      {{0, 5, 0}, {0, 1, 0}, {0, 0.25f, 0}},
      {{0, 10.5f, 0}, {0, 1, 0}, {0, 10.5f, 0}},  // the floor is out of reach
      {{0, 5, 0}, {0, -1, 0}, {0, 5, 0}},         // up pointing down probes upward, into nothing
  };
  for (const auto& k : cases) {
    vector3d p = k.from;
    slim_short_probe(p, k.up);
    expect_vector_near(p, k.expected, 1e-3f);
  }
}

// ---- from position ----------------------------------------------------------

TEST_F(PositionCommands, FromPositionWritesTheSelectedMembersOfTheGroup) {
  slim_actor* a = place("a", vector3d(1, 0, 0));
  slim_actor* b = place("b", vector3d(2, 0, 0));
  slim_actor* c = place("c", vector3d(3, 0, 0));
  slim_test::fake_fight_group group;
  // The members cover the first bit, the second, and both. The fourth entry has no controller and
  // has to be passed over without disturbing the others.
  group.members = {{0x1, a->main.get()}, {0x2, b->main.get()}, {0x3, c->main.get()}, {0x1, nullptr}};
  slim_fight_director_controller director("fd", &group, 0, nullptr);
  // An exclude of -1 and one of 0 both exclude nobody. With include 0x2 and exclude 0x1 the third
  // actor passes the first test through its second bit but is dropped by the other, leaving just
  // the second actor.
  const struct {
    uint32_t include;
    int32_t exclude;
    bool a, b, c;
  } cases[] = {
      {0, -1, true, true, true}, {0, 0, true, true, true}, {0x1, -1, true, false, true},
      {0, 0x2, true, false, false}, {0x2, 0x1, false, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.include << " " << k.exclude);
    // The same slot is used for all the cases, so a location from an earlier case would otherwise
    // pass for a fresh write.
    for (slim_actor* s : {a, b, c}) s->basic->clear_target(scratch);
    slim_set_target_from_position_command("pos", 1, scratch, vector3d_option_var(vector3d(7, 8, 9)), k.include,
                                          k.exclude)
        .execute(&director, 0.0f, 1);
    const bool written[] = {k.a, k.b, k.c};
    int i = 0;
    for (slim_actor* s : {a, b, c}) {
      ASSERT_EQ(s->basic->get_target_type(scratch), written[i++] ? ai_target_location : ai_target_invalid);
    }
  }
  vector3d p;
  // The last case selected this actor, so its slot still holds the location written then.
  expect_vector_near(b->basic->get_target_position(p, scratch), vector3d(7, 8, 9));

  // An actor's own controller is not a director.
  a->basic->clear_target(scratch);
  // The actor belongs to the group, but the command is handed the actor's controller this time and
  // must stop at the kind test.
  slim_set_target_from_position_command("pos", 1, scratch, vector3d_option_var(vector3d(7, 8, 9)), 0, -1)
      .execute(a->main.get(), 0.0f, 1);
  EXPECT_EQ(a->basic->get_target_type(scratch), ai_target_invalid);
}

// ---- from target ------------------------------------------------------------

slim_set_target_from_target_command from_target(const location_option_var& source, uint32_t destination,
                                                uint32_t limit = ai_target_count, float distance = 0.0f,
                                                bool ground = false) {
  // The default limit, ai_target_count, means no leash, so a call with two arguments is a plain
  // copy.
  return slim_set_target_from_target_command("copy", 1, source, destination, location_option_var(limit),
                                             float_option_var(distance), flag_option_var(ground));
}

TEST_F(PositionCommands, FromTargetCopiesTheSourceByDefault) {
  slim_actor* gang = place("gang", vector3d(10, 0, 0));
  node()->set_target_entity(2, &gang->a);
  node()->set_target_location(3, vector3d(4, 5, 6));
  // Turned on beforehand, so that the cleared flag 8 below has to be the command's doing.
  node()->set_nav_entity_target_offset(true);
  from_target(location_option_var(2), nav).execute(controller(), 0.0f, 1);
  EXPECT_EQ(entity_in(nav), &gang->a);  // an entity stays an entity
  EXPECT_EQ(entity_in(nav_mirror), &gang->a);
  EXPECT_FALSE(node()->get_flag(8));
  // A location source goes through the same copy and arrives with its position unchanged.
  from_target(location_option_var(3), scratch).execute(controller(), 0.0f, 1);
  ASSERT_EQ(kind_in(scratch), ai_target_location);
  expect_vector_near(position_in(scratch), vector3d(4, 5, 6));
}

TEST_F(PositionCommands, FromTargetLeashesToTheLimit) {
  slim_actor* gang = place("gang", vector3d(10, 0, 0));
  node()->set_target_entity(2, &gang->a);
  // The leash centre is the origin and the source is 10 away, so a radius of 4 pulls the point in
  // while a radius of 12 leaves it alone.
  node()->set_target_location(5, vector3d(0, 0, 0));
  // Beyond the leash: a location on its sphere, the mirror's offset set.
  from_target(location_option_var(2), nav, 5, 4.0f).execute(controller(), 0.0f, 1);
  ASSERT_EQ(kind_in(nav), ai_target_location);
  expect_vector_near(position_in(nav), vector3d(4, 0, 0));
  EXPECT_EQ(entity_in(nav_mirror), &gang->a);
  EXPECT_TRUE(node()->get_flag(8));
  // Within it: the copy.
  from_target(location_option_var(2), nav, 5, 12.0f).execute(controller(), 0.0f, 1);
  // The slot held a location from the step before, so this also shows that a copy replaces it with
  // the entity.
  EXPECT_EQ(entity_in(nav), &gang->a);
  EXPECT_FALSE(node()->get_flag(8));
  // A limit that names nothing copies as well.
  from_target(location_option_var(2), scratch, 8, 4.0f).execute(controller(), 0.0f, 1);
  // Slot 8 is empty, so the limit stays unresolved. For a source without a direction that means no
  // leash, not a refusal to write.
  EXPECT_EQ(entity_in(scratch), &gang->a);
}

TEST_F(PositionCommands, FromTargetInGroundModeHoversOverTheGroundOrCopies) {
  // The high floor lies under x = 10. Under x = 30 there is only the one at -1000, which is beyond
  // the 400 units the probe covers.
  load_boxes({floor_box(0.0f, -100.0f, 20.0f), floor_box(-1000.0f, 20.0f, 100.0f)});
  slim_actor* gang = place("gang", vector3d(10, 0, 0));
  node()->set_target_entity(2, &gang->a);
  const struct {
    vector3d at;
    bool location;
    float y;
  } cases[] = {
      {{10, 0.5f, 0}, true, 2.0f},  // just over the ground: 2 above it
      {{10, 2, 0}, true, 2.0f},     // exactly the hover height
      {{10, 3, 0}, false, 0.0f},  // higher than 2 above the ground: the copy
      {{30, 0, 0}, false, 0.0f},  // no ground within 400: the copy
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.at.x + k.at.y);
    node()->clear_target(scratch);
    // Slot 2 holds the entity, not a position, so moving the actor is enough to change what the
    // command reads.
    gang->a.set_abs_position(k.at);
    from_target(location_option_var(2), scratch, ai_target_count, 2.0f, true).execute(controller(), 0.0f, 1);
    if (k.location) {
      ASSERT_EQ(kind_in(scratch), ai_target_location);
      // The hover changes the height alone: x must still be that of the actor.
      expect_vector_near(position_in(scratch), vector3d(k.at.x, k.y, 0), 1e-3f);
    } else {
      // The copy is told apart from a hover point by its kind, since the slot then names the actor
      // itself.
      EXPECT_EQ(entity_in(scratch), &gang->a);
    }
  }
  // With a limit as well, the hover point is leashed to the limit's
  // position, not to the origin.
  gang->a.set_abs_position(vector3d(10, 0.5f, 0));
  // The hover point is (10, 2, 0), about 2.24 from this limit, so the radius of 2 pulls it to
  // about (9.89, 1.79, 0).
  node()->set_target_location(5, vector3d(9, 0, 0));
  from_target(location_option_var(2), scratch, 5, 2.0f, true).execute(controller(), 0.0f, 1);
  ASSERT_EQ(kind_in(scratch), ai_target_location);
  const vector3d p = position_in(scratch);
  EXPECT_NEAR(vector3d_distance(p, vector3d(9, 0, 0)), 2.0f, 1e-3f);
  // A point leashed to the origin with radius 2 could not have an x above 2, so this rules that
  // centre out.
  EXPECT_GT(p.x, 9.0f);
}

TEST_F(PositionCommands, FromTargetWithDirectionsWritesALocationWithoutMirror) {
  slim_actor* gang = place("gang", vector3d(10, 0, 0));
  node()->set_target_entity(2, &gang->a);
  node()->set_target_entity(nav_mirror, &gang->a);
  // The offset makes the source a computed point, so the result is a location even though slot 2
  // holds an entity.
  from_target(ahead_of(2, 3.0f), nav).execute(controller(), 0.0f, 1);
  ASSERT_EQ(kind_in(nav), ai_target_location);
  expect_vector_near(position_in(nav), vector3d(10, 0, 3));  // forward is +z
  EXPECT_EQ(entity_in(nav_mirror), &gang->a);          // left as it was
  // A source that resolves to nothing writes nothing.
  node()->clear_target(scratch);
  // Slot 8 is empty, so the source cannot be resolved and there is no plain target to fall back
  // on.
  from_target(ahead_of(8, 3.0f), scratch).execute(controller(), 0.0f, 1);
  EXPECT_EQ(kind_in(scratch), ai_target_invalid);
  // Nor does a limit that cannot be resolved.
  slim_set_target_from_target_command("copy", 1, ahead_of(2, 3.0f), scratch, ahead_of(8, 1.0f),
                                      float_option_var(1.0f), flag_option_var(false))
      .execute(controller(), 0.0f, 1);
  // The source resolves in this call; the unresolved limit alone prevents the write. A source
  // without a direction would have been copied in the same situation.
  EXPECT_EQ(kind_in(scratch), ai_target_invalid);
}

// ---- near target ------------------------------------------------------------

slim_set_target_near_target_command near_target(const char* expression, uint32_t destination, bool random = false,
                                                bool drop = true, bool probe = false, float depth = 0.0f,
                                                float lift = 0.0f, float clearance = 1.5f) {
  // The anchor is slot 2 and the from target is the owner, so without the random flag the point
  // lies on the owner's side of the anchor. Dropping is on by default, and a test that wants the
  // raw point or the surface probe has to turn it off.
  return slim_set_target_near_target_command("near", 1, location_option_var(2), destination, mString(expression),
                                             flag_option_var(random), flag_option_var(drop), flag_option_var(probe),
                                             float_option_var(depth), float_option_var(lift), ai_target_self,
                                             float_option_var(clearance));
}

TEST_F(PositionCommands, NearTargetStandsTowardTheFromTargetDroppedToTheFloor) {
  // The owner stands 2 higher than the anchor on purpose. With that difference left in the
  // direction, the point would be less than 3 away horizontally and x would be above 7.
  owner->a.set_abs_position(vector3d(0, 4, 0));
  slim_actor* gang = place("gang", vector3d(10, 2, 0));
  node()->set_target_entity(2, &gang->a);
  // The expression gives 3, which from x = 10 toward the owner is x = 7. The drop then starts at y
  // = 2 and settles 0.25 above the floor.
  near_target("1 + 2", nav).execute(controller(), 0.0f, 1);
  // Across the anchor's up: the owner's height does not tilt the line.
  expect_vector_near(position_in(nav), vector3d(7, 0.25f, 0), 1e-3f);
  EXPECT_EQ(entity_in(nav_mirror), &gang->a);
  EXPECT_TRUE(node()->get_flag(8));
  // No expression: the anchor's own position, dropped.
  near_target("", scratch).execute(controller(), 0.0f, 1);
  expect_vector_near(position_in(scratch), vector3d(10, 0.25f, 0), 1e-3f);
  // No drop: the point where it was computed.
  near_target("3", scratch, false, false).execute(controller(), 0.0f, 1);
  // Without the drop the height is the anchor's, 2, and not the owner's 4.
  expect_vector_near(position_in(scratch), vector3d(7, 2, 0), 1e-3f);
}

TEST_F(PositionCommands, NearTargetRandomDirectionTurnsForwardByADrawnAngle) {
  slim_actor* gang = place("gang", vector3d(10, 0, 0));
  node()->set_target_entity(2, &gang->a);
  // The generator is seeded, read twice and seeded again, so the two executions draw the same two
  // numbers. This holds as long as an execution draws exactly once and nothing else draws in
  // between.
  std::srand(7);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(7);
  vector3d points[2];
  for (vector3d& p : points) {
    near_target("4", scratch, true, false).execute(controller(), 0.0f, 1);
    p = position_in(scratch);
  }
  int i = 0;
  for (int drawn : {first, second}) {
    // Repeats the command's own conversion from a draw to an angle. A different scale in either
    // place would break the match.
    const float angle = static_cast<float>(drawn) * (1.0f / 32767.0f) * 6.2831855f;
    const vector3d dir = vector_turned_about(vector3d(0, 0, 1), vector3d(0, 1, 0), angle);
    // The anchor is at (10, 0, 0) with its up along y, so the turned direction stays level and
    // only x and z vary.
    expect_vector_near(points[i++], vector3d(10 + 4 * dir.x, 0, 4 * dir.z), 1e-3f);
  }
  // Guards against both executions using one fixed direction.
  EXPECT_GT(vector3d_distance(points[0], points[1]), 0.01f);
}

TEST_F(PositionCommands, NearTargetSurfaceProbeKeepsClearanceWithinTheLift) {
  slim_actor* gang = place("gang", vector3d(10, 5, 0));
  node()->set_target_entity(2, &gang->a);
  // Level with the anchor, so the point before probing is (8, 5, 0) in each case and only the
  // height differs afterwards.
  owner->a.set_abs_position(vector3d(0, 5, 0));
  const struct {
    float depth, lift;
    float y;
  } cases[] = {
      {8.0f, 10.0f, 9.5f},  // hit at 0: 0 + (8 + 1.5), within 10 x 2 of the point at y = 5
      {8.0f, 1.0f, 5.5f},   // moved 4.5 > 1 x 2: held at 5 + (2 - 1.5)
      {4.0f, 10.0f, 5.0f},  // no hit within 4: the point itself
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.depth * 100 + k.lift);
    // The drop is switched off because it would take precedence and the surface probe would not
    // run.
    near_target("2", scratch, false, false, true, k.depth, k.lift).execute(controller(), 0.0f, 1);
    expect_vector_near(position_in(scratch), vector3d(8, k.y, 0), 1e-3f);
  }
}

TEST_F(PositionCommands, NearTargetWithoutItsTargetsWritesNothing) {
  node()->set_target_location(scratch, vector3d(1, 2, 3));
  // The owner, used as the from target, is there; the missing anchor alone stops the command, and
  // the earlier location survives.
  near_target("2", scratch).execute(controller(), 0.0f, 1);  // slot 2 empty
  expect_vector_near(position_in(scratch), vector3d(1, 2, 3));
}

// ---- away from target -------------------------------------------------------

slim_set_target_away_from_target_command away(uint32_t pivot, float distance, float height, float vertical,
                                              bool ground) {
  // The line starts at the owner, and the pivot is the slot the point lies beyond. Tests vary the
  // pivot to cover the empty and the absent one.
  return slim_set_target_away_from_target_command("away", 1, location_option_var(ai_target_self), scratch,
                                                  float_option_var(distance), float_option_var(height),
                                                  float_option_var(vertical), location_option_var(pivot),
                                                  flag_option_var(ground));
}

TEST_F(PositionCommands, AwayFromTargetGoesBeyondThePivot) {
  owner->a.set_abs_position(vector3d(0, 0, 0));
  // The pivot is 5 from the owner along (0.6, 0.8, 0), which keeps the numbers whole: 5 further
  // along the line is (6, 8, 0).
  slim_actor* gang = place("gang", vector3d(3, 4, 0));
  node()->set_target_entity(2, &gang->a);
  // The second case flattens the line to (1, 0, 0), goes 2 along it to (5, 4, 0) and adds 1. In
  // the ground cases the vertical scale of 0 has no effect: the point still reaches (6, 8, 0),
  // where the floor 8 below is within a hover of 20 but not of 1.
  const struct {
    float distance, height, vertical;
    bool ground;
    vector3d expected;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, false, {3, 4, 0}},  // the defaults: the pivot itself
      {2.0f, 1.0f, 0.0f, false, {5, 5, 0}},  // flattened, then lifted
      {5.0f, 0.0f, 1.0f, false, {6, 8, 0}},  // along the whole line
      {5.0f, 20.0f, 0.0f, true, {6, 20, 0}}, // along the line, then 20 above the floor
      {5.0f, 1.0f, 0.0f, true, {6, 8, 0}},   // 8 above the floor is more than the hover: left
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.distance * 10 + k.height);
    away(2, k.distance, k.height, k.vertical, k.ground).execute(controller(), 0.0f, 1);
    expect_vector_near(position_in(scratch), k.expected, 1e-3f);
  }
  // No pivot, or one that names nothing: nothing written.
  node()->clear_target(scratch);
  // Neither call writes, so one clear before them and one check after them cover both.
  away(ai_target_count, 1.0f, 0.0f, 0.0f, false).execute(controller(), 0.0f, 1);
  away(8, 1.0f, 0.0f, 0.0f, false).execute(controller(), 0.0f, 1);
  EXPECT_EQ(kind_in(scratch), ai_target_invalid);
}

// ---- far away from target ---------------------------------------------------

TEST_F(PositionCommands, FarAwayTakesTheFarthestCellOrWritesNothing) {
  owner->a.set_abs_position(vector3d(20, 0, 0));
  node()->set_target_location(scratch, vector3d(1, 2, 3));
  // A distance of -1 asks for the farthest point there is rather than for a minimum.
  const slim_set_target_far_away_from_target_command far_away("far", 1, location_option_var(ai_target_self),
                                                              scratch, float_option_var(-1.0f));
  {
    // The inner scope ends this empty kit before the world with a mesh is set up below.
    region_kit kit;  // no navigation mesh around the owner
    far_away.execute(controller(), 0.0f, 1);
    expect_vector_near(position_in(scratch), vector3d(1, 2, 3));
  }
  region_kit_world w({qp_grid_floor(2, 1, 10.0f)});
  far_away.execute(controller(), 0.0f, 1);
  // Measured from the owner at x = 20, this point is about 17.9 away, against 13.7 for the one
  // expected at the end of the test.
  expect_vector_near(position_in(scratch), vector3d(3.3333f, 0, 6.6666f), 1e-3f);
  // A source that resolves to nothing measures from the owner.
  slim_set_target_far_away_from_target_command("far", 1, location_option_var(8), scratch, float_option_var(10.0f))
      .execute(controller(), 0.0f, 1);
  // Slot 8 is empty, so the owner's position is used. The expected point is about 13.7 away,
  // enough for the 10 asked, so the farther one is not required.
  expect_vector_near(position_in(scratch), vector3d(6.6666f, 0, 3.3333f), 1e-3f);
}

// ---- every class -------------------------------------------------------------

TEST_F(PositionCommands, NothingUnderAControllerThatIsNotAnActors) {
  slim_actor* gang = place("gang", vector3d(10, 0, 0));
  node()->set_target_entity(2, &gang->a);
  slim_test::fake_fight_group group;
  slim_fight_director_controller director("fd", &group, 0, nullptr);
  // The director gets the actor's node, so the commands are turned away for the controller's kind
  // and not for lack of a node.
  director.set_owner_node(node(), false);
  from_target(location_option_var(2), scratch).execute(&director, 0.0f, 1);
  near_target("2", scratch).execute(&director, 0.0f, 1);
  away(2, 1.0f, 0.0f, 0.0f, false).execute(&director, 0.0f, 1);
  // The far-away command needs a mesh to find a point on. Without one it would write nothing in
  // any case and the check would prove little.
  region_kit_world w({qp_grid_floor(2, 1, 10.0f)});
  slim_set_target_far_away_from_target_command("far", 1, location_option_var(2), scratch, float_option_var(-1.0f))
      .execute(&director, 0.0f, 1);
  // One check serves all four commands, as any of them would have filled this slot.
  EXPECT_EQ(kind_in(scratch), ai_target_invalid);
}

// The script leaves out trailing arguments, so the expectations below fix both the order of the
// given ones and the defaults of the rest.
TEST_F(PositionCommands, BuiltFromTextWithTheirDefaults) {
  debug_capture capture;
  slim_test::built_slim_text built(
      "SLIM_MACHINE( m )\n"
      "slim_set_target_from_position_command pos( \"pos\", 1, AI_TARGET_SCRATCH, vector3d_option_var( \"spot\" ), 3 );\n"
      "slim_set_target_from_target_command copy( \"copy\", 1, location_option_var( AI_TARGET_ATTACK ), AI_TARGET_NAVIGATION );\n"
      "slim_set_target_near_target_command close( \"close\", 2, location_option_var( AI_TARGET_ATTACK ), AI_TARGET_SCRATCH, \"2 * 3\" );\n"
      "slim_set_target_away_from_target_command away( \"away\", 1, location_option_var( AI_TARGET_ATTACK ), AI_TARGET_SCRATCH );\n"
      "slim_set_target_far_away_from_target_command far( \"far\", 1, location_option_var( AI_TARGET_SELF ), AI_TARGET_VEHICLE );\n"
      "END_SLIM_MACHINE( m )\n",
      "positions");
  // Nothing may be reported while the text is built.
  EXPECT_EQ(debug_capture::text(), "");
  auto* pos = built.command<slim_set_target_from_position_command>("pos");
  auto* copy = built.command<slim_set_target_from_target_command>("copy");
  auto* close = built.command<slim_set_target_near_target_command>("close");
  auto* beyond = built.command<slim_set_target_away_from_target_command>("away");
  auto* far = built.command<slim_set_target_far_away_from_target_command>("far");
  // The fields are read through these pointers, so the test has to stop here if a command was not
  // found.
  ASSERT_NE(pos, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(beyond, nullptr);
  ASSERT_NE(far, nullptr);
  // The number ties the script's slot name to the scratch constant at the top.
  EXPECT_EQ(pos->destination, 4u);
  // The position was given by name, so it is looked up when the command runs instead of being a
  // fixed value.
  EXPECT_EQ(pos->position.is_variable, 1);
  EXPECT_EQ(pos->include_mask, 3u);
  // The default excludes nobody, because execute ignores a mask that is not positive.
  EXPECT_EQ(pos->exclude_mask, -1);
  EXPECT_EQ(copy->source.target, 2u);
  EXPECT_EQ(copy->destination, 1u);
  // The default limit means no leash, so this command is a plain copy.
  EXPECT_EQ(copy->limit.target, ai_target_count);
  EXPECT_FLOAT_EQ(copy->distance.value, 0.0f);
  EXPECT_EQ(copy->ground_mode.value, 0);
  EXPECT_EQ(close->phases, 2u);
  EXPECT_EQ(close->anchor.target, 2u);
  // The quoted text is kept as an expression and evaluated against a node, here to 2 * 3 = 6.
  EXPECT_FLOAT_EQ(close->distance_expression.evaluate(node()), 6.0f);
  EXPECT_EQ(close->random_direction.value, 0);
  // By default the point is dropped, which also keeps the surface probe and its depth, lift and
  // clearance out of play.
  EXPECT_EQ(close->drop_to_ground.value, 1);
  EXPECT_EQ(close->probe_surface.value, 0);
  EXPECT_FLOAT_EQ(close->probe_depth.value, 0.0f);
  EXPECT_FLOAT_EQ(close->lift_scale.value, 0.0f);
  EXPECT_EQ(close->from_type, ai_target_self);
  EXPECT_FLOAT_EQ(close->clearance.value, 1.5f);
  EXPECT_EQ(beyond->from.target, 2u);
  EXPECT_FLOAT_EQ(beyond->distance.value, 0.0f);
  EXPECT_FLOAT_EQ(beyond->height.value, 0.0f);
  EXPECT_FLOAT_EQ(beyond->vertical_scale.value, 0.0f);
  // The default pivot is the owner, so the command takes a point beyond the owner as seen from the
  // named target. With the distance and height defaults of 0 that is the owner's own position.
  EXPECT_EQ(beyond->pivot.target, ai_target_self);
  EXPECT_EQ(beyond->ground_mode.value, 0);
  EXPECT_EQ(far->from.target, ai_target_self);
  EXPECT_EQ(far->destination, 9u);
  // The default asks for the farthest point, as in the far-away test above.
  EXPECT_FLOAT_EQ(far->distance.value, -1.0f);
}

}  // namespace
