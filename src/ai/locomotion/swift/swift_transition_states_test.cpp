#include "ai/locomotion/swift/swift_transition_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/locomotion/swift/swift_actor_test_support.h"
#include "ai/locomotion/swift/swift_kit_test_support.h"
#include "ai/locomotion/swift/swift_locomotion_state.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "anim/als/als_variable_names.h"
#include "core/base/service_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
constexpr float dt = 1.0f / 30.0f;
constexpr uint32_t wall_flag = standing_interface::flag_adv_standing;
const vector3d up(0.0f, 1.0f, 0.0f);

TEST(SwiftTransitionFacing, FollowsTheKindTable) {
  const vector3d forward(0.0f, 0.0f, 1.0f), old_up(-1.0f, 0.0f, 0.0f);
  struct row {
    uint32_t kind;
    vector3d facing;
  } rows[] = {
      {0, forward},           {1, up},      {2, old_up},      {3, {1, 0, 0}},  {4, {0, -1, 0}},
      {5, old_up},            {6, {1, 0, 0}}, {7, old_up},    {8, {0, -1, 0}}, {9, up},
      {10, forward},          {11, {1, 0, 0}}, {12, {1, 0, 0}}, {13, up},      {14, old_up},
      {15, forward},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    const vector3d f = transition_facing(r.kind, forward, old_up);
    EXPECT_EQ(f.x, r.facing.x);
    EXPECT_EQ(f.y, r.facing.y);
    EXPECT_EQ(f.z, r.facing.z);
    EXPECT_EQ(transition_ends_on_ground(r.kind), r.kind == 2 || r.kind == 3 || r.kind == 14);
  }
}

// "routed" names a follow-up for every exit the transition may take,
// "plain" for none; the falls likewise for the ground splat.
const char* const graph_text =
    "plain: class=swift_crawl_transition_state\n"
    "routed: class=swift_crawl_transition_state on_success=next on_jump=next on_stand=next on_swim=next\n"
    "fall: class=swift_crawl_jump_fly_transition_state on_success=next on_ground_splat=next\n"
    "fall_plain: class=swift_crawl_jump_fly_transition_state\n"
    "next: class=enhanced_state\n";

bool damage_dealt = false;
std::vector<float>* fall_speeds = nullptr;

// A swift actor with physics and standing, at a surface change: its layer
// holds the kind and the two normals as the swift locomotion state leaves
// them; the states run under a machine of the graph above.
class SwiftTransition : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    bind_ai_state_classes();
    pack_writer w;
    w.add("SWIFT_TRANSITIONS.ASG", state_graph_resource_type, state_graph_image_from_text(graph_text));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    const resource_key key(h("SWIFT_TRANSITIONS"), state_graph_resource_type);
    graph = find_state_graph(key, &pack->slot);
    ASSERT_NE(graph, nullptr);
    swift = std::make_unique<swift_test::swift_actor>();
    swift->machine = std::make_unique<state_machine>(swift->a.core, graph, key);
    swift->a.core->path = &path;
    layer = swift->layer;
    physical = create_physical_interface_on_demand(&swift->a);
    standing = create_standing_interface_on_demand(&swift->a);
    swift->anim.base.current = h("Idle_Walk_Run");

    ai_damage_services fly = ai_damage();
    fly.landing_fall_damage = [](actor*, float speed) {
      fall_speeds->push_back(speed);
      return damage_dealt;
    };
    damage = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, fly);
    fall_speeds = &speeds;
    damage_dealt = false;
  }
  void TearDown() override {
    damage.reset();
    fall_speeds = nullptr;
    swift.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The surface change the locomotion state recorded.
  void change(uint32_t kind, const vector3d& new_normal, const vector3d& old_normal) {
    layer->current_point_kind = static_cast<int32_t>(kind);
    layer->point_surface_normal = new_normal;
    layer->point_up_vector = old_normal;
    layer->transition_attach_point = vector3d(1.0f, 2.0f, 3.0f);
  }
  template <class S>
  std::unique_ptr<S> enter(const char* node) {
    auto s = std::make_unique<S>();
    s->activate(swift->machine.get(), graph->find_node(h(node)), nullptr, 0);
    return s;
  }
  // The animation done with "Crawl_Transition".
  void animation_ends() { swift->anim.base.leaving = h("Crawl_Transition"); }
  bool requested(const char* name) const {
    for (const als_stand_in::request_record& r : swift->anim.base.requests)
      if (r.name == h(name)) return true;
    return false;
  }
  bool wrote_float(uint32_t index, float* value = nullptr) const {
    bool seen = false;
    for (const auto& [i, v] : swift->anim.base.float_writes)
      if (i == index) {
        seen = true;
        if (value != nullptr) *value = v;
      }
    return seen;
  }
  vector3d last_vector(uint32_t index) const {
    vector3d v(NAN, NAN, NAN);
    for (const auto& [i, value] : swift->anim.base.vector_writes)
      if (i == index) v = value;
    return v;
  }
  bool gravity_on() const { return (physical->flags & physical_interface::flag_gravity) != 0; }
  bool on_wall() const { return (standing->flags & wall_flag) != 0; }

  std::unique_ptr<pack_test::loaded_pack> pack;
  state_graph* graph = nullptr;
  std::unique_ptr<swift_test::swift_actor> swift;
  swift_surface_layer_inode* layer = nullptr;
  ai_path path;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
  std::unique_ptr<scoped_install<ai_damage_services>> damage;
  std::vector<float> speeds;
};

}  // namespace

