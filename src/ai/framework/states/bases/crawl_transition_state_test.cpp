#include "ai/framework/states/bases/crawl_transition_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/crawl/crawl_kit_test_support.h"
#include "ai/data/state_graph.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/als_variable_names.h"
#include "entity/events/event_callback.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/player/player_interface.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

using crawl_kit_test::expect_near;

constexpr float frame_time = 1.0f / 30.0f;
const vector3d world_up(0, 1, 0);

class CrawlTransition : public crawl_kit_test::crawl_fixture {
 protected:
  void SetUp() override {
    crawl_fixture::SetUp();
    make();
  }

  // The corner test's result: the attach point and normal in the corner
  // probe, the kind of move in the layer's flags.
  void prepared(const vector3d& normal, bool external = false, bool second = false) {
    kit->crawl->transition_line.set_hit(vector3d_add_scaled(kit->position(), kit->axis(2), 1.0f), normal, 0);
    kit->crawl->transition_outer_edge = external ? 1 : 0;
    kit->crawl->transition_second_surface = second ? 1 : 0;
  }
  crawl_transition_state* enter() {
    enhanced_state* s = kit->enter("transition");
    return s != nullptr && s->is_a(crawl_transition_state::mash_class_hash) ? static_cast<crawl_transition_state*>(s)
                                                                            : nullptr;
  }
  float last_float(uint32_t index) const {
    float v = NAN;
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
  // The base layer plays the move, or leaves it.
  void animation_leaves(bool leaving) {
    const uint32_t move = string_hash("Crawl_Transition").value;
    kit->anim.base.current = move;
    kit->anim.base.leaving = leaving ? move : 0;
  }
};

// Floor to wall: the move's geometry goes to the animation, the actor lets
// go of standing and gravity while the layer reports the transition, and
// leaving the state gives both back.
TEST_F(CrawlTransition, TheMoveHoldsStandingAndGravityOffUntilItIsLeft) {
  kit->pose(vector3d(0, 0.5f, 0), world_up, vector3d(0, 0, 1));
  prepared(vector3d(0, 0, -1));
  kit->physical->set_gravity_enabled(true);
  kit->physical->set_velocity(vector3d(0, -2.0f, 0));
  kit->standing->set_bit(standing_interface::flag_allow_manage, true);
  kit->als->set_float_param(als_var::CRAWL_TYPE, 1.0f, 0);  // the corner test's tight request
  crawl_transition_state* s = enter();
  ASSERT_NE(s, nullptr);

  ASSERT_FALSE(kit->anim.base.requests.empty());
  EXPECT_EQ(kit->anim.base.requests.back().name, string_hash("Crawl_Transition").value);
  expect_near(last_vector(als_var::DESIRED_FORWARD_VECTOR), vector3d(0, 0, 1));
  expect_near(last_vector(als_var::ATTACH_NORMAL), vector3d(0, 0, -1));
  EXPECT_NEAR(last_float(als_var::CRAWL_APPROACH_ANGLE), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(last_float(als_var::CRAWL_APPROACH_VERT_VELOCITY), -2.0f);
  EXPECT_EQ(last_float(als_var::CRAWL_TYPE), 0.0f) << "the tight request is taken up";
  EXPECT_FALSE(kit->gravity());
  EXPECT_EQ(kit->crawl->in_transition, 1);
  EXPECT_NE(kit->standing->flags & standing_interface::flag_adv_standing, 0u) << "onto a wall";
  EXPECT_EQ(kit->standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_NE(s->turn_events.callback_id, 0u);

  // Another node ends the move without its finish: the actor is still
  // upright, so gravity comes back.
  kit->core->locomotion_machine->goto_state(compute_string_hash("calculate"), 0, NO_EXIT);
  EXPECT_TRUE(kit->gravity());
  EXPECT_EQ(kit->crawl->in_transition, 0);
  EXPECT_EQ(kit->standing->flags & standing_interface::flag_adv_standing, 0u);
  EXPECT_NE(kit->standing->flags & standing_interface::flag_allow_manage, 0u);
}

// The approach angle is the arc sine of the actor's side against the new
// surface, in degrees. A probe normal a hair longer than unit puts the dot
// above 1, where the arc sine is clamped to its end.
TEST_F(CrawlTransition, TheApproachAngleIsTheSidesArcSineClampedAtItsEnds) {
  struct row {
    const char* what;
    vector3d normal;
    float degrees;
  } rows[] = {
      {"head-on", vector3d(0, 0, -1), 0.0f},
      {"from the left at 45", vector3d(-0.70710678f, 0, -0.70710678f), 45.0f},
      {"from the right at 45", vector3d(0.70710678f, 0, -0.70710678f), -45.0f},
      {"along the side", vector3d(-1, 0, 0), 90.0f},
      {"along the side, over-long normal", vector3d(-1.0000004f, 0, 0), 90.0f},
  };
  float along_side = NAN;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kit->pose(vector3d(0, 0.5f, 0), world_up, vector3d(0, 0, 1));
    prepared(r.normal);
    ASSERT_NE(enter(), nullptr);
    const float angle = last_float(als_var::CRAWL_APPROACH_ANGLE);
    EXPECT_NEAR(angle, r.degrees, 2e-3f);
    if (r.normal.x == -1.0f) along_side = angle;
    if (r.normal.x < -1.0f) {
      EXPECT_FLOAT_EQ(angle, along_side) << "no fold back past the end";
    }
  }
}

// How the actor ends on the new surface, by the kind of move; the answer
// names the stand only for an actor that ends upright.
TEST_F(CrawlTransition, TheFinishSquaresTheActorToTheNewSurface) {
  struct row {
    const char* what;
    vector3d up, forward, normal;
    bool external, second;
    vector3d up_after, forward_after;
    uint32_t code;
  } rows[] = {
      {"floor to wall, facing it: climbs straight up", world_up, vector3d(0, 0, 1), vector3d(0, 0, -1), false, false,
       vector3d(0, 0, -1), world_up, EXIT_WITH_SUCCESS},
      {"floor to wall along it: the forward stays", world_up, vector3d(1, 0, 0), vector3d(0, 0, -1), false, false,
       vector3d(0, 0, -1), vector3d(1, 0, 0), EXIT_WITH_SUCCESS},
      {"wall to floor head first: faces away from the wall", vector3d(0, 0, -1), vector3d(0, -1, 0), world_up, false,
       false, world_up, vector3d(0, 0, -1), EXIT_WITH_STAND},
      {"wall to floor along the wall", vector3d(0, 0, -1), vector3d(1, 0, 0), world_up, false, false, world_up,
       vector3d(1, 0, 0), EXIT_WITH_STAND},
      {"onto a tilted floor facing steeply down: the old up leads", vector3d(0, 0.312f, 0.95f),
       vector3d(0, -0.95f, 0.312f), vector3d(0, 0.71f, 0.704f), false, false, world_up, vector3d(0, 0, 1),
       EXIT_WITH_STAND},
      {"outer edge head-on: the old up reversed", world_up, vector3d(0, 0, 1), vector3d(0, 0, 1), true, false,
       vector3d(0, 0, 1), vector3d(0, -1, 0), EXIT_WITH_SUCCESS},
      {"over a thin top onto its far face: the facing reversed", vector3d(0, 0, -1), world_up, vector3d(0, 0, 1),
       true, true, vector3d(0, 0, 1), vector3d(0, -1, 0), EXIT_WITH_SUCCESS},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kit->pose(vector3d(0, 2.0f, 0), r.up, r.forward);
    prepared(r.normal, r.external, r.second);
    animation_leaves(false);
    crawl_transition_state* s = enter();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->frame_advance(frame_time), NO_EXIT) << "the animation still plays the move";
    animation_leaves(true);
    ASSERT_EQ(s->frame_advance(frame_time), r.code);
    vector3d normal_up = r.up_after;
    normal_up.normalize();
    expect_near(kit->axis(1), normal_up);
    expect_near(kit->axis(2), r.forward_after);
    expect_near(kit->position(), vector3d(0, 2.0f, 0));
    // What follows the move starts from the new frame.
    expect_near(last_vector(als_var::DESIRED_MOVEMENT_DIR), r.forward_after);
    expect_near(last_vector(als_var::DESIRED_UP_VECTOR), normal_up);
  }
}

// A hero-driven actor leaves once the animation's early-exit mark has come
// and the stick is pushed at least 0.1; either alone keeps the move going.
TEST_F(CrawlTransition, ThePlayerSteersOutAfterTheEarlyExitMark) {
  auto* player = new player_interface();
  interface_table_insert(kit->actor.interfaces, player);
  alignas(8) uint8_t stick[player_axis_control_bytes] = {};
  player->axis_controls[0] = reinterpret_cast<player_axis_control*>(stick);
  auto push = [&](float magnitude) { std::memcpy(stick + player_axis_magnitude_offset, &magnitude, sizeof magnitude); };
  struct row {
    const char* what;
    int marks;
    float magnitude;
    uint32_t code;
  } rows[] = {
      {"mark and stick", 1, 0.1f, EXIT_WITH_SUCCESS},
      {"stick without the mark", 0, 1.0f, NO_EXIT},
      {"mark, stick barely touched", 2, 0.09f, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kit->pose(vector3d(0, 0.5f, 0), world_up, vector3d(0, 0, 1));
    prepared(vector3d(0, 0, -1));
    crawl_transition_state* s = enter();
    ASSERT_NE(s, nullptr);
    animation_leaves(false);
    for (int i = 0; i < r.marks; ++i) kit->actor.raise_event(event_id::EARLY_EXIT_SWITCH_TIME);
    push(r.magnitude);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
  }
  player->axis_controls[0] = nullptr;
}

// In water, an actor that ends facing level or down (as on any floor)
// swims on where the graph names a follow-up for it; without the follow-up
// it stands.
TEST_F(CrawlTransition, InWaterTheMoveEndsSwimmingWhereTheGraphSwims) {
  pack_writer w;
  w.add("crawl_water.ASG", loco_graph_resource_type,
        state_graph_image_from_text(
            ">swims: class=crawl_transition_state on_success=swims on_stand=swims on_swim=swims\n"
            "stands: class=crawl_transition_state on_success=swims on_stand=swims\n"));
  pack_test::loaded_pack pack(w);
  pack.load_in_steps();
  const resource_key key(compute_string_hash("crawl_water"), loco_graph_resource_type);
  state_graph* graph = find_state_graph(key, &pack.slot);
  ASSERT_NE(graph, nullptr);
  state_machine machine(kit->core, graph, key);
  struct row {
    const char* what;
    const char* node;
    bool in_water;
    uint32_t code;
  } rows[] = {
      {"in water", "swims", true, EXIT_WITH_SWIM},
      {"in water, no swim follow-up", "stands", true, EXIT_WITH_STAND},
      {"out of water", "swims", false, EXIT_WITH_STAND},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kit->core->water_boxes.clear();
    if (r.in_water) kit->core->water_boxes.push_back(kit->actor.handle);
    kit->pose(vector3d(0, 0.5f, 0), vector3d(0, 0, -1), world_up);  // head first down a wall
    prepared(world_up);
    const state_graph_node* node = graph->find_node(compute_string_hash(r.node));
    ASSERT_NE(node, nullptr);
    std::unique_ptr<enhanced_state> s(create_state_from_hash(node->class_hash));
    ASSERT_NE(s, nullptr);
    s->activate(&machine, node, nullptr, 0);
    animation_leaves(true);
    EXPECT_EQ(s->frame_advance(frame_time), r.code);
    EXPECT_LE(kit->axis(2).y, 0.0f);
    s->deactivate(nullptr);
  }
  kit->core->water_boxes.clear();
  pack.unload_in_steps();
}

}  // namespace
