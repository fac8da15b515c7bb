#include "ai/locomotion/flight/flight_steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/flight/flight_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using flight_test::expect_near;

using static_world_test::box_leaf;

constexpr float dt = 1.0f / 30.0f;
// The flyer stands 10 up at the origin facing +z: its side axis S is +x.
const vector3d start(0.0f, 10.0f, 0.0f);
const vector3d far_ahead(0.0f, 10.0f, 50.0f);

struct Steering : flight_test::flyer {};

// A narrow wall 3 ahead (x -1 to 1): the forward probe meets it, the side
// probes and their diagonals pass it by.
std::vector<static_box_leaf_desc> narrow_wall() { return {box_leaf(vector3d(-1, 0, 3), vector3d(1, 20, 4))}; }

// No steering without line checks, without a probe length, or with the
// goal on top of the flyer: the goal comes back and the memory is cleared.
TEST_F(Steering, SwitchedOffOrAtTheGoalReturnsTheGoalAndForgetsTheAvoidance) {
  static_world_test::loaded_world world(narrow_wall());
  ASSERT_TRUE(world.ok());
  struct row {
    const char* what;
    int line_checks;
    float radius;
    vector3d goal;
  };
  const row rows[] = {
      {"\"do_line_checks\" 0", 0, 5.0f, far_ahead},
      {"no probe length", 1, 0.00001f, far_ahead},
      {"the goal on the flyer", 1, 5.0f, vector3d(0.0f, 10.0f, 0.00005f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set("do_line_checks", r.line_checks);
    set("avoidance_radius", r.radius);
    layer->avoid_side = 1.0f;
    layer->avoid_vertical = -1.0f;
    const vector3d& steered = layer->steer_around_obstacles(r.goal, dt);
    EXPECT_EQ(&steered, &layer->steer_point);
    expect_near(steered, r.goal, 0.0f);
    EXPECT_EQ(layer->avoid_side, 0.0f);
    EXPECT_EQ(layer->avoid_vertical, 0.0f);
  }
}

// A wall straight ahead with the sides clear: a normal leaning toward +S
// picks side -1 and the reference turns along the wall toward +S; a wall
// met head-on picks +1 and turns toward -S. An obstacle on a side picks
// that side first. The flyer heads for the goal's distance along the
// reference, and its own collisions are back on afterwards.
TEST_F(Steering, TheSideAndTheReferenceFollowWhatTheFanMeets) {
  struct row {
    const char* what;
    std::vector<static_box_leaf_desc> scene;
    vector3d facing;
    float side;
    vector3d reference;
  };
  const row rows[] = {
      {"head-on", narrow_wall(), vector3d(0, 0, 1), 1.0f, vector3d(-1, 0, 0)},
      {"leaning toward +S", narrow_wall(), vector3d(std::sin(0.3f), 0, std::cos(0.3f)), -1.0f, vector3d(1, 0, 0)},
      {"an obstacle on -S", {box_leaf(vector3d(-4, 0, -1), vector3d(-3, 20, 1))}, vector3d(0, 0, 1), -1.0f,
       vector3d(0, 0, 1)},
      {"an obstacle on +S", {box_leaf(vector3d(3, 0, -1), vector3d(4, 20, 1))}, vector3d(0, 0, 1), 1.0f,
       vector3d(0, 0, 1)},
  };
  a.enable_collisions(1, 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    static_world_test::loaded_world world(r.scene);
    ASSERT_TRUE(world.ok());
    place(start, r.facing);
    layer->avoid_side = 0.0f;
    const vector3d goal = vector3d_add_scaled(start, r.facing, 50.0f);
    const vector3d steered = layer->steer_around_obstacles(goal, dt);
    EXPECT_EQ(layer->avoid_side, r.side);
    expect_near(layer->avoid_reference, r.reference);
    expect_near(steered, vector3d_add_scaled(start, r.reference, 50.0f), 2e-3f);
    EXPECT_NE(a.flags & entity_base::flag_collisions, 0u) << "the actor's collisions are restored";
  }
}

// Tangents turn the reference only away from the obstacle's side: going
// around with the obstacle on +S, the head-on wall's tangent (-x) is taken
// from a reference ahead but not from one already turned past it; the same
// with the obstacle on -S and the tangent +x.
TEST_F(Steering, ATangentTurnsTheReferenceOnlyAwayFromTheObstacle) {
  static_world_test::loaded_world world(narrow_wall());
  ASSERT_TRUE(world.ok());
  const float r = std::sqrt(0.5f);
  struct row {
    const char* what;
    float side;
    vector3d reference;
    vector3d after;
  };
  const row rows[] = {
      {"+S, reference ahead: taken", 1.0f, vector3d(0, 0, 1), vector3d(-1, 0, 0)},
      {"+S, reference past the tangent: kept", 1.0f, vector3d(-r, 0, -r), vector3d(-r, 0, -r)},
      {"-S, reference ahead: taken", -1.0f, vector3d(0, 0, 1), vector3d(1, 0, 0)},
      {"-S, reference past the tangent: kept", -1.0f, vector3d(r, 0, -r), vector3d(r, 0, -r)},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    layer->avoid_side = w.side;
    layer->avoid_reference = w.reference;
    layer->steer_around_obstacles(far_ahead, dt);
    EXPECT_EQ(layer->avoid_side, w.side) << "a side is kept while something is near";
    expect_near(layer->avoid_reference, w.after);
  }
}

// Nothing near on either side, the goal off to -x behind a long wall: the
// standard style turns the reference around the corner to the obstacle's
// side while the facing is within about 66 degrees of it, else keeps it;
// with the line to the goal clear the reference heads for the goal.
TEST_F(Steering, TheCornerRuleTurnsTowardTheObstacleOnlyWhileStillFacingTheReference) {
  const vector3d goal(-50.0f, 10.0f, 10.0f);
  const vector3d to_goal = vector3d_unit(vector3d(-50.0f, 0.0f, 10.0f));
  struct row {
    const char* what;
    bool wall;
    vector3d reference;
    vector3d after;
  };
  const row rows[] = {
      {"blocked, facing the reference: around the corner", true, vector3d(0, 0, 1), vector3d(-1, 0, 0)},
      {"blocked, the reference across the facing: kept", true, vector3d(1, 0, 0), vector3d(1, 0, 0)},
      {"clear: toward the goal", false, vector3d(0, 0, 1), to_goal},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<static_box_leaf_desc> scene = {box_leaf(vector3d(30, 0, 30), vector3d(31, 1, 31))};
    if (r.wall) scene.push_back(box_leaf(vector3d(-21, 0, -50), vector3d(-20, 20, 50)));
    static_world_test::loaded_world world(scene);
    ASSERT_TRUE(world.ok());
    layer->avoid_side = -1.0f;
    layer->avoid_reference = r.reference;
    layer->steer_around_obstacles(goal, dt);
    EXPECT_EQ(layer->avoid_side, -1.0f) << "the goal lies too far off the facing to end it";
    expect_near(layer->avoid_reference, r.after);
  }
}

// The simple-helicopter style tests no line: it keeps to the obstacle's
// tangent while the goal is not far on the other side (G . S > -0.25 for
// an obstacle on +S), else it turns the reference from the facing toward
// the obstacle's side by one frame's "turn_speed".
TEST_F(Steering, TheSimpleHelicopterKeepsToTheWallOrTurnsByItsRate) {
  set("brenk_simple_helicopter", 1);
  const float turn = 1.0471976f * dt;
  const vector3d turned(std::sin(turn), 0.0f, std::cos(turn));
  const vector3d aside(-50.0f, 10.0f, 10.0f);  // G . S about -0.98
  struct row {
    const char* what;
    bool obstacle;
    vector3d goal;
    vector3d after;
  };
  const row rows[] = {
      {"an obstacle on +S, the goal ahead: its tangent", true, far_ahead, vector3d(0, 0, 1)},
      {"an obstacle on +S, the goal far to -S: turned", true, aside, turned},
      {"nothing near, the goal far to -S: turned", false, aside, turned},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    static_world_test::loaded_world world({r.obstacle ? box_leaf(vector3d(3, 0, -1), vector3d(4, 20, 1))
                                                      : box_leaf(vector3d(30, 0, 30), vector3d(31, 1, 31))});
    ASSERT_TRUE(world.ok());
    layer->avoid_side = 1.0f;
    layer->avoid_reference = vector3d(0.6f, 0.0f, 0.8f);  // turned toward the obstacle
    layer->steer_around_obstacles(r.goal, dt);
    EXPECT_EQ(layer->avoid_side, 1.0f);
    expect_near(layer->avoid_reference, r.after, 1e-4f);
  }
}

// With nothing near and the goal ahead the avoidance ends: the side is
// cleared, the reference becomes the facing and the goal is flown at.
TEST_F(Steering, AnOpenWayEndsTheAvoidance) {
  static_world_test::loaded_world world({box_leaf(vector3d(30, 0, 30), vector3d(31, 1, 31))});
  ASSERT_TRUE(world.ok());
  for (int helicopter : {0, 1}) {
    SCOPED_TRACE(helicopter);
    set("brenk_simple_helicopter", helicopter);
    layer->avoid_side = 1.0f;
    layer->avoid_reference = vector3d(-1, 0, 0);
    const vector3d steered = layer->steer_around_obstacles(far_ahead, dt);
    EXPECT_EQ(layer->avoid_side, 0.0f);
    expect_near(layer->avoid_reference, vector3d(0, 0, 1));
    expect_near(steered, far_ahead, 0.0f);
  }
}

// A ceiling ahead makes the flyer descend along y -0.5 of the steered
// direction, a floor ahead climb along +0.5; both keep the goal's height.
TEST_F(Steering, ACeilingOrAFloorAheadTurnsTheFlyerDownOrUp) {
  const auto ceiling = box_leaf(vector3d(-20, 12, 0.5f), vector3d(20, 13, 20));
  const auto floor = box_leaf(vector3d(-20, 7, 0.5f), vector3d(20, 8, 20));
  const float y = 0.5f / std::sqrt(1.25f);
  struct row {
    const char* what;
    std::vector<static_box_leaf_desc> scene;
    float vertical;
    vector3d steered;
  };
  const row rows[] = {
      {"ceiling", {ceiling}, -1.0f, vector3d_add_scaled(start, vector3d(0, -y, 2 * y), 50.0f)},
      {"floor", {floor}, 1.0f, vector3d_add_scaled(start, vector3d(0, y, 2 * y), 50.0f)},
      {"both", {ceiling, floor}, 0.0f, far_ahead},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    static_world_test::loaded_world world(r.scene);
    ASSERT_TRUE(world.ok());
    const vector3d steered = layer->steer_around_obstacles(far_ahead, dt);
    EXPECT_EQ(layer->avoid_side, 0.0f);
    EXPECT_EQ(layer->avoid_vertical, r.vertical);
    expect_near(steered, r.steered, 2e-3f);
  }
}

// The simple-helicopter style ends its avoidance once the goal lies within
// one frame's turn of the facing; a dot a rounding step past 1 is still
// straight ahead, not an angle of NaN.
TEST(FlightHeading, ADotPastOneByRoundingIsStraightAhead) {
  const vector3d f(0.6f, 0.0f, 0.80000007f);
  ASSERT_GT(vector3d_dot(f, f), 1.0f);
  EXPECT_TRUE(flight_heading_within(f, f, 0.0f));
  EXPECT_FALSE(flight_heading_within(f, vector3d(-0.6f, 0.0f, -0.80000007f), 3.1f));
  EXPECT_TRUE(flight_heading_within(f, vector3d(-0.6f, 0.0f, -0.80000007f), 3.15f));
}

TEST(FlightSideOf, TellsWhichWayAHeadingIsTurned) {
  const vector3d ahead(0, 0, 1);
  EXPECT_EQ(flight_side_of(vector3d(1, 0, 1), ahead), -1.0f) << "toward (0, 1, 0) x b";
  EXPECT_EQ(flight_side_of(vector3d(-1, 0, 1), ahead), 1.0f);
  EXPECT_EQ(flight_side_of(ahead, ahead), 1.0f) << "not turned at all";
}

}  // namespace
