#include "ai/locomotion/swift/swift_locomotion_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/locomotion/swift/swift_kit_test_support.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/default_values.h"
#include "anim/als/als_variable_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/game_data/default_values_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr float dt = 1.0f / 30.0f;
constexpr uint32_t facing_leap = 0x80;
constexpr uint32_t stuck_step = 0x200000;

float distance(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length(); }

// A swift actor of the locomotion kit: the swift surface layer active, a
// behaviour module driving it, the core's own path request answered by the
// kit's scripted route. The layer machine ("swift_surface_layer") runs the
// swift locomotion state.
class SwiftLocomotion : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    loco_kit_options o;
    o.with_biped_layer = false;
    kit = std::make_unique<loco_kit>(o);
    layer = swift_test::add_kit_swift_layer(*kit, path, &basic);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(basic, nullptr);
  }
  void TearDown() override {
    kit->core->path = nullptr;
    kit.reset();
    entity_test::world_fixture::TearDown();
  }

  // Starts a goto toward `goal` and runs frames until the state runs and the
  // path is planned.
  void start(const vector3d& goal) {
    ASSERT_TRUE(kit->navigate_to(goal));
    for (int i = 0; i < 30 && (state() == nullptr || kit->path_requests == 0); ++i) kit->frame(dt);
    ASSERT_NE(state(), nullptr);
    ASSERT_GT(kit->path_requests, 0u);
  }
  swift_locomotion_state* state() const {
    state_machine* m = kit->core->locomotion_machine;
    enhanced_state* s = m != nullptr ? m->get_current_state() : nullptr;
    return s != nullptr && s->is_a(swift_locomotion_state::mash_class_hash) ? static_cast<swift_locomotion_state*>(s)
                                                                           : nullptr;
  }
  // One frame of the layer and the state alone, answering the state's code
  // (the graph's follow-up states are not part of this fixture).
  uint32_t step() {
    layer->frame_advance(dt);
    return state()->frame_advance(dt);
  }
  float last_float(uint32_t index) const {
    float v = std::nanf("");
    for (const auto& [i, value] : kit->anim.base.float_writes)
      if (i == index) v = value;
    return v;
  }
  vector3d last_vector(uint32_t index) const {
    vector3d v(NAN, NAN, NAN);
    for (const auto& [i, value] : kit->anim.base.vector_writes)
      if (i == index) v = value;
    return v;
  }
  int32_t int_param(const char* name, int32_t fallback = -999) const {
    return layer->params().get_int(h(name), fallback, nullptr);
  }
  // Makes the path's current point a leap point at `at` landing at `landing`.
  void leap_point(const vector3d& at, const vector3d& landing) {
    path.point_kind = 10;
    path.landing_point = landing;
    path.set_current_point(at, kit->position(), true);
  }

  std::unique_ptr<loco_kit> kit;
  swift_surface_layer_inode* layer = nullptr;
  ai_basic_inode* basic = nullptr;
  ai_path path;
};

TEST(SwiftLocomotionClass, NamesItsAncestorsAndTheModulesItNeeds) {
  swift_locomotion_state s;
  EXPECT_EQ(s.get_class_hash(), string_hash("swift_locomotion_state").value);
  EXPECT_TRUE(s.derives_from(string_hash("enhanced_state").value));
  EXPECT_TRUE(s.derives_from(string_hash("base_state").value));
  std::vector<uint32_t> list = {als_inode::mash_class_hash};
  s.collect_required_inodes(list);
  const uint32_t wanted[] = {als_inode::mash_class_hash, ai_basic_inode::mash_class_hash,
                             quad_path_inode::mash_class_hash, swift_surface_layer_inode::mash_class_hash};
  for (uint32_t w : wanted) EXPECT_EQ(std::count(list.begin(), list.end(), w), 1) << w;
}

