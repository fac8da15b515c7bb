#include "ai/locomotion/walking/goto_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/walking/ai_avoidance.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/locomotion/walking/quad_path_inode.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/state_graph.h"
#include "ai/services/ai_script_services.h"
#include "anim/als/als_variable_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_graphs/loco_graphs.h"
#include "fixtures/physics_data/qp_writer.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }

float distance(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class Gotos : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    kit = std::make_unique<loco_kit>();
  }
  void TearDown() override {
    kit.reset();
    entity_test::world_fixture::TearDown();
  }

  // The node the locomotion machine runs, 0 without one.
  uint32_t node() const {
    const state_machine* m = kit->core->locomotion_machine;
    return m != nullptr && m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }
  enhanced_state* state() const {
    state_machine* m = kit->core->locomotion_machine;
    return m != nullptr ? m->get_current_state() : nullptr;
  }
  // The values written to one numbered variable of the base layer.
  std::vector<float> floats_written(uint32_t index) const {
    std::vector<float> out;
    for (const auto& [i, v] : kit->anim.base.float_writes)
      if (i == index) out.push_back(v);
    return out;
  }
  std::vector<vector3d> vectors_written(uint32_t index) const {
    std::vector<vector3d> out;
    for (const auto& [i, v] : kit->anim.base.vector_writes)
      if (i == index) out.push_back(v);
    return out;
  }

  // One kit at a time: the old one goes before the new one is made.
  void fresh_kit() {
    kit.reset();
    kit = std::make_unique<loco_kit>();
  }

  std::unique_ptr<loco_kit> kit;
};

// ---- arrival ----------------------------------------------------------------------------------

// Headless, on the mover: a three-point route is walked in order, each point
// passed within the radius, and the goto ends with success at the last.
TEST_F(Gotos, ABipedWalksAThreePointRouteAndArrives) {
  const std::vector<vector3d> route = {{0, 0, 5}, {5, 0, 5}, {5, 0, 0}};
  ASSERT_TRUE(kit->navigate_route(route));
  std::vector<float> closest(route.size(), 1e9f);
  uint32_t frames = 0;
  while (kit->result() == NO_EXIT && frames < 1000) {
    kit->frame(0.05f);
    ++frames;
    for (size_t i = 0; i < route.size(); ++i) closest[i] = std::min(closest[i], distance(kit->position(), route[i]));
  }
  EXPECT_EQ(kit->result(), 1u);
  for (size_t i = 0; i < route.size(); ++i) EXPECT_LE(closest[i], 1.5f) << "point " << i;
  // Default speed 1.0 and radius 1.5: the walk stops on the frame it comes
  // within 1.5 of the last point (steps of 0.05).
  EXPECT_GT(distance(kit->position(), route[2]), 1.4f);
  EXPECT_LE(distance(kit->position(), route[2]), 1.5f);
  EXPECT_EQ(floats_written(als_var::DESIRED_SPEED).front(), 1.0f);
  EXPECT_LT(frames, 400u);
}

// Reached points are consumed within one frame: the first two lie within
// the radius, so the first goto frame already heads for the third.
TEST_F(Gotos, ReachedPointsAreConsumedInTheSameFrame) {
  ASSERT_TRUE(kit->navigate_route({{0, 0, 1}, {1, 0, 0}, {0, 0, 10}}));
  kit->frame(0.05f);  // builds the machine
  kit->frame(0.05f);  // the goto's first frame (handed to the pathed goto)
  kit->frame(0.05f);
  ASSERT_EQ(kit->biped->goal_points.size(), 1u);
  EXPECT_EQ(kit->biped->goal_points[0].z, 10.0f);
  EXPECT_EQ(kit->result(), NO_EXIT);
  EXPECT_GT(kit->movement_dir.z, 0.99f);
}

// A fast actor steps over the point between two frames (both ends 0.5 away,
// beyond the radius 0.25): the swept segment still arrives.
TEST_F(Gotos, PassingThePointBetweenFramesArrives) {
  kit->place(vector3d(0, 0, 0.5f), vector3d(0, 0, 1));
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 6.0f), 10.0f, 0.25f, false, true));
  const uint32_t frames = kit->run_until_done(0.1f, 50);
  EXPECT_EQ(kit->result(), 1u);
  EXPECT_NEAR(kit->position().z, 6.5f, 1e-3f) << "arrived at the first step past the point";
  EXPECT_LE(frames, 8u);
}

