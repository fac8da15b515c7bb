#include "entity/polytube/polytube.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/model/entity_test_support.h"

// A tentacle state of the tests (the entity model only holds the pointer):
// a counter that records its end.
struct tentacle_state {
  // Points to the counter instead of holding it, so the count can still be read after the state is
  // deleted. The type sits outside the unnamed namespace because it has to be the same
  // tentacle_state that the polytube header declares.
  int* destroyed;
};

namespace {

using entity_test::world_fixture;

// Compares each component with a tolerance of 1e-5, since the expected points come out of float
// arithmetic.
void expect_near(const vector3d& got, const vector3d& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Walks list_next from the head and compares addresses, so it tells which of the two lists holds
// the tube, not merely that it is linked.
bool in_list(polytube* head, const polytube* p) {
  for (polytube* q = head; q != nullptr; q = q->list_next)
    if (q == p) return true;
  return false;
}

int g_tentacles_destroyed = 0;
// Starts from the table now installed and replaces just the tentacle calls, so the other entries
// keep their behaviour. The lambdas capture nothing, as plain function pointers require, which is
// why the counter is a global.
actor_ai_services fake_tentacles() {
  actor_ai_services s = actor_ai();
  s.tentacle_create = [](polytube*) { return new tentacle_state{&g_tentacles_destroyed}; };
  s.tentacle_destroy = [](tentacle_state* t) {
    // Counts before the delete, because the pointer to the counter lives in the state being freed.
    ++*t->destroyed;
    delete t;
  };
  s.tentacle_tip = [](tentacle_state*, vector3d* out) {
    *out = vector3d(0.0f, 0.0f, 0.0f);
    return true;
  };
  return s;
}

class Polytube : public world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The counter is shared by all tests here, so each one has to start from zero for its exact
    // counts to hold.
    g_tentacles_destroyed = 0;
  }
  // Adds the points through add_control_pt, so wobble records and strands get the same treatment
  // as in normal use. The tube joins neither update list until a test makes it visible.
  std::unique_ptr<polytube> make(std::vector<vector3d> points = {}) {
    auto p = std::make_unique<polytube>(string_hash("tube"), 0u);
    for (const vector3d& point : points) p->add_control_pt(point);
    return p;
  }
};