// The actor runs along its scripted route at the goto speed, each point
// consumed as it is reached, and the state keeps running.
TEST_F(SwiftLocomotion, FollowsThePathAndMarksTheLayerWhileItRuns) {
  kit->path_route = {vector3d(0, 0, 6), vector3d(6, 0, 6)};
  start(vector3d(6, 0, 30));
  EXPECT_EQ(int_param("currently_using_swift"), 1);
  EXPECT_EQ(int_param("use_actor_surface_normal"), 1);
  for (int i = 0; i < 600 && !kit->remaining(&path).empty(); ++i) kit->frame(dt);
  EXPECT_LT(distance(kit->position(), vector3d(6, 0, 6)), 0.6f);
  EXPECT_GT(last_float(als_var::DESIRED_SPEED), 0.0f);
  EXPECT_NE(state(), nullptr);

  kit->core->locomotion_machine->request_shutdown();
  kit->frame(dt);
  EXPECT_EQ(int_param("use_actor_surface_normal"), 0);
  EXPECT_EQ(int_param("currently_using_swift"), 1) << "kept after the state ends";
}

// An actor its behaviour machine does not drive stands still and asks for a
// new path every frame; the stop flag stands it still as well.
TEST_F(SwiftLocomotion, StandsStillWhenNotDrivenOrStopped) {
  kit->path_route = {vector3d(0, 0, 20)};
  start(vector3d(0, 0, 20));
  basic->params().set_int(h("currently_controlling_ai"), 0);
  layer->repath_requested = 0;
  EXPECT_EQ(step(), NO_EXIT);
  EXPECT_EQ(layer->repath_requested, 1);
  EXPECT_EQ(layer->repath_forced, 1);

  basic->params().set_int(h("currently_controlling_ai"), 1);
  layer->params().set_int(h("flag_stop_movement"), 1);
  EXPECT_EQ(step(), NO_EXIT);
  EXPECT_EQ(last_float(als_var::DESIRED_SPEED), 0.0f);
  layer->params().set_int(h("flag_stop_movement"), 0);
  EXPECT_EQ(step(), NO_EXIT);
  EXPECT_GT(last_float(als_var::DESIRED_SPEED), 0.0f);
}

// The walker is followed every frame: standing at its region's exit edge it
// asks for a new plan, which the frame makes at once.
TEST_F(SwiftLocomotion, AWalkerAtItsRegionsExitPlansAgain) {
  kit->path_route = {vector3d(0, 0, 20)};
  start(vector3d(0, 0, 20));
  for (const bool at_exit : {false, true}) {
    SCOPED_TRACE(at_exit);
    layer->repath_requested = 0;
    layer->flags |= loco_flags::repath_wait_restarted;
    const uint32_t before = kit->path_requests;
    if (at_exit) path.corridor_index[1] = 0;
    EXPECT_EQ(step(), NO_EXIT);
    EXPECT_EQ(kit->path_requests, before + (at_exit ? 1u : 0u));
    EXPECT_EQ(path.corridor_index[1], -1);
  }
}