// The biped layer measures in the ground plane: a point 3 m above the walk
// is reached when the actor passes under it; measured in space it is not.
TEST_F(Gotos, FlattenArrivesUnderAPointAbove) {
  for (const bool flatten : {true, false}) {
    SCOPED_TRACE(flatten);
    fresh_kit();
    ASSERT_TRUE(kit->navigate_to(vector3d(0, 3, 6), -1.0f, -1.0f, false, true));
    kit->frame(0.05f);
    kit->biped->flatten_arrival = flatten;
    kit->run_until_done(0.05f, 400);
    if (flatten) {
      EXPECT_EQ(kit->result(), 1u);
      EXPECT_NEAR(kit->position().y, 0.0f, 1e-4f) << "the walk stays on the ground";
    } else {
      EXPECT_NE(kit->result(), 1u) << "measured in space the point is never reached";
    }
  }
}

// A target on the actor's own position: the direction is the actor's
// forward, and the radius ends the goto at once.
TEST_F(Gotos, ATargetUnderfootArrivesOnTheFirstFrame) {
  kit->place(vector3d(2, 0, 2), vector3d(1, 0, 0));
  ASSERT_TRUE(kit->navigate_to(vector3d(2, 0, 2), -1.0f, 0.25f, false, true));
  kit->frame(0.05f);
  kit->frame(0.05f);
  EXPECT_EQ(kit->result(), 1u);
  const std::vector<vector3d> dirs = vectors_written(als_var::DESIRED_MOVEMENT_DIR);
  ASSERT_FALSE(dirs.empty());
  EXPECT_NEAR(dirs.back().x, 1.0f, 1e-5f);
  EXPECT_EQ(floats_written(als_var::DESIRED_SPEED).back(), 0.0f) << "an arrival drives at speed 0";
}

// ---- movement parameters ----------------------------------------------------------------------

TEST_F(Gotos, TurnRateMultiplierByDistance) {
  struct row {
    float distance;
    bool strafe;
    float want;  // < 0: not written
  };
  const row rows[] = {{0.5f, false, 5.0f}, {2.0f, false, 3.0f}, {20.0f, false, -1.0f}, {2.0f, true, -1.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    fresh_kit();
    ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, r.distance), 0.01f, 0.25f, false, true));
    kit->biped->set_strafe(r.strafe);
    kit->frame(0.05f);
    kit->frame(0.05f);
    const std::vector<float> m = floats_written(als_var::TURN_RATE_MULTIPLIER);
    if (r.want < 0) {
      EXPECT_TRUE(m.empty());
    } else {
      ASSERT_FALSE(m.empty());
      EXPECT_FLOAT_EQ(m.back(), r.want);
    }
    EXPECT_EQ(vectors_written(als_var::DESIRED_FORWARD_VECTOR).empty(), r.strafe);
    ASSERT_FALSE(vectors_written(als_var::DESIRED_UP_VECTOR).empty());
    EXPECT_EQ(vectors_written(als_var::DESIRED_UP_VECTOR).back().y, 1.0f);
    EXPECT_FLOAT_EQ(kit->biped->params().get_float(loco_param::last_desired_goto_speed, 0, nullptr), 0.01f);
  }
}

// ---- a real path --------------------------------------------------------------------------------

// Without the kit's scripted path: the pathed goto asks the path search for
// a route across three regions (the first and the last meet only through
// the middle one), walks the points the route hands out and arrives.
TEST_F(Gotos, APathedGotoWalksARealRouteAcrossThreeRegions) {
  region_kit regions;
  std::vector<qp_city_region> city = qp_city(3, 1, 4, 2.0f);
  std::vector<region*> placed;
  for (const qp_city_region& c : city) {
    region* r = regions.add(c.name, pf_region_flag_active, true, {c.box_min.x, c.box_min.y, c.box_min.z},
                            {c.box_max.x, c.box_max.y, c.box_max.z});
    regions.load_and_bind(c.graph, r);
    placed.push_back(r);
  }
  region_kit::connect(placed[0], placed[1]);
  region_kit::connect(placed[1], placed[2]);
  compute_path_handler = nullptr;
  ai_path_follow_handler = nullptr;

  kit->place(vector3d(1.0f, 0.5f, 3.0f), vector3d(1, 0, 0));
  const vector3d goal(23.0f, 0.5f, 5.0f);
  ASSERT_TRUE(kit->navigate_to(goal, -1.0f, 0.5f));
  kit->frame(0.05f);  // the layer's machine is made
  kit->frame(0.05f);  // the pathed goto asks for its path
  ai_path* path = kit->quad_path->get_path();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->status, ai_path_status_ok) << path->message.c_str();
  EXPECT_EQ(path->region_route.size(), 2u) << "the middle and last regions wait behind the first";
  float furthest_x = 0.0f;
  uint32_t frames = 0;
  while (kit->result() == NO_EXIT && frames < 2000) {
    kit->frame(0.05f);
    furthest_x = std::max(furthest_x, kit->position().x);
    ++frames;
  }
  EXPECT_EQ(kit->result(), 1u) << path->message.c_str();
  EXPECT_LE(distance(kit->position(), goal), 0.5f + 1e-3f);
  EXPECT_LE(furthest_x, 23.5f) << "no overshoot past the goal";
  EXPECT_TRUE(path->region_route.empty());
}

