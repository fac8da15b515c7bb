#include "ai/locomotion/flight/fast_flyer_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/flight/flight_test_support.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/als_variable_names.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using flight_test::expect_near;

using static_world_test::box_leaf;

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr float dt = 1.0f / 30.0f;
const vector3d start_at(0, 10, 0);
const vector3d destination(0, 10, 40);

// A wall across the way from the start to the destination, and a box far
// off that lies in no line the tests fly.
std::vector<static_box_leaf_desc> wall_across() { return {box_leaf(vector3d(-20, 0, 20), vector3d(20, 30, 21))}; }
std::vector<static_box_leaf_desc> nothing_between() { return {box_leaf(vector3d(50, 0, 50), vector3d(51, 1, 51))}; }

// A fast flyer of the locomotion kit: the swift flight layer active, its
// machine ("swift_flight_layer") running the fast-flyer state on the core's
// own path request, which the kit's scripted searches answer.
class FastFlyer : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    make_flyer();
  }
  // A fresh kit and fast-flyer layer (the old ones go first).
  void make_flyer() {
    if (kit) kit->core->path = nullptr;
    kit.reset();
    loco_kit_options o;
    o.with_biped_layer = false;
    o.start = start_at;
    kit = std::make_unique<loco_kit>(o);
    layer = new swift_flight_layer_inode();
    layer->post_unmash();
    ASSERT_EQ(kit->core->add_inode(layer), layer);
    layer->set_owner(kit->core);
    kit->core->locomotion_layer = layer;
    layer->make_active();
    // The state's obstacle reactions need a physics contact; none here.
    set("disable_obstacle_avoidance", 1);
    kit->core->path = &path;
  }
  void TearDown() override {
    kit->core->path = nullptr;
    kit.reset();
    entity_test::world_fixture::TearDown();
  }

  // A goto toward the destination with a new path allowed at once, run
  // until the state is active.
  void start() {
    layer->flags |= loco_flags::repath_wait_restarted;
    ASSERT_TRUE(kit->navigate_to(destination));
    // The request builds a new machine at the next frame.
    kit->core->frame_advance(dt);
    for (int i = 0; i < 10 && state() == nullptr; ++i) kit->core->frame_advance(dt);
    ASSERT_NE(state(), nullptr);
  }
  swift_fly_locomotion_state* state() const {
    state_machine* m = kit->core->locomotion_machine;
    enhanced_state* s = m != nullptr ? m->get_current_state() : nullptr;
    return s != nullptr && s->is_a(swift_fly_locomotion_state::mash_class_hash)
               ? static_cast<swift_fly_locomotion_state*>(s)
               : nullptr;
  }
  void set(const char* name, float v) { layer->params().set_float(h(name), v); }
  void set(const char* name, int32_t v) { layer->params().set_int(h(name), v); }
  float get(const char* name) const { return layer->params().get_float(h(name), -999.0f, nullptr); }
  // The last write of a float parameter of the base layer (NaN for none
  // since `from`).
  float last_float(uint32_t index, size_t from = 0) const {
    float v = std::nanf("");
    const auto& writes = kit->anim.base.float_writes;
    for (size_t i = from; i < writes.size(); ++i)
      if (writes[i].first == index) v = writes[i].second;
    return v;
  }

  std::unique_ptr<loco_kit> kit;
  swift_flight_layer_inode* layer = nullptr;
  ai_path path;
};

TEST(FastFlyerClass, NamesItsAncestors) {
  swift_fly_locomotion_state s;
  EXPECT_EQ(s.get_class_hash(), h("swift_fly_locomotion_state"));
  EXPECT_TRUE(s.derives_from(h("enhanced_state")));
}