// The turn-rate multiplier by distance on the ground, the wall override,
// and the desired up vector on either side of the floor-like limit.
TEST_F(SwiftLocomotion, MoveWritesTurnRateAndUpVector) {
  start(vector3d(0, 0, 50));
  swift_locomotion_state* s = state();
  const vector3d ahead(0, 0, 1);
  struct {
    float distance;
    bool on_wall;
    float multiplier;
  } cases[] = {{0.5f, false, 5.0f}, {4.0f, false, 2.0f}, {40.0f, false, 1.1f}, {4.0f, true, 1000.0f}};
  for (const auto& c : cases) {
    if (c.on_wall)
      layer->flags |= swift_flags::off_flat;
    else
      layer->clear_flags(swift_flags::off_flat);
    s->move(ahead, 3.0f, vector3d(), ahead, c.distance, 0, 0, dt);
    EXPECT_NEAR(last_float(als_var::TURN_RATE_MULTIPLIER), c.multiplier, 1e-5f) << c.distance;
  }
  layer->clear_flags(swift_flags::off_flat);
  layer->params().set_float(h("ground_turn_rate_multiplier_override"), 7.0f);
  s->move(ahead, 3.0f, vector3d(), ahead, 40.0f, 0, 0, dt);
  EXPECT_EQ(last_float(als_var::TURN_RATE_MULTIPLIER), 7.0f);

  const float tilt[] = {0.71f, 0.69f};
  for (float y : tilt) {
    const vector3d up(0, y, std::sqrt(1 - y * y));
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, std::sqrt(1 - y * y), -y), up, vector3d());
    kit->actor.set_abs_po(m);
    s->move(ahead, 3.0f, vector3d(), ahead, 4.0f, 0, 0, dt);
    const vector3d got = last_vector(als_var::DESIRED_UP_VECTOR);
    const vector3d want = y > 0.7f ? vector3d(0, 1, 0) : up;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << y;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << y;
  }
}

// A target on top of the actor moves it along its own forward.
TEST_F(SwiftLocomotion, TargetOnTheActorMovesAlongItsForward) {
  start(vector3d(0, 0, 50));
  kit->place(kit->position(), vector3d(1, 0, 0));
  layer->set_direct_goto(true);
  layer->set_destination(kit->position());
  EXPECT_EQ(step(), NO_EXIT);
  const vector3d m = last_vector(als_var::DESIRED_MOVEMENT_DIR);
  EXPECT_NEAR(m.x, 1.0f, 1e-5f);
  EXPECT_NEAR(m.z, 0.0f, 1e-5f);
  EXPECT_GT(last_float(als_var::DESIRED_SPEED), 0.0f);
}

// A leap point reached while the actor faces 30 degrees away from the
// landing waits for the turn; with no turning at all the wait ends the
// second after it began, with EXIT_WITH_JUMP and the landing on the path.
TEST_F(SwiftLocomotion, LeapPointWaitsToFaceTheLandingForAtMostOneSecond) {
  kit->path_route = {vector3d(0, 0, 40)};
  start(vector3d(0, 0, 40));
  const vector3d at = kit->position();
  const float a = 30.0f * 3.14159265f / 180.0f;
  const vector3d landing = vector3d_add(at, vector3d(20 * std::sin(a), 0, 20 * std::cos(a)));
  kit->place(at, vector3d(0, 0, 1));
  leap_point(at, landing);
  int frames = 0;
  uint32_t code = NO_EXIT;
  while (code == NO_EXIT && frames < 60) {
    kit->place(at, vector3d(0, 0, 1));  // the turn never happens
    code = step();
    ++frames;
    if (frames == 1) {
      EXPECT_NE(layer->flags & facing_leap, 0u);
    }
  }
  EXPECT_EQ(code, EXIT_WITH_JUMP);
  EXPECT_GE(frames, 29);
  EXPECT_LE(frames, 31);
  EXPECT_EQ(path.landing_point.x, landing.x);
  EXPECT_EQ(path.current_point.x, landing.x) << "the jump states find the landing as the current point";
  EXPECT_EQ(layer->current_point_kind, 10);
  EXPECT_EQ(int_param("jump_forced"), 0);
  EXPECT_EQ(layer->repath_requested, 1);

  // Facing within 25.8 degrees goes at once.
  layer->clear_flags(facing_leap);
  layer->params().set_float(h("waiting_for_trans_facing_timer"), 0.0f);
  const float b = 20.0f * 3.14159265f / 180.0f;
  leap_point(at, vector3d_add(at, vector3d(20 * std::sin(b), 0, 20 * std::cos(b))));
  EXPECT_EQ(step(), EXIT_WITH_JUMP);
}