// ---- avoidance --------------------------------------------------------------------------------

// A steering avoidance module replaces the direction; a detour it offers
// becomes the route walked first, and that frame's facing (a zero
// direction) keeps the actor's forward instead of a zero vector.
// The avoidance module as the goto sees it: a steer or a detour offered
// by the test instead of the probes.
struct scripted_avoidance final : avoidance_inode {
  bool steering_now = false;
  bool avoid(const vector3d&, float, float, float, const vector3d&, bool, bool, bool, float, float, float,
             bool) override {
    flags = steering_now ? (flags | flag_steering) : (flags & ~flag_steering);
    return steering_now;
  }
};

TEST_F(Gotos, AvoidanceSteersOrHandsOverADetour) {
  auto* avoidance = new scripted_avoidance();
  ASSERT_EQ(kit->core->add_inode(avoidance), avoidance);
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 10), -1.0f, -1.0f, false, true));
  kit->frame(0.05f);
  avoidance->steering_now = true;
  avoidance->steer = vector3d(1, 0, 0);
  kit->frame(0.05f);
  EXPECT_NEAR(kit->movement_dir.x, 1.0f, 1e-5f);

  avoidance->steering_now = false;
  avoidance->flags |= avoidance_inode::flag_detour_ready;
  avoidance->detour.push_back(vector3d(-3, 0, 4));  // the later point
  avoidance->detour.push_back(vector3d(-3, 0, 1));  // the next one
  kit->anim.base.vector_writes.clear();
  kit->frame(0.05f);
  ASSERT_EQ(kit->biped->path_points.size(), 2u);
  EXPECT_EQ(kit->biped->get_final_destination().z, 1.0f);
  const std::vector<vector3d> facing = vectors_written(als_var::DESIRED_FORWARD_VECTOR);
  ASSERT_EQ(facing.size(), 1u);
  EXPECT_NEAR(distance(facing[0], kit->forward()), 0.0f, 1e-5f) << "a zero facing keeps the forward";

  // Once the detour is walked (its last point too) the goal points are
  // resumed: the end of a detour is no arrival.
  avoidance->flags &= ~avoidance_inode::flag_detour_ready;
  kit->run_until_done(0.05f, 1000);
  EXPECT_EQ(kit->result(), 1u);
  EXPECT_TRUE(kit->biped->path_points.empty());
  EXPECT_LE(distance(kit->position(), vector3d(0, 0, 10)), 1.5f);
}

// ---- stall ------------------------------------------------------------------------------------

TEST_F(Gotos, ABlockedGotoStallsAfterTwoMetresWorthOfTime) {
  struct row {
    float speed;
    float fails_after;  // < 0: never
  };
  for (const row r : {row{0.5f, 4.0f}, row{0.0f, -1.0f}}) {
    SCOPED_TRACE(r.speed);
    fresh_kit();
    kit->blocked = true;
    ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 10), r.speed, -1.0f, false, true));
    kit->frame(0.1f);  // builds the machine
    float t = 0.0f;
    while (kit->result() == NO_EXIT && t < 20.0f) {
      kit->frame(0.1f);
      t += 0.1f;
    }
    if (r.fails_after < 0) {
      EXPECT_EQ(kit->result(), NO_EXIT);
    } else {
      EXPECT_EQ(kit->result(), 2u);
      EXPECT_NEAR(t, r.fails_after, 0.15f);
      EXPECT_EQ(kit->biped->failure_count, 1);
    }
  }
}

// ---- the pathed goto --------------------------------------------------------------------------

