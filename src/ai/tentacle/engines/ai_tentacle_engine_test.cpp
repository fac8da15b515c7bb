/*
 * Steps the tentacle engines by hand, one frame at a time, against small tentacles whose geometry
 * can be worked out on paper. The usual path is to place the points and the end, create an engine
 * on the heap, configure it, pass it to add_engine and then call the engine's own update or a
 * single step such as adjust_length. Calling update directly exposes its finished result and
 * leaves the engine readable afterwards. Order matters for the follow and slack ropes: settings
 * given before add_engine are held until binding builds the rope, so rope checks come after it.
 */
#include "ai/tentacle/engines/ai_tentacle_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/tentacle/engines/tentacle_rope.h"
#include "ai/tentacle/tentacle_state.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// The tolerance applies to each axis on its own, not to the distance between the two vectors.
void expect_near(const vector3d& got, const vector3d& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

class TentacleEngines : public entity_test::world_fixture {
 protected:
  // n control points on the x axis, the anchor at the origin, the end at
  // n + 1.
  void lay(tentacle_state& t, uint32_t n) {
    t.setup_points(static_cast<int32_t>(n), nullptr, nullptr);
    t.set_anchor_point(vector3d(0, 0, 0));
    // With n = 4 the line from 0 to 5 has five links of one unit, so points[i] starts at x = i +
    // 1. The strike test counts moved points against exactly that.
    t.create_line(vector3d(static_cast<float>(n + 1), 0, 0));
  }
};

TEST_F(TentacleEngines, StrikesLandOnTheTargetAndPullTheirLimitedChain) {
  const struct {
    float speed, dt;
    int32_t limit;
    bool finished;
    float end_x;
    uint32_t moved;  // control points pulled, counted from the end
  } cases[] = {
      {100.0f, 0.1f, -1, true, 10.0f, 4},  // the step covers the distance
      {10.0f, 0.1f, -1, false, 6.0f, 4},   // one metre on: each link pulled to its length
      {100.0f, 0.1f, 2, true, 10.0f, 2},   // point limit 2: the last two follow
  };
  // The end starts at x = 5, five units from the target. Speed 100 over 0.1 s allows a step of 10,
  // which covers the distance, so the end lands on 10 without overshooting. Speed 10 allows a step
  // of 1, so the end stops at 6 and the strike goes on.
  for (const auto& c : cases) {
    tentacle_state t;
    lay(t, 4);
    auto* s = new ai_tentacle_strike();
    s->configure(vector3d(10, 0, 0), c.speed, c.limit);
    t.add_engine(s);
    t.code_blend = 1.0f;
    const bool done = s->update(c.dt, false);
    EXPECT_EQ(done, c.finished) << c.speed << " " << c.limit;
    EXPECT_FLOAT_EQ(t.end_position.x, c.end_x);
    uint32_t moved = 0;
    for (uint32_t i = 0; i < 4; ++i)
      if (std::fabs(t.points[i].x - static_cast<float>(i + 1)) > 1e-4f) ++moved;
    EXPECT_EQ(moved, c.moved) << c.speed << " " << c.limit;
    if (c.limit == 2) {
      EXPECT_FLOAT_EQ(t.points[1].x, 2.0f) << "the first points stay";
    }
  }
}

TEST_F(TentacleEngines, ASwirlStrikeAtItsAnchorFinishesAtOnceWithoutSpread) {
  polytube tube(string_hash("tube"), 0u);
  tentacle_state t;
  t.tube = &tube;
  t.flags |= tentacle_state::flag_external_tube;
  // A non-zero offset to begin with, so that the 0 expected after the update proves the strike
  // wrote it.
  tube.set_strand_width_offset(3.0f);
  t.set_anchor_point(vector3d(1, 1, 1));
  auto* s = new ai_tentacle_swirl_strike();
  // The target is only 0.005 from the anchor, so the strike has no real distance to fly and
  // finishes although its speed is not 0.
  s->configure(vector3d(1.005f, 1, 1), 5.0f, 0.0f, 0.5f);
  t.add_engine(s);
  EXPECT_TRUE(s->update(0.1f, false));
  EXPECT_FLOAT_EQ(tube.strand_width_offset, 0.0f);
  // The tube is a local of the test, so the tentacle lets go of it before either is destroyed.
  t.tube = nullptr;
}

TEST_F(TentacleEngines, ASwirlStrikeWidensTowardItsMiddleAndArrives) {
  tentacle_state t;
  lay(t, 3);
  auto* s = new ai_tentacle_swirl_strike();
  s->configure(vector3d(8, 0, 0), 4.0f, 0.0f, 1.0f);
  t.add_engine(s);
  // The target is 8 from the anchor and the travelled distance starts at 0, so speed 4 over one
  // second gives 4, half the way. With acceleration 0 the second update adds another 4 and
  // arrives.
  EXPECT_FALSE(s->update(1.0f, false));  // half way: the widest bulge
  expect_near(t.end_position, vector3d(4, 0, 0));
  // step 1, bulge 1, half 2: weights 0.5, 1, 0.5 about the line.
  EXPECT_FLOAT_EQ(t.points[1].x, 2.0f);
  const vector3d off1 = vector3d_sub(t.points[1], vector3d(2, 0, 0));
  EXPECT_NEAR(off1.length(), 1.0f, 1e-5f);
  const vector3d off0 = vector3d_sub(t.points[0], vector3d(1, 0, 0));
  EXPECT_NEAR(off0.length(), 0.5f, 1e-5f);
  // Both offsets were just shown to be non-zero, so a zero dot product really means a right angle
  // between them.
  EXPECT_NEAR(vector3d_dot(off0, off1), 0.0f, 1e-5f) << "a quarter turn per point";
  EXPECT_TRUE(s->update(1.0f, false));
  expect_near(t.end_position, vector3d(8, 0, 0));
}

TEST_F(TentacleEngines, SlackRopesAreTautWhenStretchedElseOneMinusDOverL) {
  const struct {
    float length, end_x;
    float slack, segment;
  } cases[] = {
      {10.0f, 5.0f, 0.5f, 10.0f / 3.0f}, {5.0f, 5.0f, 0.0f, 5.0f / 3.0f},
      {4.0f, 6.0f, 0.0f, 2.0f},          {0.0f, 3.0f, 0.0f, 1.0f},
  };
  // Two points plus the anchor and the end make 4 particles and 3 segments. The segments share the
  // larger of the length and the end distance: length 10 over distance 5 gives 10 / 3 and slack 1
  // - 5 / 10 = 0.5, while length 4 over distance 6 gives 6 / 3 = 2 and slack 0. The row with
  // length 0 covers the case where dividing by the length must not happen.
  for (const auto& c : cases) {
    tentacle_state t;
    t.setup_points(2, nullptr, nullptr);
    t.set_end_position(vector3d(c.end_x, 0, 0));
    auto* s = new ai_tentacle_slack();
    s->configure(c.length, 1.0f, vector3d(0, -9.8f, 0));
    t.add_engine(s);
    // The engine was configured unbound, so the rope first appears when add_engine binds it. The
    // assertion stops the test before the rope is dereferenced.
    ASSERT_NE(s->rope, nullptr);
    EXPECT_EQ(s->rope->count(), 4u);
    s->adjust_length();
    EXPECT_NEAR(s->slack_fraction, c.slack, 1e-5f) << c.length << " " << c.end_x;
    EXPECT_NEAR(s->rope->segment_length, c.segment, 1e-5f) << c.length << " " << c.end_x;
    // This stays 0 even for the first row, whose slack is 0.5; for this engine the value to read
    // is slack_fraction.
    EXPECT_FLOAT_EQ(s->get_slack(), 0.0f);
  }
}

TEST_F(TentacleEngines, ATautSlackLineIsLaidStraight) {
  tentacle_state t;
  t.setup_points(3, nullptr, nullptr);
  t.set_end_position(vector3d(8, 0, 0));
  // One point is moved off the line so the update has something to straighten. The end is 8 away
  // and the length only 4, so the four segments stretch to 2 each and the points land on 2, 4 and
  // 6 with no sag, despite the gravity.
  t.points[1] = vector3d(3, -2, 0);
  auto* s = new ai_tentacle_slack();
  s->configure(4.0f, 1.0f, vector3d(0, -9.8f, 0));
  t.add_engine(s);
  EXPECT_FALSE(s->update(0.1f, false));
  for (uint32_t i = 0; i < 3; ++i) expect_near(t.points[i], vector3d(2.0f * static_cast<float>(i + 1), 0, 0));
}

TEST_F(TentacleEngines, RopeLengthsSplitOverTheirSegments) {
  const struct {
    float total, segment, back;
  } cases[] = {{6.0f, 1.5f, 6.0f}, {0.00005f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    tentacle_state t;
    t.setup_points(3, nullptr, nullptr);
    auto* f = new ai_tentacle_follow();
    // The negative drag checks that its magnitude is what gets stored, in the engine and in the
    // rope alike.
    f->configure(0.5f, -2.0f, vector3d(0, -1, 0), 0, true, false);
    t.add_engine(f);
    EXPECT_FLOAT_EQ(f->drag, 2.0f);
    EXPECT_FLOAT_EQ(f->get_drag(), 2.0f);
    // Three points give 4 segments, so a total of 6 becomes 1.5 each and reads back as 6. A tiny
    // or negative total collapses to 0 instead of giving a tiny or negative segment.
    f->set_length(c.total);
    EXPECT_FLOAT_EQ(f->rope->segment_length, c.segment) << c.total;
    EXPECT_FLOAT_EQ(f->get_length(), c.back) << c.total;
  }
  tentacle_state t;
  t.setup_points(3, nullptr, nullptr);
  t.set_end_position(vector3d(0, 8, 0));
  auto* f = new ai_tentacle_follow();
  f->configure(0.5f, 1.0f, vector3d(0, -1, 0), 0, true, false);
  t.add_engine(f);
  EXPECT_NE(f->rope->particles[4].pinned, 0) << "the end particle";
  f->adjust_length();
  // The end is 8 from the anchor and slack 0.5 adds half of that, so 12 is split over 4 segments,
  // 3 each.
  EXPECT_FLOAT_EQ(f->rope->segment_length, 8.0f * 1.5f / 4.0f);
  f->set_slack(-3.0f);
  EXPECT_FLOAT_EQ(f->get_slack(), 0.0f);
  delete f->rope;
  // Cleared at once, so that nothing later reaches the deleted rope through the engine.
  f->rope = nullptr;
  EXPECT_TRUE(f->update(0.1f, false)) << "without a rope it finishes";
}

TEST_F(TentacleEngines, AWiggleWithoutControlPointsLeavesAnchorAndEnd) {
  tentacle_state t;
  t.set_anchor_point(vector3d(1, 2, 3));
  t.set_end_position(vector3d(4, 5, 6));
  auto* d = new ai_tentacle_dangle();
  // Both write flags are on, so the ends could be written; with no points there is no line to
  // wiggle about and they must stay as they were.
  d->write_anchor = 1;
  d->write_end = 1;
  t.add_engine(d);
  d->age = 5.0f;
  EXPECT_FALSE(d->update(0.1f, false));
  expect_near(t.anchor, vector3d(1, 2, 3));
  expect_near(t.end_position, vector3d(4, 5, 6));
}

TEST_F(TentacleEngines, AWiggleOfAVerticalTentacleTurnsAboutTheXAxis) {
  tentacle_state t;
  t.setup_points(2, nullptr, nullptr);
  t.points[0] = vector3d(0, 0, 0);
  t.points[1] = vector3d(0, 3, 0);
  auto* d = new ai_tentacle_dangle();
  t.add_engine(d);
  // Phase and age are set by hand, so the expected offset does not depend on what the constructor
  // chose.
  d->phase = 0.0f;
  d->age = 1.0f;
  d->update(0.1f, false);
  // Up is the x axis here, so the frame's rows are perpendicular to it;
  // point 0 moves by u x 0.02 (i = 1, sign 1).
  const vector3d moved = t.points[0];
  EXPECT_NEAR(moved.length(), 0.02f, 1e-5f);
  EXPECT_NEAR(moved.x, 0.0f, 1e-6f) << "perpendicular to the x axis reference";
  EXPECT_FLOAT_EQ(d->age, 1.1f);
}

// The wiggle swells a fading tube's strands by its colour's alpha, and an
// opaque tube's go back to their own width.
TEST_F(TentacleEngines, AWiggleSwellsAFadingTubeByItsAlpha) {
  polytube tube(string_hash("tube"), 0u);
  tentacle_state t;
  t.tube = &tube;
  t.flags |= tentacle_state::flag_external_tube;
  auto* d = new ai_tentacle_dangle();
  t.add_engine(d);
  struct row {
    uint32_t colour;
    float offset;
  } rows[] = {{0x00FFFFFFu, 15.0f}, {0x80102030u, 127.0f / 255.0f * 15.0f}, {0xFEFFFFFFu, 1.0f / 255.0f * 15.0f},
              {0xFF000000u, 0.0f}};
  for (const row& r : rows) {
    // Reset for each row, so that even the opaque row's 0 must come from the update and not from
    // the row before. The alpha is the colour's top byte: 0x80 is 128, which leaves (255 - 128) /
    // 255 of the full 15.
    tube.set_strand_width_offset(-1.0f);
    tube.set_render_color(r.colour);
    EXPECT_FALSE(d->update(0.1f, false));
    EXPECT_FLOAT_EQ(tube.strand_width_offset, r.offset) << std::hex << r.colour;
  }
  t.tube = nullptr;
}

TEST_F(TentacleEngines, RootFreeUnpinsTheFirstParticle) {
  tentacle_state t;
  t.setup_points(2, nullptr, nullptr);
  auto* d = new ai_tentacle_dangle();
  t.add_engine(d);
  d->set_root_free(true);  // no rope yet: only the flag
  EXPECT_EQ(d->root_free, 1);
  // The engine is already bound, so the rope is built here, and it must honour the free flag set
  // while there was no rope.
  d->configure(2.0f, vector3d(0, -1, 0), true, true);
  EXPECT_EQ(d->rope->particles[0].pinned, 0);
  d->set_root_free(false);
  EXPECT_EQ(d->rope->particles[0].pinned, 1);
}

TEST_F(TentacleEngines, TheWebCurlNeverReachesThePureRope) {
  polytube tube(string_hash("curl"), 0u);
  test_district r;
  entity_test::add_entity(&r, &tube);
  tube.set_visible(true, false);
  // The engine keeps a plain pointer to the owner. Declared before the tentacle, the owner is
  // destroyed after it.
  entity owner(string_hash("hero"), 0u);
  tentacle_state t;
  t.tube = &tube;
  t.setup_points(5, nullptr, nullptr);
  auto* c = new ai_tentacle_web_curly();
  c->bind(&owner);
  t.add_engine(c);
  ASSERT_NE(c->rope, nullptr);
  EXPECT_FLOAT_EQ(c->rope->elasticity, 8000.0f);
  // One shape entry for each of the five points and one more for the end.
  EXPECT_EQ(c->shape.size(), 6u);
  // No physical interface: the owner is at rest, the curl shape shows.
  EXPECT_FALSE(c->update(0.016f, false));
  EXPECT_FLOAT_EQ(c->blend, 0.0f);
  // The expected places are read from the engine's own shape, so the check holds whichever curl
  // was chosen.
  for (uint32_t i = 0; i < 5; ++i) expect_near(t.points[i], c->shape[i], 1e-6f);
  expect_near(t.end_position, c->shape[5], 1e-6f);
  tube.set_visible(false, false);
  c->update(0.016f, false);
  EXPECT_EQ(c->mode, -1) << "collapsed while hidden";
  expect_near(t.points[2], t.anchor, 1e-6f);
  t.tube = nullptr;
  entity_test::remove_entity(&r, &tube);
}

// The owner's speed is clamped to 20 before the blend divides it by 25, so
// at any speed the curl keeps a fifth of its shape.
TEST_F(TentacleEngines, AFastOwnerBlendsTheCurlAtMostEightTenthsTowardTheRope) {
  polytube tube(string_hash("curl"), 0u);
  test_district r;
  entity_test::add_entity(&r, &tube);
  tube.set_visible(true, false);
  entity owner(string_hash("hero"), 0u);
  owner.interfaces = new entity_interface_table();
  auto* pi = new physical_interface();
  interface_table_insert(owner.interfaces, pi);
  pi->velocity = vector3d(0, 0, 30.0f);
  tentacle_state t;
  t.tube = &tube;
  t.setup_points(4, nullptr, nullptr);
  auto* c = new ai_tentacle_web_curly();
  c->bind(&owner);
  t.add_engine(c);
  EXPECT_FALSE(c->update(0.016f, false));
  EXPECT_FLOAT_EQ(c->blend, 0.8f);
  // The speed of 30 along z is clamped to 20 and turns into a pull of 20 against the motion,
  // beside the downward 20.
  expect_near(c->rope->gravity, vector3d(0, -20.0f, -20.0f));
  for (uint32_t i = 0; i < 4; ++i) {
    // Particle 0 belongs to the anchor, so control point i matches particle i + 1.
    const vector3d rope_point = c->rope->particles[i + 1].position;
    expect_near(t.points[i], vector3d_add_scaled(c->shape[i], vector3d_sub(rope_point, c->shape[i]), 0.8f), 1e-4f);
  }
  t.tube = nullptr;
  entity_test::remove_entity(&r, &tube);
}

// A helix of radius 0.1 (mode 2) rises along the rope's unit gravity in
// steps of 0.05, each point r t^2 off its axis with t = k / (m + 1).
TEST_F(TentacleEngines, TheNarrowHelixWidensAlongItsAxis) {
  polytube tube(string_hash("curl"), 0u);
  test_district r;
  entity_test::add_entity(&r, &tube);
  tube.set_visible(true, false);
  entity owner(string_hash("hero"), 0u);
  tentacle_state t;
  t.tube = &tube;
  t.setup_points(3, nullptr, nullptr);
  auto* c = new ai_tentacle_web_curly();
  c->bind(&owner);
  t.add_engine(c);
  // Set right before the update that builds the shape, so this helix is used and not another curl.
  c->mode = 2;
  c->turns = 1.0f;
  c->update(0.016f, false);
  ASSERT_EQ(c->shape.size(), 4u);
  const vector3d down(0, -1, 0);  // the unit of the rope's gravity at rest
  for (uint32_t k = 0; k < 4; ++k) {
    const vector3d on_axis = vector3d_scale(down, 0.05f * static_cast<float>(k + 1));
    // Here k counts from 0 and m is 4, hence the division by 5. The first entry has t = 0.2 and
    // lies 0.1 x 0.04 = 0.004 off the axis; the last has t = 0.8 and lies 0.064 off.
    const float tk = static_cast<float>(k + 1) / 5.0f;
    const vector3d off = vector3d_sub(c->shape[k], on_axis);
    EXPECT_NEAR(off.length(), 0.1f * tk * tk, 1e-5f) << k;
    EXPECT_NEAR(vector3d_dot(off, down), 0.0f, 1e-5f) << k;
  }
  t.tube = nullptr;
  entity_test::remove_entity(&r, &tube);
}

TEST_F(TentacleEngines, OrientEndKeepsTheOldDirectionWhenTheEndSitsOnTheLastPoint) {
  tentacle_state t;
  t.setup_points(1, nullptr, nullptr);
  t.points[0] = vector3d(0, 0, 0);
  t.set_end_position(vector3d(0, 0, 2));
  t.orient_end(nullptr);
  const matrix4x4 before = t.get_end_local_matrix();
  expect_near(vector3d(before.m[2][0], before.m[2][1], before.m[2][2]), vector3d(0, 0, 1));
  // The end now coincides with the last point, so their difference has no direction to normalise
  // and the earlier z direction has to survive.
  t.set_end_position(vector3d(0, 0, 0));
  t.orient_end(nullptr);
  const matrix4x4 after = t.get_end_local_matrix();
  expect_near(vector3d(after.m[2][0], after.m[2][1], after.m[2][2]), vector3d(0, 0, 1));
  const vector3d x_dir(1, 0, 0);
  // An explicit direction is used even while the two places coincide.
  t.orient_end(&x_dir);
  const matrix4x4 turned = t.get_end_local_matrix();
  expect_near(vector3d(turned.m[2][0], turned.m[2][1], turned.m[2][2]), vector3d(1, 0, 0));
  expect_near(vector3d(turned.m[1][0], turned.m[1][1], turned.m[1][2]), vector3d(0, 1, 0));
}

TEST_F(TentacleEngines, SubEnginesRunNestedAndGoWhenFinished) {
  tentacle_state t;
  lay(t, 2);
  auto* outer = new ai_tentacle_strike();
  outer->configure(vector3d(3, 0, 0), 0.0f, -1);
  auto* inner = new ai_tentacle_strike();
  inner->configure(vector3d(3, 0, 0), 100.0f, -1);
  // Attached before the outer engine has a tentacle, so add_engine must pass the tentacle on to
  // the inner one too.
  outer->set_sub_engine(inner);
  t.add_engine(outer);
  EXPECT_EQ(inner->tentacle, &t);
  // The inner strike lands (the end is already at its target) and goes.
  EXPECT_TRUE(outer->update(0.1f, false));
  // The finished inner engine has been deleted by now, so only the outer's pointer may be looked
  // at, not inner itself.
  EXPECT_EQ(outer->sub_engine, nullptr);
}

}  // namespace
