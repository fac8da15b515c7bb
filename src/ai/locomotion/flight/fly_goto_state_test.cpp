#include "ai/locomotion/flight/fly_goto_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/flight/flight_test_support.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using flight_test::expect_near;

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr float dt = 1.0f / 30.0f;

// A flyer of the locomotion kit 10 up at the origin: the flight layer
// active, its machine ("flight_layer") running the fly goto, the path
// module answered by the kit's scripted route. The kit's mover flies the
// actor along the movement the goto hands the animation.
class FlyGoto : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    make_flyer();
  }
  // A fresh kit and flight layer (the old ones go first).
  void make_flyer() {
    kit.reset();
    loco_kit_options o;
    o.with_biped_layer = false;
    o.start = vector3d(0, 10, 0);
    kit = std::make_unique<loco_kit>(o);
    layer = new flight_layer_inode();
    layer->post_unmash();
    ASSERT_EQ(kit->core->add_inode(layer), layer);
    layer->set_owner(kit->core);
    kit->core->locomotion_layer = layer;
    layer->make_active();
  }
  void TearDown() override {
    kit.reset();
    entity_test::world_fixture::TearDown();
  }

  // A goto toward `goal`, run until the fly goto has had one frame.
  void start(const vector3d& goal, bool direct = false) {
    ASSERT_TRUE(kit->navigate_to(goal, -1.0f, -1.0f, false, direct));
    for (int i = 0; i < 10 && state() == nullptr; ++i) kit->frame(dt);
    ASSERT_NE(state(), nullptr);
    kit->frame(dt);
  }
  fly_goto_state* state() const {
    state_machine* m = kit->core->locomotion_machine;
    enhanced_state* s = m != nullptr ? m->get_current_state() : nullptr;
    return s != nullptr && s->is_a(fly_goto_state::mash_class_hash) ? static_cast<fly_goto_state*>(s) : nullptr;
  }

  std::unique_ptr<loco_kit> kit;
  flight_layer_inode* layer = nullptr;
};

TEST(FlyGotoClass, NamesItsAncestorsAndTheModulesItNeeds) {
  fly_goto_state s;
  EXPECT_EQ(s.get_class_hash(), h("fly_goto_state"));
  EXPECT_TRUE(s.derives_from(h("loco_goto_state")));
  EXPECT_TRUE(s.derives_from(h("attack_enabled_state")));
  std::vector<uint32_t> list;
  s.collect_required_inodes(list);
  for (const char* name : {"als_inode", "flight_layer_inode", "quad_path_inode"})
    EXPECT_EQ(std::count(list.begin(), list.end(), h(name)), 1) << name;
}

// A direct goto never asks for a path: it flies at the destination, the
// wanted displacement pointing there, until it arrives; leaving the state
// stops the flyer.
TEST_F(FlyGoto, ADirectGotoFliesStraightAtTheDestinationAndStopsOnArrival) {
  const vector3d goal(0, 12, 4);
  start(goal, true);
  EXPECT_EQ(kit->path_requests, 0u);
  expect_near(state()->goal, goal);
  EXPECT_EQ(state()->following_path_point, 0);
  // The kit's mover flew one frame since the displacement was written.
  expect_near(layer->desired_move, vector3d_sub(goal, kit->position()), 0.05f);
  kit->run_until_done(dt, 600);
  EXPECT_EQ(kit->result(), EXIT_WITH_SUCCESS);
  EXPECT_LT(vector3d_distance(kit->position(), goal), 1.6f);
  expect_near(layer->desired_move, vector3d(0, 0, 0), 0.0f);
}

// The goal of a pathed goto: the path's point lifted by "avoidance_radius"
// (5), but a point far below the line to the destination aims at the
// line's height where it passes nearest; with "use_non_path_goto" or a
// failed search the destination itself.
TEST_F(FlyGoto, ThePathsPointIsLiftedButNeverPullsTheFlyerBelowTheLine) {
  const vector3d destination(0, 30, 40);
  struct row {
    const char* what;
    vector3d path_point;
    int non_path;
    uint32_t failures;
    vector3d goal;
    uint8_t following;
  };
  const row rows[] = {
      // The line from (0, 10, 0) passes (0, 0, 20) nearest at (0, 16, 12).
      {"far below the line", vector3d(0, 0, 20), 0, 0, vector3d(0, 16, 20), 1},
      {"near the line", vector3d(0, 15, 20), 0, 0, vector3d(0, 20, 20), 1},
      {"\"use_non_path_goto\"", vector3d(0, 0, 20), 1, 0, destination, 0},
      {"a failed search", vector3d(0, 0, 20), 0, 1, destination, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    make_flyer();
    layer->params().set_int(h("use_non_path_goto"), r.non_path);
    kit->path_route = {r.path_point};
    kit->failures_to_inject = r.failures;
    ASSERT_TRUE(kit->navigate_to(destination));
    for (int i = 0; i < 10 && (state() == nullptr || kit->path_requests == 0); ++i) kit->frame(dt);
    ASSERT_NE(state(), nullptr);
    kit->place(vector3d(0, 10, 0), vector3d(0, 0, 1));
    state()->update_goal(dt);
    expect_near(state()->goal, r.goal);
    EXPECT_EQ(state()->following_path_point, r.following);
    EXPECT_GE(kit->path_requests, 1u) << "a pathed goto asks for its path on activation";
  }
}

// A reached path point advances the path and the goto goes on toward the
// next point, then to the destination.
TEST_F(FlyGoto, AReachedPathPointGivesWayToTheNext) {
  kit->path_route = {vector3d(0, 5, 3)};
  const vector3d destination(0, 10, 8);
  start(destination);
  expect_near(state()->goal, vector3d(0, 10, 3), 0.5f);
  for (int i = 0; i < 300 && !kit->remaining(kit->quad_path->get_path()).empty(); ++i) kit->frame(dt);
  EXPECT_TRUE(kit->remaining(kit->quad_path->get_path()).empty());
  kit->frame(dt);
  ASSERT_NE(state(), nullptr);
  expect_near(state()->goal, destination);
}

}  // namespace