// Intermediate path points are passed within 0.5 whatever the radius; the
// last point uses the radius (2.0 here).
TEST_F(Gotos, PathPointsUseTolerancePointFiveAndTheGoalTheRadius) {
  kit->path_route = {{0, 0, 3}, {3, 0, 3}};
  ASSERT_TRUE(kit->navigate_to(vector3d(3, 0, 8), -1.0f, 2.0f));
  std::vector<float> passed;  // distance to each path point when it was advanced
  size_t left = 0;
  for (uint32_t i = 0; i < 1000 && kit->result() == NO_EXIT; ++i) {
    const vector3d before = kit->position();
    kit->frame(0.02f);
    if (kit->quad_path->get_path() != nullptr) {
      const size_t now = kit->remaining(kit->quad_path->get_path()).size();
      if (now < left) passed.push_back(distance(before, kit->path_route[kit->path_route.size() - left]));
      left = now;
    }
  }
  EXPECT_EQ(kit->result(), 1u);
  EXPECT_EQ(kit->path_requests, 1u) << "one path, computed on activation";
  ASSERT_EQ(passed.size(), 2u);
  for (float d : passed) {
    EXPECT_LE(d, 0.5f);
    EXPECT_GT(d, 0.45f);
  }
  const float end = distance(kit->position(), vector3d(3, 0, 8));
  EXPECT_LE(end, 2.0f);
  EXPECT_GT(end, 1.95f);
}

// A new request during a straight goto hands over to the pathed goto (3); a
// direct request during a pathed goto hands back (4).
TEST_F(Gotos, RequestsSwitchBetweenTheGotos) {
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 20), -1.0f, -1.0f, false, true));
  kit->frame(0.05f);
  kit->frame(0.05f);
  EXPECT_EQ(node(), h("nonpathed_goto")) << "a direct request walks straight";
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 25)));
  kit->frame(0.05f);
  EXPECT_EQ(node(), h("pathed_goto"));
  EXPECT_EQ(kit->path_requests, 1u);
  EXPECT_FALSE(kit->biped->goto_requested) << "the request is consumed";
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 30), -1.0f, -1.0f, false, true));
  kit->frame(0.05f);
  EXPECT_EQ(node(), h("nonpathed_goto"));
  EXPECT_EQ(kit->result(), NO_EXIT);
  // With straight gotos allowed by default a new request stays straight.
  kit->biped->params().set_int(loco_param::default_allow_nonpath_goto, 1);
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 35)));
  kit->frame(0.05f);
  EXPECT_EQ(node(), h("nonpathed_goto"));
}

// The pathed goto's exit 2 by the biped layer's failure count: 1 retries as
// "pathed_goto", 3 or more fails, otherwise the fallback decides.
TEST_F(Gotos, FailureCountDecidesRetryFallbackOrFailure) {
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 20)));
  kit->frame(0.05f);
  kit->frame(0.05f);
  kit->frame(0.05f);
  ASSERT_EQ(node(), h("pathed_goto"));
  enhanced_state* goto_state = state();
  struct row {
    int32_t failures;
    bool fallback;
    uint32_t kind;
    uint32_t target;
  };
  const row rows[] = {
      {1, false, state_exit_record::kind_goto, h("pathed_goto")},
      {1, true, state_exit_record::kind_goto, h("pathed_goto")},
      {2, false, state_exit_record::kind_exit_layer, 0},
      {2, true, state_exit_record::kind_goto, h("nonpathed_goto")},
      {3, true, state_exit_record::kind_exit_layer, 0},
      {0, true, state_exit_record::kind_goto, h("nonpathed_goto")},
  };
  for (const row& r : rows) {
    kit->biped->failure_count = r.failures;
    kit->biped->allow_nonpath_fallback = r.fallback;
    state_exit_record out;
    goto_state->resolve_exit(out, 0.05f, EXIT_WITH_FAILURE);
    EXPECT_EQ(out.kind, r.kind) << r.failures << " " << r.fallback;
    EXPECT_EQ(out.target, r.target) << r.failures << " " << r.fallback;
    if (r.kind == state_exit_record::kind_exit_layer) {
      EXPECT_EQ(out.code, uint32_t{EXIT_WITH_FAILURE});
    }
  }
  // The default allowance counts as a fallback too.
  kit->biped->failure_count = 2;
  kit->biped->allow_nonpath_fallback = 0;
  kit->biped->params().set_int(loco_param::default_allow_nonpath_goto, 1);
  state_exit_record out;
  goto_state->resolve_exit(out, 0.05f, EXIT_WITH_FAILURE);
  EXPECT_EQ(out.target, h("nonpathed_goto"));
  goto_state->resolve_exit(out, 0.05f, EXIT_WITH_SUCCESS);
  EXPECT_EQ(out.kind, uint32_t{state_exit_record::kind_exit_layer});
  EXPECT_EQ(out.code, uint32_t{EXIT_WITH_SUCCESS});
}