// The shown flag is set from the start, yet the tube is in no list: being flagged as shown does
// not link it.
TEST_F(Polytube, StartsWithItsDefaultsInNoList) {
  auto p = make();
  EXPECT_EQ(p->get_flavor(), 14u);
  EXPECT_TRUE(p->is_polytube());
  EXPECT_FLOAT_EQ(p->tube_radius, 0.025f);
  EXPECT_EQ(p->num_sides, 2u);
  EXPECT_FLOAT_EQ(p->max_length, -1.0f);
  EXPECT_EQ(p->render_color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(p->width_scale, 1.0f);
  EXPECT_EQ(p->geometry.mode, 3u);
  EXPECT_EQ(p->geometry.segments, 5u);
  EXPECT_NE(p->flags & entity_base::flag_shown, 0u);
  EXPECT_EQ(p->get_distance_clip(), 15u);
  EXPECT_FALSE(in_list(polytube_active_list_head(), p.get()));
  EXPECT_FALSE(in_list(polytube_passive_list_head(), p.get()));
}

// Three points between (10, 5, 0) and (12, 5, 0) with 1 unit of slack: the
// position moves to the start; the middle point hangs half the excess below
// the line (increment = 1 × 0.5 / (0 × 0.5 + 1)).
TEST_F(Polytube, SlackLineSagsItsMiddlePoint) {
  auto p = make({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  p->simulate_slack(vector3d(10, 5, 0), vector3d(12, 5, 0), 3.0f);
  vector3d at;
  p->get_abs_position(at);
  expect_near(at, vector3d(10, 5, 0));
  expect_near(p->geometry.points[0], vector3d(0, 0, 0));
  expect_near(p->geometry.points[1], vector3d(1, -0.5f, 0));
  expect_near(p->geometry.points[2], vector3d(2, 0, 0));
  EXPECT_EQ(p->geometry.bounds_dirty, 0);
}

// Five points over 4 units with 2 units of slack: increment 0.5, peak 2; the
// sag climbs from the end to the peak and falls again: 0.5, 1.0, 0.5.
TEST_F(Polytube, SlackLineSagsInATriangle) {
  // Five points make four intervals, so the 4-unit line puts them one unit apart in x before any
  // sag is taken off y.
  auto p = make(std::vector<vector3d>(5, vector3d(0, 0, 0)));
  p->simulate_slack(vector3d(0, 0, 0), vector3d(4, 0, 0), 6.0f);
  expect_near(p->geometry.points[1], vector3d(1, -0.5f, 0));
  expect_near(p->geometry.points[2], vector3d(2, -1.0f, 0));
  expect_near(p->geometry.points[3], vector3d(3, -0.5f, 0));
  expect_near(p->geometry.points[4], vector3d(4, 0, 0));
}

TEST_F(Polytube, SlackOfAtMostATenthLaysAStraightLine) {
  // The points start at (9, 9, 9) so that any point the solver skipped would show. The excess is
  // 3.1 - 3 = 0.1, which still counts as straight, and the spacing is 3 / 3 = 1.
  auto p = make(std::vector<vector3d>(4, vector3d(9, 9, 9)));
  p->simulate_slack(vector3d(0, 0, 0), vector3d(0, 3, 0), 3.1f);
  for (int k = 0; k < 4; ++k) expect_near(p->geometry.points[k], vector3d(0, static_cast<float>(k), 0));

  // Without points there is nothing to lay out, but the position must still move to the start.
  auto empty = make();
  empty->simulate_slack(vector3d(7, 8, 9), vector3d(1, 1, 1), 10.0f);
  vector3d at;
  empty->get_abs_position(at);
  expect_near(at, vector3d(7, 8, 9));
  EXPECT_EQ(empty->point_count(), 0u);
}

TEST_F(Polytube, SegmentCountFollowsTheMode) {
  auto p = make(std::vector<vector3d>(7, vector3d(0, 0, 0)));
  // Mode 4 counts (7 - 1) / 3 = 2 segments. A single point gives (1 - 1) / 3 = 0, so callers must
  // accept a count of zero.
  p->geometry.set_segments(9, 4);
  EXPECT_EQ(p->geometry.segment_count, 2u);
  EXPECT_EQ(p->geometry.segments, 9u);
  auto one = make({{0, 0, 0}});
  one->geometry.set_segments(9, 4);
  EXPECT_EQ(one->geometry.segment_count, 0u);
  // Mode 0 means keep the mode, so it stays 4 from the call before.
  one->geometry.set_segments(3, 0);
  EXPECT_EQ(one->geometry.mode, 4u);
  one->geometry.set_segments(3, 2);
  EXPECT_EQ(one->geometry.segment_count, 1u);
}

TEST_F(Polytube, BoundsAreTheBoxOfThePoints) {
  // The box has half sizes 1, 2 and 2, so the radius is sqrt(1 + 4 + 4) = 3.
  auto p = make({{0, 0, 0}, {2, 4, -4}});
  p->geometry.update_bounds();
  expect_near(p->geometry.centre, vector3d(1, 2, -2));
  EXPECT_FLOAT_EQ(p->geometry.radius, 3.0f);
  auto empty = make();
  empty->geometry.update_bounds();
  // An empty tube gets a huge radius, not zero, so a small radius cannot serve as a test for
  // having no points.
  EXPECT_NEAR(empty->geometry.radius, 1732049.0f, 1.0f);
}

// A visible polytube sorted by what it needs each frame.
TEST_F(Polytube, UpdateListMovesBetweenThePassiveAndActiveLists) {
  // Declared before the tube, so the fake table is still installed when the tube is destroyed at
  // the end of the scope.
  scoped_install<actor_ai_services> tentacles(actor_ai, fake_tentacles());
  auto p = make({{0, 0, 0}, {1, 0, 0}});
  p->set_visible(true, false);
  EXPECT_TRUE(in_list(polytube_passive_list_head(), p.get()));

  // Writing the field does not move the tube; update_list has to look at it again. The visibility
  // and tentacle calls further down relist by themselves.
  p->v_speed = 0.5f;
  p->update_list();
  EXPECT_TRUE(in_list(polytube_active_list_head(), p.get()));
  EXPECT_FALSE(in_list(polytube_passive_list_head(), p.get()));
  // Becoming invisible stops the scrolling: nothing to do each frame.
  p->set_visible(false, false);
  EXPECT_TRUE(in_list(polytube_passive_list_head(), p.get()));

  p->create_tentacle();
  EXPECT_TRUE(in_list(polytube_active_list_head(), p.get()));
  p->destroy_tentacle();
  EXPECT_EQ(g_tentacles_destroyed, 1);
  EXPECT_TRUE(in_list(polytube_passive_list_head(), p.get()));

  // A zero handle names no entity, but a non-empty list is enough to make the tube active.
  p->attached_entities.push_back(0);
  p->update_list();
  EXPECT_TRUE(in_list(polytube_active_list_head(), p.get()));
  p->attached_entities.clear();
  p->update_list();
  EXPECT_TRUE(in_list(polytube_passive_list_head(), p.get()));

  p.reset();
  // Both heads must be null, which checks that destruction unlinks the tube and that no earlier
  // test left one behind.
  EXPECT_EQ(polytube_active_list_head(), nullptr);
  EXPECT_EQ(polytube_passive_list_head(), nullptr);
}

// Only the active list advances: the scroll of a passive polytube (made
// passive by becoming invisible) stays where it was.
TEST_F(Polytube, OnlyTheActiveListAdvancesOverFrames) {
  auto moving = make({{0, 0, 0}, {1, 0, 0}});
  auto resting = make({{0, 0, 0}, {1, 0, 0}});
  moving->v_speed = resting->v_speed = 0.25f;
  moving->set_visible(true, false);
  resting->set_visible(true, false);
  resting->set_visible(false, false);
  // Three steps of 1 s at 0.25 per second give 0.75. The resting tube has the same speed set at
  // first, so the difference comes from hiding it.
  for (int frame = 0; frame < 3; ++frame) polytube_list_frame_advance(1.0f);
  EXPECT_FLOAT_EQ(moving->v_offset, 0.75f);
  EXPECT_FLOAT_EQ(resting->v_offset, 0.0f);
  // A polytube in limbo is skipped.
  moving->flags |= entity_base::flag_in_limbo;
  polytube_list_frame_advance(1.0f);
  EXPECT_FLOAT_EQ(moving->v_offset, 0.75f);
  moving->flags &= ~entity_base::flag_in_limbo;
  // The time factor scales the step.
  scene_entity_world_services slow = scene_entity_world();
  slow.time_factor = [](entity_base*) { return 0.5f; };
  scoped_install<scene_entity_world_services> installed(scene_entity_world, slow);
  // The step is 0.5 s × factor 0.5 × speed 0.25 = 0.0625, added to 0.75.
  polytube_list_frame_advance(0.5f);
  EXPECT_FLOAT_EQ(moving->v_offset, 0.8125f);
}

TEST_F(Polytube, ScrollWrapsIntoMinusOneToOne) {
  struct wrap_case {
    float speed;
    float want;
  };
  // Whole turns are dropped and the sign is kept: -3.25 becomes -0.25, not 0.75. That case also
  // shows that several turns go in a single step.
  for (const wrap_case c : {wrap_case{1.25f, 0.25f}, wrap_case{-1.5f, -0.5f}, wrap_case{0.5f, 0.5f},
                            wrap_case{-3.25f, -0.25f}}) {
    auto p = make();
    p->v_speed = c.speed;
    p->frame_advance(1.0f);
    EXPECT_FLOAT_EQ(p->v_offset, c.want) << c.speed;
  }
}

// A leg of 0.5 s at 2 units per second along x, advanced in two steps.
TEST_F(Polytube, WobbleLegStopsWithoutARepeatBit) {
  auto p = make({{0, 0, 0}});
  // The random-target bit is set without a repeat bit to show that it does not keep the motion
  // going by itself. The fields after the direction are jitter radius, period, time left and
  // speed.
  p->wobble_points.push_back({wobble_active | wobble_random_target, {0, 0, 0}, {1, 0, 0}, 1.0f, 1.0f, 0.5f, 2.0f});
  p->frame_advance(0.25f);
  expect_near(p->geometry.points[0], vector3d(0.5f, 0, 0));
  EXPECT_FLOAT_EQ(p->wobble_points[0].time_left, 0.25f);
  p->frame_advance(0.5f);  // only the 0.25 s left of the leg moves it
  expect_near(p->geometry.points[0], vector3d(1.0f, 0, 0));
  EXPECT_EQ(p->wobble_points[0].flags & wobble_active, 0u);
  EXPECT_FALSE(p->has_active_wobble());
}

TEST_F(Polytube, WobbleRepeatsFlipTheDirection) {
  // Both points move alike for the first 0.5 s leg. The next leg lasts the 1 s period for the
  // first point and twice that for the second.
  auto p = make({{0, 0, 0}, {0, 0, 0}});
  p->wobble_points.push_back({wobble_active | wobble_repeat, {0, 0, 0}, {0, 1, 0}, 0.0f, 1.0f, 0.5f, 1.0f});
  p->wobble_points.push_back({wobble_active | wobble_repeat_double, {0, 0, 0}, {0, 1, 0}, 0.0f, 1.0f, 0.5f, 1.0f});
  p->frame_advance(0.5f);
  EXPECT_FLOAT_EQ(p->wobble_points[0].direction.y, -1.0f);
  EXPECT_FLOAT_EQ(p->wobble_points[0].time_left, 1.0f);
  EXPECT_FLOAT_EQ(p->wobble_points[1].time_left, 2.0f);
  // Halfway through its second leg the first point is back at 0, having gone up 0.5 and down 0.5.
  p->frame_advance(0.5f);
  expect_near(p->geometry.points[0], vector3d(0, 0, 0));
  EXPECT_TRUE(p->has_active_wobble());
  // Stopping all of them with copy puts each point at its home.
  p->wobble_points[1].home = vector3d(3, 3, 3);
  // Index -1 stands for all wobble points. The home was changed just before, so the result cannot
  // be mistaken for the point's moving position.
  p->stop_wobble(-1, true);
  expect_near(p->geometry.points[1], vector3d(3, 3, 3));
  EXPECT_TRUE(p->wobble_points.empty());
}

TEST_F(Polytube, AddingPointsFillsTheWobbleRecords) {
  auto p = make({{0, 0, 0}});
  // One record is enough to make later points bring theirs along, which keeps record i matched to
  // point i. The added records have no flags, so those points stay still.
  p->wobble_points.push_back({wobble_active, {0, 0, 0}, {1, 0, 0}, 0.0f, 1.0f, 1.0f, 1.0f});
  p->add_control_pt(vector3d(1, 0, 0));
  p->add_control_pt(vector3d(2, 0, 0));
  ASSERT_EQ(p->wobble_points.size(), 3u);
  EXPECT_EQ(p->wobble_points[2].flags, 0u);
}

TEST_F(Polytube, LentTentacleIsNeverFreed) {
  scoped_install<actor_ai_services> tentacles(actor_ai, fake_tentacles());
  auto p = make({{0, 0, 0}});
  // This state is on the stack, so handing it to the fake destroy would delete memory that never
  // came from new. The tube must keep apart the states it owns and those it is lent.
  tentacle_state lent{&g_tentacles_destroyed};
  p->create_tentacle();
  p->set_tentacle(&lent);  // the owned one goes first
  EXPECT_EQ(g_tentacles_destroyed, 1);
  EXPECT_EQ(p->tentacle_external, 1);
  // While a state is lent, creating, destroying and clearing all leave the pointer alone; passing
  // null to set_tentacle is what ends the loan.
  p->create_tentacle();
  p->destroy_tentacle();
  p->clear();
  EXPECT_EQ(p->tentacle, &lent);
  p->set_tentacle(nullptr);
  EXPECT_EQ(p->tentacle, nullptr);
  EXPECT_EQ(p->tentacle_external, 0);
  p.reset();
  EXPECT_EQ(g_tentacles_destroyed, 1);
}

// More than four strands are four; every strand's vectors follow the point
// count however the points change.
TEST_F(Polytube, StrandCountIsClampedAndStrandsFollowThePoints) {
  auto p = make({{0, 0, 0}, {1, 0, 0}});
  p->set_strand_count(9);
  EXPECT_EQ(p->strands_used, 4);
  EXPECT_EQ(p->strands_allocated, 4);
  // A fatal check, because the loops below read element 2 of these vectors and a wrong size would
  // make that invalid.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(p->strand_ptrs[k]->widths.size(), 2u);
  p->add_control_pt(vector3d(2, 0, 0));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p->strand_ptrs[k]->widths.size(), 3u);
    EXPECT_EQ(p->strand_ptrs[k]->animated.size(), 3u);
    EXPECT_FLOAT_EQ(p->strand_ptrs[k]->widths[2].a, p->tube_radius);
  }
  p->clear();
  EXPECT_TRUE(p->strand_ptrs[0]->widths.empty());
  // Lowering the count changes how many strands are used but keeps the four records allocated.
  p->set_strand_count(2);
  EXPECT_EQ(p->strands_used, 2);
  EXPECT_EQ(p->strands_allocated, 4);
}

// A later, larger count makes the missing records instead of using more
// strands than exist.
TEST_F(Polytube, LargerStrandCountMakesTheMissingRecords) {
  auto p = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  p->ensure_strand();
  EXPECT_EQ(p->strands_allocated, 1);
  p->set_strand_count(3);
  EXPECT_EQ(p->strands_allocated, 3);
  ASSERT_NE(p->strand_ptrs[2], nullptr);
  EXPECT_EQ(p->strand_ptrs[2]->widths.size(), 3u);
  // The closed form has zero width at the first and last points and the tube radius of 0.025
  // between them.
  p->init_strand_closed(0);
  EXPECT_FLOAT_EQ(p->strand_ptrs[0]->widths[0].a, 0.0f);
  EXPECT_FLOAT_EQ(p->strand_ptrs[0]->widths[1].a, 0.025f);
  EXPECT_FLOAT_EQ(p->strand_ptrs[0]->widths[2].b, 0.0f);
}

// Widths animate from the shared noise (all zero before the first walk):
// (0 × amplitude + base + offset) × (width × scale_b + scale_a × radius).
TEST_F(Polytube, StrandAnimationScalesTheWidths) {
  // Sets the shared oscillators back to zero whatever ran earlier; the exact widths below depend
  // on that.
  polytube_noise_reset();
  auto p = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  p->set_strand_count(1);
  polytube_strand& s = *p->strand_ptrs[0];
  s.base_a = 1.0f;
  s.base_b = 2.0f;
  s.width_scale_a = 2.0f;
  s.width_scale_b = 10.0f;
  s.speed_a = 3.0f;
  s.animated_flag = 1;
  // The flag was written straight into the strand, so the tube's own summary of it has to be
  // refreshed before frames will animate the strand.
  p->refresh_strands_animated();
  EXPECT_EQ(p->strands_animated, 1);
  // Recomputes the animated widths at once, without waiting for a frame.
  p->set_strand_width_offset(0.5f);
  // (1 + 0.5) × (0.025 × 10 + 2 × 0.025) = 0.45; (2 + 0.5) × 0.3 = 0.75
  EXPECT_NEAR(s.animated[1].a, 0.45f, 1e-6f);
  EXPECT_NEAR(s.animated[1].b, 0.75f, 1e-6f);
  // With four points the taper zeroes points 2 and 3 and leaves point 1 at its full value. The
  // frame is advanced on the tube alone, so the shared noise stays at zero.
  s.taper_end = 1;
  p->frame_advance(0.5f);
  // a = noise (0) + speed_a = 3, accumulated as a × dt.
  EXPECT_FLOAT_EQ(s.offsets[0].a, 1.5f);
  EXPECT_FLOAT_EQ(s.animated[3].a, 0.0f);
  EXPECT_FLOAT_EQ(s.animated[2].b, 0.0f);
  EXPECT_NEAR(s.animated[1].a, 0.45f, 1e-6f);
}

TEST_F(Polytube, AttachedEntitiesDriveTheirPoints) {
  auto p = make({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  auto anchor = std::make_unique<entity>(string_hash("anchor"), 0u);
  auto pin = std::make_unique<entity>(string_hash("pin"), 0u);
  anchor->set_abs_position(vector3d(1, 0, 0));
  pin->set_abs_position(vector3d(4, 2, 0));
  p->anchor_entity = anchor->handle;
  // Entry i drives point i. Entry 0 is a zero handle, so point 0 stays, while point 1 gets the
  // pin's offset from the moved origin: (4, 2, 0) - (1, 0, 0) = (3, 2, 0).
  p->attached_entities = {0, pin->handle};
  p->frame_advance(0.1f);
  vector3d at;
  p->get_abs_position(at);
  expect_near(at, vector3d(1, 0, 0));
  expect_near(p->geometry.points[1], vector3d(3, 2, 0));
  expect_near(p->geometry.points[0], vector3d(0, 0, 0));
  // A gone entity leaves its point where it was.
  pin.reset();
  p->frame_advance(0.1f);
  expect_near(p->geometry.points[1], vector3d(3, 2, 0));
}

// The origin moves to the tentacle's tip and the points swap ends, each
// keeping its world position.
TEST_F(Polytube, ReverseMovesTheOriginToTheTip) {
  actor_ai_services tip_at_end = fake_tentacles();
  tip_at_end.tentacle_tip = [](tentacle_state*, vector3d* out) {
    *out = vector3d(3, 1, 0);
    return true;
  };
  scoped_install<actor_ai_services> tentacles(actor_ai, tip_at_end);
  auto p = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  p->set_abs_position(vector3d(1, 1, 0));
  p->reverse_tentacle();  // no tentacle: nothing
  EXPECT_EQ(p->reversed, 0);
  p->create_tentacle();
  p->reverse_tentacle();
  EXPECT_EQ(p->reversed, 1);
  vector3d at;
  p->get_abs_position(at);
  expect_near(at, vector3d(3, 1, 0));
  expect_near(p->geometry.points[0], vector3d(0, 0, 0));
  // The middle point was at world (2, 1, 0), which is (-1, 0, 0) from the new origin. The old
  // first point is now the last, at (-2, 0, 0).
  expect_near(p->geometry.points[1], vector3d(-1, 0, 0));
  expect_near(p->geometry.points[2], vector3d(-2, 0, 0));
}

TEST_F(Polytube, NodesLinkOnce) {
  auto p = make();
  polytube_node a, b;
  p->link_node(&a);
  // Linking the same node again must change nothing; a second insertion would corrupt its links
  // and the count.
  p->link_node(&a);
  p->link_node(&b);
  EXPECT_EQ(p->linked_nodes.count, 2u);
  p->unlink_node(&a);
  EXPECT_EQ(p->linked_nodes.head, &b);
  EXPECT_EQ(p->linked_nodes.count, 1u);
  // The tube is destroyed while the nodes still exist, because the nodes were declared later and
  // would otherwise go first. Its end clears the owner of b, which is still linked.
  p.reset();
  EXPECT_EQ(b.owner, nullptr);
}

}  // namespace

namespace {

// New render kinds rebuild the mesh (same counts, the old one released);
// the same kinds keep it.
TEST_F(Polytube, NewRenderKindsRebuildTheMesh) {
  // Static, so the capture-free lambdas can reach them; set back to zero on the next line so that
  // a repeated run counts afresh.
  static int made = 0, released = 0;
  made = released = 0;
  actor_render_services render = actor_render();
  render.polytube_create_mesh = [](uint32_t, uint32_t, nglMesh*) {
    ++made;
    // Gives each mesh a distinct address that is compared but not read through by the test.
    return reinterpret_cast<nglMesh*>(static_cast<uintptr_t>(0x1000 + made * 16));
  };
  render.polytube_release_mesh = [](nglMesh*) { ++released; };
  scoped_install<actor_render_services> drawing(actor_render, render);
  auto p = make({{0, 0, 0}, {1, 0, 0}});
  // Construction already makes one mesh, so the counts below start from 1.
  ASSERT_EQ(made, 1);
  nglMesh* first = p->mesh;
  EXPECT_FALSE(p->set_render_kinds(0, 0));
  EXPECT_EQ(p->mesh, first);
  EXPECT_TRUE(p->set_render_kinds(3, 1));
  EXPECT_EQ(made, 2);
  EXPECT_EQ(released, 1);
  EXPECT_NE(p->mesh, first);
  // A rebuild must not alter the detail of the tube: both size indices stay at 4.
  EXPECT_EQ(p->mesh_sides_index, 4);
  EXPECT_EQ(p->mesh_segments_index, 4);
  EXPECT_FALSE(p->set_render_kinds(3, 1));
  EXPECT_EQ(made, 2);
  p.reset();
  // The second release is that of the rebuilt mesh when the tube ends, so each mesh made is
  // released once.
  EXPECT_EQ(released, 2);
}

}  // namespace