// Ground to wall: the animation gets the geometry, the actor climbs head
// first (world up), lets go of the floor and loses gravity, and the path
// follows the wall at once; after the transition it stays on the wall
// without gravity.
TEST_F(SwiftTransition, GroundToWallClimbsHeadFirstAndStaysOffGravity) {
  const vector3d wall(0.0f, 0.0f, -1.0f);
  change(1, wall, up);
  layer->params().set_int(h("horizontal_trans_direction"), 2);
  physical->set_gravity_enabled(true);
  physical->set_velocity(vector3d(0.0f, -3.0f, 4.0f));
  swift->place(vector3d(0.0f, 0.0f, 0.0f), up, vector3d(0.6f, 0.0f, 0.8f));
  auto s = enter<swift_crawl_transition_state>("routed");
  EXPECT_EQ(s->als_inactive, 0);
  EXPECT_EQ(last_vector(als_var::DESIRED_FORWARD_VECTOR).y, 1.0f);
  EXPECT_EQ(layer->transition_facing.y, 1.0f);
  EXPECT_EQ(last_vector(als_var::ATTACH_NORMAL).z, -1.0f);
  EXPECT_EQ(last_vector(als_var::ATTACH_POINT).y, 2.0f);
  float v = 0.0f;
  ASSERT_TRUE(wrote_float(als_var::SURFACE_TRANSITION_TYPE, &v));
  EXPECT_EQ(v, 1.0f);
  ASSERT_TRUE(wrote_float(als_var::WALL_TRANSITION_DIRECTION, &v));
  EXPECT_EQ(v, 2.0f);
  ASSERT_TRUE(wrote_float(als_var::CRAWL_APPROACH_VERT_VELOCITY, &v));
  EXPECT_EQ(v, -3.0f);
  // The actor's x axis (0.8, 0, -0.6) against the wall's inward direction.
  ASSERT_TRUE(wrote_float(als_var::CRAWL_APPROACH_ANGLE, &v));
  EXPECT_NEAR(v, -std::asin(0.6) * 57.29578, 0.05);
  ASSERT_TRUE(wrote_float(als_var::CRAWL_TYPE, &v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(requested("Crawl_Transition"));
  EXPECT_TRUE(swift->anim.system.updated);
  swift->anim.base.current = h("Crawl_Transition");
  EXPECT_EQ(layer->surface_normal.z, -1.0f);
  EXPECT_EQ(path.surface_up.z, -1.0f);
  EXPECT_EQ(layer->params().get_int(h("has_crawl_transitioned"), 0, nullptr), 1);
  EXPECT_EQ(layer->in_transition, 1);
  EXPECT_TRUE(on_wall());
  EXPECT_EQ(standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_FALSE(gravity_on());

  swift->anim.base.time_left = 0.5f;
  EXPECT_EQ(s->frame_advance(dt), uint32_t{NO_EXIT}) << "the animation still plays";
  animation_ends();
  EXPECT_EQ(s->frame_advance(dt), uint32_t{EXIT_WITH_SUCCESS}) << "on the wall: no standing exit";
  EXPECT_NEAR(swift->axis(1).z, -1.0f, 1e-5f);
  EXPECT_NEAR(last_vector(als_var::DESIRED_UP_VECTOR).z, -1.0f, 1e-5f);
  layer->params().set_float(h("time_since_last_transition"), 9.0f);
  s->deactivate(nullptr);
  EXPECT_FALSE(gravity_on());
  EXPECT_TRUE(on_wall());
  EXPECT_EQ(layer->in_transition, 0);
  EXPECT_EQ(layer->params().get_float(h("time_since_last_transition"), -1.0f, nullptr), 0.0f);
}

// The exit follows the surface the actor ends on and what the graph
// routes: off a wall onto ground or a roof it jumps, upright it stands, in
// water facing down it swims; gravity returns only on ground.
TEST_F(SwiftTransition, TheExitAndGravityFollowTheNewSurface) {
  const vector3d wall(-1.0f, 0.0f, 0.0f);
  struct row {
    const char* what;
    uint32_t kind;
    vector3d normal, old_normal;
    const char* node;
    bool water;
    uint32_t exit;
    bool gravity;
  } rows[] = {
      {"wall to ground", 2, up, wall, "routed", false, EXIT_WITH_JUMP, true},
      {"wall to ground, jump not routed", 2, up, wall, "plain", false, EXIT_WITH_SUCCESS, true},
      {"wall to roof", 3, up, wall, "routed", false, EXIT_WITH_JUMP, true},
      {"simple wall to ground", 14, up, wall, "routed", false, EXIT_WITH_STAND, true},
      {"wall to wall", 5, {0, 0, -1}, wall, "routed", false, EXIT_WITH_SUCCESS, false},
      {"into water, facing down", 5, {0, 0, -1}, wall, "routed", true, EXIT_WITH_SWIM, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    swift->a.core->water_boxes.clear();
    if (r.water) swift->a.core->water_boxes.push_back(7);
    // On the old wall, facing down it (so the forward's y is negative).
    swift->place(vector3d(0.0f, 5.0f, 0.0f), r.old_normal, vector3d(0.0f, -1.0f, 0.0f));
    change(r.kind, r.normal, r.old_normal);
    swift->anim.base.leaving = 0;
    physical->set_gravity_enabled(true);
    auto s = enter<swift_crawl_transition_state>(r.node);
    EXPECT_FALSE(gravity_on());
    animation_ends();
    EXPECT_EQ(s->frame_advance(dt), r.exit);
    s->deactivate(nullptr);
    EXPECT_EQ(gravity_on(), r.gravity);
    EXPECT_EQ(on_wall(), !r.gravity);
  }
  swift->a.core->water_boxes.clear();
}

// The re-seat: facing into or away from the new surface by more than 0.8
// the old up leads (reversed over an outer wall-to-wall edge); at 0.8
// exactly the forward stays the heading. Up is the new normal either way.
TEST_F(SwiftTransition, TheReseatTakesTheOldUpOnlyPastADotOfPointEight) {
  const float s85 = std::sqrt(1.0f - 0.85f * 0.85f);
  struct row {
    const char* what;
    uint32_t kind;
    vector3d normal;
    float facing_y;  // of the actor's forward after the re-seat
  } rows[] = {
      {"|dot| 0.85", 5, {s85, 0.0f, -0.85f}, 1.0f},
      {"|dot| 0.85 over an outer edge", 6, {s85, 0.0f, -0.85f}, -1.0f},
      {"|dot| 0.85 facing away", 5, {-s85, 0.0f, 0.85f}, 1.0f},
      {"|dot| 0.8", 5, {0.6f, 0.0f, -0.8f}, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    swift->place(vector3d(2.0f, 0.0f, 0.0f), up, vector3d(0.0f, 0.0f, 1.0f));
    change(r.kind, r.normal, up);
    swift->anim.base.leaving = 0;
    auto s = enter<swift_crawl_transition_state>("plain");
    animation_ends();
    EXPECT_EQ(s->frame_advance(dt), uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_NEAR(swift->axis(1).x, r.normal.x, 1e-5f);
    EXPECT_NEAR(swift->axis(1).z, r.normal.z, 1e-5f);
    EXPECT_NEAR(swift->axis(2).y, r.facing_y, 1e-5f);
    EXPECT_EQ(swift->axis(3).x, 2.0f) << "turned where it stands";
    EXPECT_NEAR(last_vector(als_var::DESIRED_FORWARD_VECTOR).y, r.facing_y, 1e-5f);
    s->deactivate(nullptr);
  }
}

// After a transition that does not end on ground the layer's parameters may
// set the wall blend: the "up" value after ground to wall, the "down" value
// after roof to wall (0.5 by default; a negative one leaves the blend
// alone), the layer's last blend otherwise; never after one onto ground.
TEST_F(SwiftTransition, ThePostTransitionBlendComesByKindAndANegativeOneIsLeftAlone) {
  const vector3d wall(-1.0f, 0.0f, 0.0f);
  struct row {
    const char* what;
    uint32_t kind;
    bool set_down;
    float down;
    bool written;
    float blend;
  } rows[] = {
      // first, while the layer has no "down" value of its own
      {"roof to wall, default", 4, false, 0.0f, true, 0.5f},
      {"ground to wall", 1, false, 0.0f, true, 0.25f},
      {"simple ground to wall", 13, false, 0.0f, true, 0.25f},
      {"roof to wall", 4, true, 0.125f, true, 0.125f},
      {"roof to wall, negative", 4, true, -0.5f, false, 0.0f},
      {"wall to wall", 5, false, 0.0f, true, 0.75f},
      {"wall to ground", 2, false, 0.0f, false, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    param_list& p = layer->params();
    p.set_int(h("post_crawl_transition_set_blend"), 1);
    p.set_int(h("post_crawl_transition_set_speed"), 1);
    p.set_float(h("post_crawl_transition_blend_val_up"), 0.25f);
    if (r.set_down) p.set_float(h("post_crawl_transition_blend_val_down"), r.down);
    p.set_float(h("last_crawl_blend_value"), 0.75f);
    change(r.kind, r.kind == 2 ? up : wall, r.kind == 2 ? wall : up);
    auto s = enter<swift_crawl_transition_state>("plain");
    swift->anim.base.float_writes.clear();
    s->deactivate(nullptr);
    float blend = -1.0f;
    EXPECT_EQ(wrote_float(als_var::META_LINEAR_BLEND_AMOUNT_2, &blend), r.written);
    if (r.written) {
      EXPECT_EQ(blend, r.blend);
    }
    EXPECT_EQ(wrote_float(als_var::DESIRED_SPEED), r.kind != 2);
  }
}

// An animation whose base machine does not run cannot play the transition:
// the state ends in its first frame and asks for a forced re-path.
TEST_F(SwiftTransition, AnInactiveAnimationEndsAtOnceWithAForcedRepath) {
  change(1, vector3d(0.0f, 0.0f, -1.0f), up);
  swift->anim.base.running = false;
  layer->repath_requested = 0;
  layer->repath_forced = 0;
  auto s = enter<swift_crawl_transition_state>("routed");
  EXPECT_EQ(s->als_inactive, 1);
  EXPECT_EQ(s->frame_advance(dt), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(layer->repath_requested, 1);
  EXPECT_EQ(layer->repath_forced, 1);
  s->deactivate(nullptr);
}

// The fall off a surface: "falling" at once under 3.75 times the base
// gravity, the layer asking for an upright landing; afterwards gravity is
// 1 and the landing request is gone.
TEST_F(SwiftTransition, TheFallRunsUnderHeavyGravityUntilItEnds) {
  physical->gravity_multiplier = 1.5f;
  auto s = enter<swift_crawl_jump_fly_transition_state>("fall");
  EXPECT_TRUE(requested("falling"));
  EXPECT_TRUE(swift->anim.system.updated);
  EXPECT_EQ(physical->gravity_multiplier, 3.75f);
  EXPECT_EQ(layer->upright_landing, 1);
  EXPECT_EQ(s->get_loco_inode(), layer);
  EXPECT_EQ(s->frame_advance(dt), uint32_t{NO_EXIT});
  s->deactivate(nullptr);
  EXPECT_EQ(physical->gravity_multiplier, 1.0f);
  EXPECT_EQ(layer->upright_landing, 0);
}

// How the fall ends: the standing manager's floor plays "fall_land" and
// ends when it has played; a floor contact of the physics ends at once; a
// contact normal of exactly 0.7 is a wall and the fall goes on. A landing
// that hurts splats where the graph routes it; the fall speed reaches the
// animation either way.
TEST_F(SwiftTransition, TheFallEndsOnAFloorAndAWallChangesNothing) {
  struct row {
    const char* what;
    const char* node;
    bool standing_floor;
    float contact_y;  // 0: no contact
    bool hurts;
    uint32_t first, then;
  } rows[] = {
      {"standing on a floor", "fall", true, 0.0f, false, NO_EXIT, EXIT_WITH_SUCCESS},
      {"standing, hurt", "fall", true, 0.0f, true, EXIT_WITH_GROUND_SPLAT, EXIT_WITH_SUCCESS},
      {"standing, hurt, splat not routed", "fall_plain", true, 0.0f, true, NO_EXIT, EXIT_WITH_SUCCESS},
      {"floor contact 0.71", "fall", false, 0.71f, false, EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS},
      {"floor contact 0.71, hurt", "fall", false, 0.71f, true, EXIT_WITH_GROUND_SPLAT, EXIT_WITH_GROUND_SPLAT},
      {"contact 0.7 is a wall", "fall", false, 0.7f, true, NO_EXIT, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    speeds.clear();
    damage_dealt = r.hurts;
    swift->anim.base.requests.clear();
    swift->anim.base.float_writes.clear();
    swift->anim.base.leaving = 0;
    swift->anim.base.current = h("falling");
    standing->set_bit(standing_interface::flag_standing, false);
    physical->set_bit(physical_interface::flag_attached_5, false);
    auto s = enter<swift_crawl_jump_fly_transition_state>(r.node);
    EXPECT_EQ(s->frame_advance(dt), uint32_t{NO_EXIT}) << "in the air";
    physical->last_velocity = vector3d(0.0f, -12.0f, 1.0f);
    if (r.standing_floor) standing->set_bit(standing_interface::flag_standing, true);
    if (r.contact_y != 0.0f) {
      physical->set_bit(physical_interface::flag_attached_5, true);
      physical->held_contact_normal = vector3d(std::sqrt(1.0f - r.contact_y * r.contact_y), r.contact_y, 0.0f);
    }
    EXPECT_EQ(s->frame_advance(dt), r.first);
    const bool landing = r.standing_floor || r.contact_y > 0.7f;
    EXPECT_EQ(speeds.size(), landing ? 1u : 0u);
    float fall_speed = 0.0f;
    EXPECT_EQ(wrote_float(als_var::FALL_SPEED, &fall_speed), landing);
    if (landing) {
      EXPECT_EQ(fall_speed, 12.0f);
    }
    EXPECT_EQ(s->landed != 0, r.standing_floor);
    EXPECT_EQ(requested("fall_land"), r.standing_floor);
    if (r.standing_floor) {
      swift->anim.base.current = h("fall_land");
      swift->anim.base.time_left = 0.4f;
      EXPECT_EQ(s->frame_advance(dt), uint32_t{NO_EXIT}) << "while fall_land plays";
      swift->anim.base.leaving = h("fall_land");
      EXPECT_EQ(s->frame_advance(dt), r.then);
    } else if (r.first == NO_EXIT) {
      EXPECT_EQ(s->frame_advance(dt), r.then) << "still falling";
    }
    s->deactivate(nullptr);
  }
}

namespace {

// The swift layer's own machine on a kit actor: the locomotion state runs
// the path and hands a surface change to the transition state.
class SwiftTransitionInGraph : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    loco_kit_options o;
    o.with_biped_layer = false;
    kit = std::make_unique<loco_kit>(o);
    layer = swift_test::add_kit_swift_layer(*kit, path);
    ASSERT_NE(layer, nullptr);
    physical = create_physical_interface_on_demand(&kit->actor);
    standing = create_standing_interface_on_demand(&kit->actor);
  }
  void TearDown() override {
    kit->core->path = nullptr;
    kit.reset();
    entity_test::world_fixture::TearDown();
  }
  bool running(uint32_t class_hash) const {
    state_machine* m = kit->core->locomotion_machine;
    enhanced_state* s = m != nullptr ? m->get_current_state() : nullptr;
    return s != nullptr && s->is_a(class_hash);
  }

  std::unique_ptr<loco_kit> kit;
  swift_surface_layer_inode* layer = nullptr;
  ai_path path;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
};

}  // namespace

// A wall-to-ground point reached in the run: the transition plays, the
// jump exit drops the actor into the fall off the wall, and its landing
// hands back to the run.
TEST_F(SwiftTransitionInGraph, ASurfaceChangeRunsTheTransitionAndTheFallBackToTheRun) {
  kit->path_route = {vector3d(0, 0, 40)};
  ASSERT_TRUE(kit->navigate_to(vector3d(0, 0, 40)));
  for (int i = 0; i < 30 && !running(swift_locomotion_state::mash_class_hash); ++i) kit->frame(dt);
  ASSERT_TRUE(running(swift_locomotion_state::mash_class_hash));

  // Up a wall, heading for the ground at its foot.
  const vector3d at = kit->position();
  matrix4x4 on_wall;
  on_wall.set_from_facing_up(vector3d(0, -1, 0), vector3d(-1, 0, 0), at);
  kit->actor.set_abs_po(on_wall);
  layer->set_surface_normal(vector3d(-1, 0, 0), true);
  layer->repath_requested = 0;
  path.point_kind = 2;
  path.set_current_point(at, at, true);
  path.surface_up = up;
  path.transition_point = vector3d(0, 0, 1);
  kit->anim.base.current = h("Crawl_Transition");
  kit->anim.base.time_left = 1.0f;
  for (int i = 0; i < 5 && !running(swift_crawl_transition_state::mash_class_hash); ++i) kit->frame(dt);
  ASSERT_TRUE(running(swift_crawl_transition_state::mash_class_hash));
  EXPECT_EQ(layer->in_transition, 1);

  kit->anim.base.leaving = h("Crawl_Transition");
  for (int i = 0; i < 5 && !running(swift_crawl_jump_fly_transition_state::mash_class_hash); ++i) kit->frame(dt);
  ASSERT_TRUE(running(swift_crawl_jump_fly_transition_state::mash_class_hash));
  EXPECT_TRUE((physical->flags & physical_interface::flag_gravity) != 0) << "the wall-to-ground end";
  EXPECT_EQ(physical->gravity_multiplier, 3.75f);

  kit->anim.base.leaving = 0;
  physical->set_bit(physical_interface::flag_attached_5, true);
  physical->held_contact_normal = up;
  for (int i = 0; i < 5 && !running(swift_locomotion_state::mash_class_hash); ++i) kit->frame(dt);
  EXPECT_TRUE(running(swift_locomotion_state::mash_class_hash));
  EXPECT_EQ(physical->gravity_multiplier, 1.0f);
}