// End to end on a blocked actor with the fallback allowed: the first stall
// retries the pathed goto, the second falls back to the straight goto, the
// third ends the layer with failure.
TEST_F(Gotos, ThreeStallsRetryThenFallBackThenFail) {
  kit->blocked = true;
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 20), -1.0f, -1.0f, true, false));
  // The node at each pathed activation (a path request) and the last one.
  std::vector<uint32_t> at_request;
  uint32_t last = 0, requests = 0;
  for (uint32_t i = 0; i < 400 && kit->result() == NO_EXIT; ++i) {
    kit->frame(0.1f);
    if (node() != 0) last = node();
    if (kit->path_requests != requests) {
      requests = kit->path_requests;
      at_request.push_back(node());
    }
  }
  EXPECT_EQ(kit->result(), 2u);
  EXPECT_EQ(kit->biped->failure_count, 3);
  EXPECT_EQ(at_request, (std::vector<uint32_t>{h("pathed_goto"), h("pathed_goto")})) << "one retry";
  EXPECT_EQ(last, h("nonpathed_goto")) << "the fallback failed last";
}

// A failed path: the straight goto takes over when a fallback is allowed
// (and the actor arrives), else the goto fails.
TEST_F(Gotos, AFailedPathFallsBackOrFails) {
  for (const bool fallback : {true, false}) {
    SCOPED_TRACE(fallback);
    fresh_kit();
    kit->failures_to_inject = 1;
    ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 4), -1.0f, -1.0f, fallback, false));
    kit->run_until_done(0.05f, 400);
    EXPECT_EQ(kit->result(), fallback ? 1u : 2u);
    EXPECT_EQ(kit->path_requests, 1u);
  }
}

// ---- the layer's flags from the core's path request ------------------------------------------

TEST_F(Gotos, SyncFlagsMirrorTheCorePathRequest) {
  ai_basic_inode* basic = static_cast<ai_basic_inode*>(kit->core->add_inode(new ai_basic_inode()));
  ASSERT_NE(basic, nullptr);
  actor* a = &kit->actor;
  ai_set_ai_flag(a, h("is_slim_actor"), true);
  kit->biped->sync_ai_flags();
  EXPECT_FALSE(ai_get_ai_flag(a, loco_param::unable_to_reach_nav_target)) << "no path request";

  ai_path path;
  kit->core->path = &path;
  path.set_status(ai_path_status_failed, "unreachable");
  path.set_goal_overwritten(vector3d(7, 0, 3));
  kit->biped->sync_ai_flags();
  EXPECT_TRUE(ai_get_ai_flag(a, loco_param::unable_to_reach_nav_target));
  EXPECT_TRUE(ai_get_ai_flag(a, loco_param::nav_target_overwritten));
  const vector3d slot = ai_get_target_vector(a, 17);
  EXPECT_EQ(slot.x, 7.0f);
  EXPECT_EQ(slot.z, 3.0f);

  path.set_status(ai_path_status_ok, "OK");
  path.clear_goal_overwritten();
  kit->biped->sync_ai_flags();
  EXPECT_FALSE(ai_get_ai_flag(a, loco_param::unable_to_reach_nav_target));
  EXPECT_FALSE(ai_get_ai_flag(a, loco_param::nav_target_overwritten));
  kit->core->path = nullptr;
}

TEST(GotoStates, RequiredModulesAndFactory) {
  bind_goto_state_classes();
  struct row {
    const char* cls;
    std::vector<const char*> modules;
  };
  const row rows[] = {
      {"loco_goto_state", {"als_inode"}},
      {"nonpathed_goto_state", {"als_inode", "biped_layer_inode"}},
      {"pathed_goto_state", {"als_inode", "biped_layer_inode", "quad_path_inode", "avoidance_inode"}},
  };
  for (const row& r : rows) {
    enhanced_state* s = create_state_from_hash(h(r.cls));
    ASSERT_NE(s, nullptr) << r.cls;
    std::vector<uint32_t> list;
    s->collect_required_inodes(list);
    s->collect_required_inodes(list);  // each added once
    std::vector<uint32_t> want;
    for (const char* m : r.modules) want.push_back(h(m));
    EXPECT_EQ(list, want) << r.cls;
    delete s;
  }
}

}  // namespace