// Stuck progression 1: side-step to side 1 seven times in ten, to side 2
// otherwise (stored as the progression), always EXIT_WITH_OBSTACLE_HOP with
// the side-step's type and flags.
TEST_F(SwiftLocomotion, StuckSideStepsPickTheOtherSideThreeTimesInTen) {
  kit->path_route = {vector3d(0, 0, 40)};
  start(vector3d(0, 0, 40));
  std::srand(7);
  int other = 0;
  constexpr int trials = 2000;
  for (int i = 0; i < trials; ++i) {
    layer->set_stuck_progression(1);
    layer->flags |= stuck_step;
    ASSERT_EQ(step(), EXIT_WITH_OBSTACLE_HOP);
    const int32_t side = int_param("stuck_obstacle_sidestep_dir");
    ASSERT_TRUE(side == 1 || side == 2);
    if (side == 2) {
      ++other;
      EXPECT_EQ(layer->get_stuck_progression(), 2);
    }
    EXPECT_EQ(int_param("current_obstacle_avoid_type"), 2);
    EXPECT_EQ(int_param("current_obstacle_avoid_flags"), 0x92);
    EXPECT_EQ(layer->flags & stuck_step, 0u);
  }
  EXPECT_NEAR(static_cast<float>(other) / trials, 0.3f, 0.03f);
}

// Stuck progression 3 throws the actor 30 back along its way and 20 up; with
// a direct goto the report is dropped.
TEST_F(SwiftLocomotion, EscapeLeapGoesBackAndUpUnlessTheGotoIsDirect) {
  kit->path_route = {vector3d(0, 0, 40)};
  start(vector3d(0, 0, 40));
  const vector3d at = kit->position();
  layer->set_stuck_progression(3);
  layer->flags |= stuck_step;
  EXPECT_EQ(step(), EXIT_WITH_JUMP);
  EXPECT_NEAR(path.landing_point.x, at.x, 1e-4f);
  EXPECT_NEAR(path.landing_point.y, at.y + 20.0f, 1e-4f);
  EXPECT_NEAR(path.landing_point.z, at.z - 30.0f, 1e-4f);
  EXPECT_EQ(int_param("superleap_dest_is_ground"), 1);
  EXPECT_EQ(int_param("current_leap_is_superleap"), 1);

  path.point_kind_valid = 0;
  layer->set_direct_goto(true);
  layer->set_stuck_progression(3);
  layer->flags |= stuck_step;
  EXPECT_EQ(step(), NO_EXIT);
  EXPECT_EQ(layer->flags & stuck_step, 0u);
}

// Random leaps: never at chance 0; at chance 1, with leaping allowed, a
// point 50 away on flat ground becomes a leap point one unit ahead landing
// 40 away; a special point 11 away is 9 after its margin, below the minimum.
TEST_F(SwiftLocomotion, RandomLeapTurnsTheCurrentPointIntoALeap) {
  kit->path_route = {vector3d(0, 0, 50)};
  start(vector3d(0, 0, 50));
  layer->params().set_int(h("locomotion_allow_leap"), 1);
  const vector3d at = kit->position();
  struct {
    float chance;
    float ahead;
    uint32_t kind;
    bool leaps;
  } cases[] = {{0.0f, 50.0f, 0, false}, {1.0f, 50.0f, 0, true}, {1.0f, 11.0f, 1, false}, {1.0f, 11.0f, 0, true}};
  for (const auto& c : cases) {
    layer->params().set_float(h("loco_leap_from_floor_chance"), c.chance);
    layer->params().set_int(h("loco_leap_check_this_frame"), 1);
    path.point_kind = c.kind;
    path.landing_point = vector3d();
    path.set_current_point(vector3d_add(at, vector3d(0, 0, c.ahead)), at, true);
    kit->place(at, vector3d(0, 0, 1));
    EXPECT_EQ(step(), NO_EXIT);
    EXPECT_EQ(int_param("loco_leap_check_this_frame"), 0);
    if (!c.leaps) {
      EXPECT_EQ(path.get_point_kind(), c.kind) << c.chance << " " << c.ahead;
      continue;
    }
    EXPECT_EQ(path.get_point_kind(), 10u) << c.ahead;
    EXPECT_NEAR(path.current_point.z, at.z + 1.0f, 1e-4f);
    EXPECT_NEAR(path.landing_point.z, at.z + std::min(c.ahead, 40.0f), 1e-4f);
  }
}

