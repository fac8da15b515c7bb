#include "ai/locomotion/crawl/crawl_goto_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/states/bases/crawl_transition_state.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/crawl/crawl_kit_test_support.h"
#include "ai/names/state_exit_code.h"

namespace {

using crawl_kit_test::box_leaf;
using crawl_kit_test::crawl_kit;
using crawl_kit_test::expect_near;
using crawl_kit_test::floor_box;

constexpr float frame_time = 1.0f / 30.0f;
const vector3d world_up(0, 1, 0);
const vector3d ahead(0, 0, 1);
const vector3d toward_actor(0, 0, -1);

uint32_t h(const char* s) { return compute_string_hash(s); }

// A wall across the way, its near face at z = 10, up to y = 10.
static_box_leaf_desc far_wall() { return box_leaf(vector3d(-5, 0, 10), vector3d(5, 10, 11)); }
// The same at z = 1.5 (within the corner test's reach of an actor at 0).
static_box_leaf_desc near_wall() { return box_leaf(vector3d(-5, 0, 1.5f), vector3d(5, 10, 2.5f)); }

class CrawlGotos : public crawl_kit_test::crawl_fixture {
 protected:
  // The next leg's destination (the layer's route).
  vector3d leg() const {
    const mash_vector<vector3d>& route = kit->crawl->goal_points;
    return route.empty() ? vector3d(NAN, NAN, NAN) : route[route.size() - 1];
  }
};

// Planning compares the actor's surface with the goal's: the answer picks
// the graph's next node (3 the pathed leg, 63 the crawled one, 62 leaves the
// layer), with the leg's destination and arrival flattening.
TEST_F(CrawlGotos, PlanningChoosesTheLegByTheTwoSurfaces) {
  constexpr int unchanged = 7;
  const vector3d on_wall_up = toward_actor;  // on the far wall's face
  struct row {
    const char* what;
    std::vector<static_box_leaf_desc> boxes;
    vector3d at, up, facing;
    vector3d goal, goal_normal;
    bool standing = true;
    int32_t allow_crawling = 1;
    uint32_t next_node = 0;  // 0: the machine has left the layer
    vector3d destination{};
    int flatten = 0;  // unchanged: still the value planning found
  } rows[] = {
      {"floor to floor", {floor_box()}, vector3d(0, 0.5f, 0), world_up, ahead, vector3d(5, 0, 30), world_up, true, 1,
       h("pathed_goto"), vector3d(5, 0.25f, 30), 1},
      {"floor to a wall 10 ahead: the wall's foot at the actor's height", {floor_box(), far_wall()},
       vector3d(0, 0.5f, 0), world_up, ahead, vector3d(0, 4, 10), toward_actor, true, 1, h("pathed_goto"),
       vector3d(0, 0.5f, 9.9f), 0},
      {"wall to floor: straight down the wall", {floor_box(), far_wall()}, vector3d(0, 4, 9.5f), on_wall_up, world_up,
       vector3d(3, 0, 0), world_up, true, 1, h("crawl_goto"), vector3d(0, 0.1f, 9.5f), 0},
      {"wall to floor without crawling: a fall", {floor_box(), far_wall()}, vector3d(0, 4, 9.5f), on_wall_up,
       world_up, vector3d(3, 0, 0), world_up, true, 0, 0, vector3d(3, 0.25f, 0), unchanged},
      {"wall to wall", {floor_box(), far_wall()}, vector3d(0, 4, 9.5f), on_wall_up, world_up, vector3d(3, 6, 10),
       toward_actor, true, 1, h("crawl_goto"), vector3d(3, 6, 9.75f), 1},
      {"wall to ceiling", {floor_box(), far_wall()}, vector3d(0, 4, 9.5f), on_wall_up, world_up, vector3d(0, 9, 5),
       vector3d(0, -1, 0), true, 1, h("crawl_goto"), vector3d(0, 8.75f, 5), 0},
      {"ceiling to ceiling", {}, vector3d(0, 8.5f, 0), vector3d(0, -1, 0), ahead, vector3d(0, 9, 5),
       vector3d(0, -1, 0), true, 1, h("crawl_goto"), vector3d(0, 8.75f, 5), 1},
      {"ceiling to floor", {}, vector3d(0, 8.5f, 0), vector3d(0, -1, 0), ahead, vector3d(0, 0, 5), world_up, true, 1,
       h("crawl_goto"), vector3d(0, 0.25f, 5), 0},
      // The point 1 below the ceiling goal is (0, 8, 12); the wall found 3
      // beside it leads up, so the leg heads, level with the actor, for a
      // point behind that wall and ends where it meets the wall.
      {"floor to ceiling by a wall beside it", {floor_box(), box_leaf(vector3d(3, 0, 0), vector3d(4, 20, 20))},
       vector3d(0, 0.5f, 0), world_up, ahead, vector3d(0, 9, 12), vector3d(0, -1, 0), true, 1, h("pathed_goto"),
       vector3d(2.9f, 0.5f, 6), 0},
      // Nothing within 20 of either point, nothing below: 50 beyond the
      // point below the goal, level with the actor.
      {"floor to ceiling in open air", {}, vector3d(0, 0.5f, 0), world_up, ahead, vector3d(0, 9, 12),
       vector3d(0, -1, 0), true, 1, h("pathed_goto"), vector3d(0, 0.5f, 62), 0},
      {"no footing: a fall before anything", {floor_box()}, vector3d(0, 0.5f, 0), world_up, ahead,
       vector3d(5, 0, 30), world_up, false, 1, 0, vector3d(5, 0.25f, 30), unchanged},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crawl_kit& k = make(r.boxes);
    k.pose(r.at, r.up, r.facing);
    k.standing_on(r.standing);
    k.crawl->params().set_int(compute_string_hash("allow_crawling"), r.allow_crawling);
    k.goal_on(r.goal, r.goal_normal);
    k.crawl->goto_reset_pending = 1;
    k.crawl->flatten_arrival = unchanged;
    k.start_machine();
    EXPECT_EQ(k.node(), r.next_node);
    if (r.next_node == 0) {
      EXPECT_EQ(k.result(), 2u);
    }
    expect_near(leg(), r.destination, 1e-3f);
    EXPECT_EQ(k.crawl->flatten_arrival, r.flatten);
    EXPECT_EQ(k.crawl->goto_reset_pending, 0) << "planning takes the request";
  }
}

// The crawl goto's corner tests run only while its target lies ahead; a
// started transition hands over to the transition state. Without one the
// goto keeps, in the corner probe, the surface below its target: from the
// target along the actor's down by its scale + 2.
TEST_F(CrawlGotos, TheCrawlGotoTurnsCornersAheadAndProbesBelowItsTarget) {
  struct row {
    const char* what;
    bool wall;
    vector3d target, goal_normal;
    uint32_t node;
  } rows[] = {
      {"a wall ahead, target on it", true, vector3d(0, 5, 1.5f), toward_actor, h("transition")},
      {"a wall ahead, target behind", true, vector3d(0, 0.25f, -6), world_up, h("crawl_goto")},
      {"open floor, target ahead", false, vector3d(0, 0.25f, 6), world_up, h("crawl_goto")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<static_box_leaf_desc> boxes = {floor_box()};
    if (r.wall) boxes.push_back(near_wall());
    crawl_kit& k = make(boxes);
    k.pose(vector3d(0, 0.1f, 0), world_up, ahead);
    k.standing_on(true);
    k.goal_on(r.target, r.goal_normal);
    ASSERT_NE(k.enter("crawl_goto"), nullptr);
    k.crawl->loco_inode::set_destination(r.target);
    k.step_forward();
    k.core->frame_advance(frame_time);
    EXPECT_EQ(k.node(), r.node);
    const line_info& probe = k.crawl->transition_line;
    if (r.node == h("transition")) {
      EXPECT_EQ(k.crawl->in_transition, 1);
      expect_near(probe.hit_normal, toward_actor);
      continue;
    }
    expect_near(probe.start, r.target);
    expect_near(probe.end, vector3d(r.target.x, r.target.y - 3.0f, r.target.z));
    EXPECT_EQ(probe.collided, 1);
    expect_near(probe.hit_position, vector3d(r.target.x, 0, r.target.z), 1e-3f);
  }
}

// At the goal with a wall just ahead: the straight crawl ends with its
// success, the pathed ground walk turns the corner instead.
TEST_F(CrawlGotos, OnlyThePathedGroundWalkTurnsACornerOnArrival) {
  struct row {
    const char* node;
    uint32_t node_after;
    uint32_t result;
  } rows[] = {
      {"crawl_goto", 0, 1u},
      {"pathed_goto", h("transition"), NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.node);
    crawl_kit& k = make({floor_box(), near_wall()});
    k.pose(vector3d(0, 0.1f, 0), world_up, ahead);
    k.standing_on(true);
    k.goal_on(vector3d(0, 0, 0.5f), world_up);
    ASSERT_NE(k.enter(r.node), nullptr);
    k.crawl->loco_inode::set_destination(vector3d(0, 0.25f, 0.5f));
    k.step_forward();
    k.core->frame_advance(frame_time);
    EXPECT_EQ(k.node(), r.node_after);
    EXPECT_EQ(k.result(), r.result);
  }
}

// The layer's reset request ends the running leg with EXIT_WITH_RESET_GOTO
// in the next frame; planning again takes the request.
TEST_F(CrawlGotos, AResetRequestSendsTheLegBackToPlanning) {
  crawl_kit& k = make({floor_box()});
  k.pose(vector3d(0, 0.1f, 0), world_up, ahead);
  k.standing_on(true);
  k.goal_on(vector3d(0, 0, 20), world_up);
  ASSERT_NE(k.enter("crawl_goto"), nullptr);
  k.crawl->loco_inode::set_destination(vector3d(0, 0.25f, 20));
  k.core->frame_advance(frame_time);
  ASSERT_EQ(k.node(), h("crawl_goto"));
  k.crawl->goto_reset_pending = 1;
  k.core->frame_advance(frame_time);
  EXPECT_EQ(k.node(), h("calculate"));
  k.core->frame_advance(frame_time);
  EXPECT_EQ(k.crawl->goto_reset_pending, 0);
  EXPECT_EQ(k.node(), h("pathed_goto")) << "floor to floor";
}

// The reset transition binds the actor's crawl layer and is kept only with
// one.
TEST_F(CrawlGotos, TheResetTransitionNeedsACrawlLayer) {
  crawl_kit& k = make({});
  enhanced_state* s = k.enter("crawl_goto");
  ASSERT_NE(s, nullptr);
  std::unique_ptr<default_state_transition> t(
      create_state_transition_from_hash(compute_string_hash("crawl_reset_default_state_trans")));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->evaluate(s));
  EXPECT_EQ(t->get_exit_code(s), EXIT_WITH_RESET_GOTO);
  EXPECT_FALSE(t->condition(s, frame_time));
  k.crawl->goto_reset_pending = 1;
  EXPECT_TRUE(t->condition(s, frame_time));
  // A state of no actor's machine: no layer to bind.
  std::unique_ptr<enhanced_state> loose(create_state_from_hash(compute_string_hash("crawl_goto_state")));
  ASSERT_NE(loose, nullptr);
  EXPECT_FALSE(t->evaluate(loose.get()));
  EXPECT_FALSE(t->condition(loose.get(), frame_time));
}

}  // namespace