// Activation with a free line of sight makes a one-leg route toward the
// destination without a search; a blocked line asks the path for one.
TEST_F(FastFlyer, AFreeLineMakesAStraightRouteWithoutASearch) {
  struct row {
    const char* what;
    std::vector<static_box_leaf_desc> scene;
    bool direct;
    uint32_t searches;
  };
  const row rows[] = {
      {"clear", nothing_between(), true, 0},
      {"blocked", wall_across(), false, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    static_world_test::loaded_world world(r.scene);
    ASSERT_TRUE(world.ok());
    make_flyer();
    start();
    EXPECT_EQ(kit->path_requests, r.searches);
    EXPECT_EQ((layer->flags & swift_flight_layer_inode::direct_route) != 0, r.direct);
    EXPECT_EQ(layer->flags & loco_flags::repath_wait_restarted, 0u);
    if (r.direct) expect_near(path.current_point, destination, 0.0f);
    EXPECT_EQ(layer->params().get_int(h("currently_using_swift"), 0, nullptr), 1);
  }
}

// The standard frame flies at the target: the wanted displacement points
// there, at the goto speed.
TEST_F(FastFlyer, TheStandardFrameFliesAtTheTarget) {
  static_world_test::loaded_world world(nothing_between());
  ASSERT_TRUE(world.ok());
  start();
  EXPECT_EQ(state()->frame_advance(dt), NO_EXIT);
  expect_near(layer->desired_move, vector3d_sub(destination, kit->position()));
  EXPECT_EQ(last_float(als_var::DESIRED_SPEED), layer->get_goto_speed());
}

// At the end of its way (a straight route, so no points left) the standard
// frame stops the flyer and keeps it stopped, also when it drifts off, until
// the stop is lifted; then it flies at the destination again.
TEST_F(FastFlyer, AtTheEndOfItsWayTheFlyerStopsUntilSentOn) {
  static_world_test::loaded_world world(nothing_between());
  start();
  ASSERT_NE(layer->flags & swift_flight_layer_inode::direct_route, 0u);
  kit->place(vector3d(0, 10, 39.7f), vector3d(0, 0, 1));
  EXPECT_EQ(state()->frame_advance(dt), NO_EXIT);
  EXPECT_EQ(layer->params().get_int(h("flag_stop_movement"), 0, nullptr), 1);
  expect_near(layer->desired_move, vector3d(0, 0, 0), 0.0f);
  EXPECT_EQ(last_float(als_var::DESIRED_SPEED), 0.0f);

  kit->place(vector3d(0, 10, 30), vector3d(0, 0, 1));
  state()->frame_advance(dt);
  expect_near(layer->desired_move, vector3d(0, 0, 0), 0.0f);

  set("flag_stop_movement", 0);
  state()->frame_advance(dt);
  expect_near(layer->desired_move, vector3d(0, 0, 10));
}

// The alternate frame: within 0.5 of the destination the flyer stops; a
// blocked line of sight makes it climb 20 up for 0.5 s before it tries
// again; the line is tested at most once per second.
TEST_F(FastFlyer, TheAlternateFrameStopsClimbsAndTestsTheLineNowAndThen) {
  std::unique_ptr<static_world_test::loaded_world> world =
      std::make_unique<static_world_test::loaded_world>(nothing_between());
  start();
  set("force_alternate_flight_pathing", 1);

  kit->place(vector3d(0, 10, 39.7f), vector3d(0, 0, 1));
  EXPECT_EQ(state()->frame_advance(dt), NO_EXIT);
  expect_near(layer->desired_move, vector3d(0, 0, 0), 0.0f);
  EXPECT_EQ(last_float(als_var::DESIRED_SPEED), 0.0f);

  // Clear: tested on the first frame, then not for a second even when a
  // wall goes up across the way.
  kit->place(start_at, vector3d(0, 0, 1));
  set("alternate_flight_raycast_timer", 0.0f);
  state()->frame_advance(dt);
  EXPECT_EQ(get("alternate_flight_raycast_timer"), 1.0f);
  expect_near(layer->desired_move, vector3d_sub(destination, start_at));
  world.reset();  // one loaded world at a time
  world = std::make_unique<static_world_test::loaded_world>(wall_across());
  int frames_flying = 1;
  while (frames_flying < 60 && get("obstacle_avoidance_timer") <= 0.0f) {
    state()->frame_advance(dt);
    ++frames_flying;
  }
  EXPECT_NEAR(frames_flying, 32, 1) << "the line is tested again a second after the first test";

  // The climb: straight up for 0.5 s, the line not tested meanwhile.
  int frames_climbing = 0;
  while (frames_climbing < 60 && get("obstacle_avoidance_timer") > 0.0f) {
    state()->frame_advance(dt);
    expect_near(layer->desired_move, vector3d(0, 20, 0), 0.0f);
    EXPECT_EQ(get("alternate_flight_raycast_timer"), 0.0f);
    ++frames_climbing;
  }
  EXPECT_NEAR(frames_climbing, 15, 1);
}

// The turn rate multiplier while heading for the target: 4/d + 1 within 10
// units, 5 within 1, 1000 once "close_to_dest_duration" was spent within 6;
// moving away leaves it unwritten and the timer at 0.
TEST_F(FastFlyer, TheFlyerTurnsFasterNearItsTarget) {
  start();
  struct row {
    const char* what;
    float distance;
    float timer;
    vector3d reference;
    float multiplier;  // NaN: not written
    float timer_after;
  };
  const vector3d ahead(0, 0, 1);
  const float none = std::nanf("");
  const row rows[] = {
      {"far", 20.0f, 0.0f, ahead, none, 0.0f},
      {"within 10", 5.0f, 0.0f, ahead, 1.8f, dt},
      {"within 1", 0.5f, 0.2f, ahead, 5.0f, 0.2f + dt},
      {"a while within 6", 3.0f, 0.5f, ahead, 1000.0f, 0.5f + dt},
      {"moving away", 3.0f, 0.5f, vector3d(0, 0, -1), none, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set("close_to_dest_timer", r.timer);
    const size_t from = kit->anim.base.float_writes.size();
    state()->move(ahead, 1.0f, destination, r.reference, r.distance, r.distance, 0.0f, dt);
    const float k = last_float(als_var::TURN_RATE_MULTIPLIER, from);
    if (std::isnan(r.multiplier))
      EXPECT_TRUE(std::isnan(k)) << k;
    else
      EXPECT_NEAR(k, r.multiplier, 1e-4f);
    EXPECT_NEAR(get("close_to_dest_timer"), r.timer_after, 1e-6f);
  }
}

// Leaving the state stops the flyer at once and ends the hop delay count.
TEST_F(FastFlyer, DeactivationStopsTheFlyer) {
  static_world_test::loaded_world world(nothing_between());
  start();
  EXPECT_NE(layer->flags & loco_flags::hop_delay_running, 0u);
  state()->frame_advance(dt);
  ASSERT_GT(layer->desired_move.length(), 1.0f);
  // A stop reaches the flyer in use through its flag: the machine stays.
  EXPECT_TRUE(kit->core->stop_locomotion());
  EXPECT_EQ(layer->params().get_int(h("flag_stop_movement"), 0, nullptr), 1);
  ASSERT_NE(state(), nullptr);
  kit->core->locomotion_machine->request_shutdown();
  kit->core->frame_advance(dt);
  EXPECT_EQ(state(), nullptr);
  expect_near(layer->desired_move, vector3d(0, 0, 0), 0.0f);
  EXPECT_EQ(layer->flags & loco_flags::hop_delay_running, 0u);
}

}  // namespace