// A transition point reached records its kind, normal and attach point on
// the layer and exits with EXIT_WITH_TRANSITION; a point on the surface the
// actor stands on goes on without an exit and asks for a new path.
TEST_F(SwiftLocomotion, TransitionPointsExitUnlessOnTheSameSurface) {
  kit->path_route = {vector3d(0, 0, 40), vector3d(0, 10, 41)};
  start(vector3d(0, 10, 41));
  const vector3d at = kit->position();
  path.point_kind = 3;
  path.set_current_point(at, at, true);
  path.surface_up = vector3d(0, 0, -1);
  path.transition_point = vector3d(0, 0.5f, 40);
  EXPECT_EQ(step(), EXIT_WITH_TRANSITION);
  EXPECT_EQ(layer->current_point_kind, 3);
  EXPECT_EQ(layer->point_surface_normal.z, -1.0f);
  EXPECT_EQ(layer->transition_attach_point.y, 0.5f);
  EXPECT_EQ(layer->surface_normal.z, -1.0f);
  EXPECT_EQ(path.fresh_leg, 1);

  layer->set_surface_normal(vector3d(0, 1, 0), true);
  path.fresh_leg = 0;
  path.point_kind = 3;
  path.set_current_point(at, at, true);
  path.surface_up = vector3d(0, 1, 0);
  layer->repath_requested = 0;
  EXPECT_EQ(step(), NO_EXIT);
  EXPECT_EQ(layer->repath_requested, 1);
  EXPECT_EQ(last_float(als_var::DESIRED_SPEED), 0.0f);
}

// An obstacle met while running: the obstacle probe's reaction ends the
// state with the hop exit, or with the break exit for a break reaction.
TEST_F(SwiftLocomotion, AnObstacleAheadEndsTheRunWithItsReaction) {
  kit->path_route = {vector3d(0, 0, 40)};
  start(vector3d(0, 0, 40));
  ASSERT_NE(state(), nullptr);
  // The obstacle list is read from the current resource context.
  bind_param_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  pack_writer w;
  w.add("dvx_default_obstacle_list", default_values_resource_type,
        default_values_image({als_param_desc::of_int("crate", 0x1 | 0x40)}));
  auto pack = std::make_unique<pack_test::loaded_pack>(w);
  auto context = std::make_unique<resource_context_scope>(&pack->slot);
  ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
  ai_test::ai_actor crate("crate");
  crate.type_hash = h("crate");
  physical_interface* physical = create_physical_interface_on_demand(&kit->actor);
  ASSERT_NE(physical, nullptr);

  struct row {
    const char* what;
    int32_t hop, breaks;
    uint32_t exit;
  };
  const row rows[] = {
      {"a hop", 1, 0, EXIT_WITH_OBSTACLE_HOP},
      {"a break", 0, 1, EXIT_WITH_OBSTACLE_BREAK},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layer->params().set_int(h("obstacle_hop_type"), r.hop);
    layer->params().set_int(h("obstacle_sidestep_type"), 0);
    layer->params().set_int(h("obstacle_break_type"), r.breaks);
    physical->set_bit(physical_interface::flag_attached_5, true);
    physical->set_linked_entity(&crate);
    physical->held_contact_normal = vector3d(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(step(), r.exit);
  }
  physical->set_linked_entity(nullptr);
  pack->slot.unload_step(nullptr);
  context.reset();
  pack.reset();
  resource_handler_table_reset();
}

}  // namespace
