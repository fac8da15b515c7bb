#include "ai/locomotion/swift/swift_obstacle_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/crawl/crawl_corner_test_support.h"
#include "ai/locomotion/swift/swift_actor_test_support.h"
#include "ai/locomotion/obstacle_reaction_probe.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_data/als_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t h(const char* s) { return mash_name_hash(s); }
const vector3d world_up(0, 1, 0);

// The animation states the two states play, all the base layer knows.
als_definition_desc obstacle_animations() {
  als_definition_desc desc;
  for (const char* name : {"Idle_Walk_Run", "obstacle_avoid", "obstacle_hop_land", "combat"}) {
    als_state_desc s;
    s.name = name;
    s.category = "Ground";
    s.anim_name = std::string(name) + "_A";
    desc.base.states.push_back(s);
  }
  desc.base.states[0].flags = als::INITIAL_STATE;
  desc.base.categories = {als_category_desc{"Ground"}};
  return desc;
}

// A swift actor blocked by an obstacle: its base animation layer knows the
// obstacle animations; a physical and a standing interface; line probes
// answered by a room.
class SwiftObstacle : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    als_bind_definition_classes();
    definition = std::make_unique<als_loaded_definition>(als_write_definition(obstacle_animations()));
    ASSERT_NE(definition->definition, nullptr);
    swift = std::make_unique<swift_test::swift_actor>();
    swift->anim.base.definition = definition->definition->base;
    layer = swift->layer;
    physical = create_physical_interface_on_demand(&swift->a);
    standing = create_standing_interface_on_demand(&swift->a);
  }
  void TearDown() override {
    swift->anim.base.definition = nullptr;
    swift.reset();
    definition.reset();
    world_fixture::TearDown();
  }

  void place(const vector3d& at, const vector3d& up, const vector3d& facing) { swift->place(at, up, facing); }
  vector3d axis(int row) const { return swift->axis(row); }
  int32_t layer_int(const char* name) const { return layer->params().get_int(h(name), -99, nullptr); }
  void set_int(const char* name, int32_t v) { layer->params().set_int(h(name), v); }
  void on_wall(bool yes) {
    if (yes)
      layer->flags |= swift_flags::off_flat;
    else
      layer->flags &= ~swift_flags::off_flat;
  }
  // A contact in the last physics step.
  void contact(const vector3d& normal, const vector3d& point = vector3d()) {
    physical->set_bit(physical_interface::flag_attached_5, true);
    physical->held_contact_normal = normal;
    physical->held_contact_point = point;
  }
  bool requested(const char* name) const {
    for (const als_stand_in::request_record& r : swift->anim.base.requests)
      if (r.name == h(name)) return true;
    return false;
  }
  float written(uint32_t index) const {
    float v = std::nanf("");
    for (const auto& w : swift->anim.base.float_writes)
      if (w.first == index) v = w.second;
    return v;
  }
  // "obstacle_avoid" (or another state) playing and just ending.
  void anim_ends(const char* name) {
    swift->anim.base.current = h(name);
    swift->anim.base.time_left = 0.0f;
  }
  void anim_plays(const char* name) {
    swift->anim.base.current = h(name);
    swift->anim.base.time_left = 1.0f;
  }

  template <class S>
  std::unique_ptr<S> enter(int32_t type, int32_t flags = 0) {
    set_int("current_obstacle_avoid_type", type);
    set_int("current_obstacle_avoid_flags", flags);
    auto s = std::make_unique<S>();
    s->activate(swift->machine.get(), nullptr, nullptr, 0);
    return s;
  }

  std::unique_ptr<als_loaded_definition> definition;
  crawl_corner_test::solid_world world;
  std::unique_ptr<swift_test::swift_actor> swift;
  swift_surface_layer_inode* layer = nullptr;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
};

}  // namespace

TEST(SwiftObstacleClasses, FactoryMakesBothUnderTheirOwnNames) {
  bind_swift_obstacle_state_classes();
  for (const char* name : {"swift_obstacle_avoid_state", "swift_obstacle_break_state"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<enhanced_state> s(create_state_from_hash(h(name)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->get_class_hash(), h(name));
    EXPECT_TRUE(s->derives_from(enhanced_state::mash_class_hash));
    EXPECT_TRUE(s->derives_from(h("base_state")));
  }
}

// The side of a side-step: a forced side first, then the memory of an
// avoidance less than 0.5 s old (the same side after one that got away, the
// other after one that did not), then the geometry.
TEST_F(SwiftObstacle, SideStepSideComesFromStuckMemoryThenGeometry) {
  struct row {
    const char* what;
    int32_t stuck, last_side, last_memory;
    float last_timer;
    bool wall;
    vector3d up, facing;
    bool path_to_left;
    int32_t side;
  } rows[] = {
      {"stuck side wins", 2, 1, 0x8, 0.4f, false, world_up, vector3d(0, 0, 1), false, 2},
      {"recent success: same side", 0, 2, 0x2 | 0x8, 0.4f, false, world_up, vector3d(0, 0, 1), false, 2},
      {"recent failure: other side", 0, 2, 0x2, 0.4f, false, world_up, vector3d(0, 0, 1), false, 1},
      {"recent failure from the right", 0, 1, 0x2, 0.1f, false, world_up, vector3d(0, 0, 1), false, 2},
      {"memory run out: geometry", 0, 2, 0x2 | 0x8, 0.0f, false, world_up, vector3d(0, 0, 1), false, 1},
      {"flat: the path's point on the left", 0, 0, 0, 0.0f, false, world_up, vector3d(0, 0, 1), true, 2},
      // On a wall facing sideways the right axis points up or down the wall.
      {"wall: right is higher", 0, 0, 0, 0.0f, true, vector3d(0, 0, -1), vector3d(-1, 0, 0), true, 1},
      {"wall: left is higher", 0, 0, 0, 0.0f, true, vector3d(0, 0, -1), vector3d(1, 0, 0), false, 2},
      {"wall, level sides: the path decides", 0, 0, 0, 0.0f, true, vector3d(0, 0, -1), vector3d(0, 1, 0), true,
       2},
  };
  ai_path path;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 5, 0), r.up, r.facing);
    on_wall(r.wall);
    set_int("stuck_obstacle_sidestep_dir", r.stuck);
    set_int("last_obstacle_sidestep_dir", r.last_side);
    set_int("last_obstacle_avoid_flags", r.last_memory);
    layer->params().set_float(h("last_obstacle_avoid_timer"), r.last_timer);
    path.goal = vector3d_add_scaled(axis(3), axis(0), r.path_to_left ? -10.0f : 10.0f);
    swift->a.core->path = &path;
    auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::sidestep);
    EXPECT_EQ(layer_int("last_obstacle_sidestep_dir"), r.side);
    EXPECT_EQ(swift->a.core->params.get_int(h("obstacle_sidestep_dir"), -99, nullptr), r.side);
    EXPECT_EQ(layer_int("last_obstacle_avoid_flags"), obstacle_memory::sidestep) << "memory overwritten";
    s->deactivate(nullptr);
    swift->a.core->path = nullptr;
  }
  // Without a path request a level choice goes right.
  place(vector3d(0, 5, 0), world_up, vector3d(0, 0, 1));
  on_wall(false);
  set_int("stuck_obstacle_sidestep_dir", 0);
  set_int("last_obstacle_sidestep_dir", 0);
  auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::sidestep);
  EXPECT_EQ(layer_int("last_obstacle_sidestep_dir"), obstacle_side::right);
  s->deactivate(nullptr);
}

// The actor squares up to the obstacle (faces against its normal in the
// surface plane) when the obstacle lies behind the way it wanted to go or is
// wide; a side forced by the stuck reaction keeps the facing.
TEST_F(SwiftObstacle, ActorFacesTheObstacleUnlessTheStuckReactionChoseASide) {
  const vector3d oblique = vector3d_unit(vector3d(1, 0, -1));
  struct row {
    const char* what;
    vector3d wanted;  // the layer's desired movement direction
    int32_t flags, stuck;
    bool faces;
  } rows[] = {
      {"obstacle across the way", vector3d(0, 0, 1), 0, 0, true},
      {"obstacle beside the way", vector3d(1, 0, 0), 0, 0, false},
      {"beside the way but wide", vector3d(1, 0, 0), 0x20, 0, true},
      {"across the way, side forced", vector3d(0, 0, 1), 0x20, 1, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    place(vector3d(0, 0, 0), world_up, oblique);
    layer->desired_direction = r.wanted;
    contact(vector3d(0, 0.3f, -2));  // the wall ahead, its normal tilted and long
    set_int("stuck_obstacle_sidestep_dir", r.stuck);
    auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::sidestep, r.flags);
    if (r.faces) {
      EXPECT_NEAR(axis(2).z, 1.0f, 1e-5f);
      EXPECT_NEAR(axis(1).y, 1.0f, 1e-5f) << "up kept";
    } else {
      EXPECT_NEAR(axis(2).x, oblique.x, 1e-6f);
    }
    s->deactivate(nullptr);
  }
  // A contact along the actor's up gives no direction in the surface plane:
  // the facing stays.
  place(vector3d(0, 0, 0), world_up, oblique);
  contact(world_up);
  auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::hop, 0x20);
  EXPECT_NEAR(axis(2).x, oblique.x, 1e-6f);
  s->deactivate(nullptr);
}

// A hop on flat ground: "obstacle_avoid" with the type told, into the air
// without gravity; a floor contact lands it on "obstacle_hop_land", whose
// end is the success; gravity comes back with the end.
TEST_F(SwiftObstacle, HopOnFlatGroundLandsOnAFloorContact) {
  physical->set_gravity_enabled(true);
  auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::hop);
  EXPECT_TRUE(requested("obstacle_avoid"));
  EXPECT_FLOAT_EQ(written(als_var::OBSTACLE_AVOID_TYPE), 1.0f);
  EXPECT_EQ(physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(layer_int("is_state_flight_based"), 1);
  EXPECT_TRUE(layer->flies());
  EXPECT_NE(layer->get_flags() & swift_flags::obstacle_avoid_running, 0u);
  EXPECT_EQ(layer_int("last_obstacle_avoid_flags"), obstacle_memory::hop);
  EXPECT_EQ(layer_int("last_obstacle_sidestep_dir"), 0);

  anim_plays("obstacle_avoid");
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  contact(vector3d(0, 0.69f, 0.72f));
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  EXPECT_EQ(s->landed, 0) << "0.69 is no floor";
  contact(vector3d(0, 0.71f, 0.70f));
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  EXPECT_EQ(s->landed, 1);
  EXPECT_TRUE(requested("obstacle_hop_land"));
  anim_plays("obstacle_hop_land");
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  anim_ends("obstacle_hop_land");
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});

  s->deactivate(nullptr);
  EXPECT_NE(physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(layer_int("is_state_flight_based"), 0);
  EXPECT_EQ(layer->get_flags() & swift_flags::obstacle_avoid_running, 0u);
  EXPECT_EQ(layer_int("current_obstacle_avoid_type"), 0);
  EXPECT_FLOAT_EQ(layer->params().get_float(h("last_obstacle_avoid_timer"), 0, nullptr), 0.5f);
}

// The hop's animation ends before any floor was touched: on flat ground it
// falls; on a wall it looks 3 units below for the wall and falls only
// without one. Gravity comes back at the end on flat ground only (on a wall
// the state after the fall switches it on).
TEST_F(SwiftObstacle, HopWhoseAnimationEndsInTheAirFallsUnlessAWallIsBelow) {
  struct row {
    const char* what;
    bool wall, solid_below;
    uint32_t code;
  } rows[] = {{"flat ground", false, true, EXIT_WITH_FALL},
              {"wall, nothing within 3", true, false, EXIT_WITH_FALL},
              {"wall below", true, true, NO_EXIT}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    crawl_corner_test::solid_world room;
    // The actor 2 above a floor, or 4 above it (out of reach).
    if (r.solid_below) room.box(vector3d(-10, -10, -10), vector3d(10, 0, 10));
    place(vector3d(0, 2, 0), world_up, vector3d(0, 0, 1));
    on_wall(r.wall);
    physical->set_bit(physical_interface::flag_attached_5, false);
    physical->set_gravity_enabled(true);
    swift->anim.base.requests.clear();
    auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::hop);
    anim_ends("obstacle_avoid");
    EXPECT_EQ(s->frame_advance(0.033f), r.code);
    if (r.code == NO_EXIT) {
      EXPECT_EQ(s->surface_found, 1);
      EXPECT_NEAR(s->surface_point.y, 0.0f, 1e-5f);
      EXPECT_TRUE(requested("obstacle_hop_land"));
    }
    s->deactivate(nullptr);
    EXPECT_EQ((physical->flags & physical_interface::flag_gravity) != 0, !r.wall);
  }
}

// A hop on a wall that meets the wall again glues the actor onto it when the
// state ends: placed where it landed, idle, still, gravity off, standing on
// the wall, and the layer searching for its surface.
TEST_F(SwiftObstacle, HopOnAWallAttachesWhereItLanded) {
  const vector3d wall_up(0, 0, -1);
  place(vector3d(0, 3, 1), wall_up, vector3d(0, 1, 0));
  on_wall(true);
  physical->set_gravity_enabled(true);
  physical->set_velocity(vector3d(0, 5, 0));
  auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::hop);
  anim_plays("obstacle_avoid");
  contact(vector3d(0.6f, 0, -0.8f), vector3d(0, 4, 0.2f));  // 0.8 from up: not the wall
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  EXPECT_EQ(s->landed, 0);
  contact(vector3d(0, 0.3f, -0.95f), vector3d(0, 4, 0.2f));
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  EXPECT_EQ(s->surface_found, 1);
  place(vector3d(0, 4.5f, 1), wall_up, vector3d(0, 1, 0));  // where the landing carried it
  anim_ends("obstacle_hop_land");
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
  swift->anim.base.requests.clear();
  s->deactivate(nullptr);

  EXPECT_NEAR(axis(3).y, 4.5f, 1e-5f);
  EXPECT_NEAR(axis(1).z, -1.0f, 1e-5f) << "up kept";
  EXPECT_TRUE(requested("Idle_Walk_Run"));
  EXPECT_FLOAT_EQ(written(als_var::DESIRED_SPEED), 1.0f);
  EXPECT_EQ(physical->flags & physical_interface::flag_gravity, 0u);
  vector3d v;
  physical->get_velocity(v);
  EXPECT_EQ(v.length(), 0.0f);
  EXPECT_NE(standing->flags & standing_interface::flag_adv_standing, 0u);
  EXPECT_EQ(standing->flags & standing_interface::flag_allow_manage, 0u) << "management off again";
  EXPECT_NE(layer->get_flags() & swift_flags::surface_search, 0u);
}

// A side-step ends on the second frame its animation is found ending (the
// first for a thin obstacle); one that moved the actor more than 1 unit is
// remembered as a success.
TEST_F(SwiftObstacle, SideStepEndsWithItsAnimationAndRemembersHowFarItGot) {
  struct row {
    int32_t flags;
    float moved;
    uint32_t frames;  // frames with the animation ending, the last one answering 1
    int32_t memory;
  } rows[] = {{0, 1.5f, 2, 0x2 | 0x8}, {0x8, 1.5f, 1, 0x2 | 0x8}, {0, 1.0f, 2, 0x2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    place(vector3d(0, 0, 0), world_up, vector3d(0, 0, 1));
    auto s = enter<swift_obstacle_avoid_state>(obstacle_reaction::sidestep, r.flags);
    anim_plays("obstacle_avoid");
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
    anim_ends("obstacle_avoid");
    for (uint32_t i = 1; i < r.frames; ++i) EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
    place(vector3d(r.moved, 0, 0), world_up, vector3d(0, 0, 1));
    s->deactivate(nullptr);
    EXPECT_EQ(layer_int("last_obstacle_avoid_flags"), r.memory);
  }
}

TEST_F(SwiftObstacle, BreakPlaysCombatAndReattachesOnAWall) {
  struct row {
    int32_t type;
    bool wall;
    bool combat;
    uint32_t code;
  } rows[] = {{3, false, true, EXIT_WITH_SUCCESS},
              {4, true, true, EXIT_WITH_ATTACH_TO_SURFACE},
              {1, false, false, EXIT_WITH_SUCCESS}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    swift->anim.base.requests.clear();
    anim_plays("Idle_Walk_Run");
    on_wall(r.wall);
    set_int("last_obstacle_avoid_flags", 0x10);
    auto s = enter<swift_obstacle_break_state>(r.type);
    EXPECT_EQ(requested("combat"), r.combat);
    EXPECT_FLOAT_EQ(written(als_var::OBSTACLE_AVOID_TYPE), static_cast<float>(r.type));
    EXPECT_EQ(layer_int("last_obstacle_avoid_flags"), obstacle_memory::broke);
    anim_plays("combat");
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
    anim_ends("combat");
    EXPECT_EQ(s->frame_advance(0.033f), r.code);
    s->deactivate(nullptr);
    EXPECT_EQ(layer_int("current_obstacle_avoid_type"), 0);
    EXPECT_FLOAT_EQ(layer->params().get_float(h("last_obstacle_avoid_timer"), 0, nullptr), 0.5f);
  }
}

// Without either swift layer the break succeeds at once and the avoid state
// leaves the actor alone.
TEST_F(SwiftObstacle, WithoutASwiftLayerBothStatesEndAtOnce) {
  ai_test::ai_actor plain("plain");
  plain.core->owner = &plain;
  entity_test::add_entity(&swift->place_region, &plain);
  physical_interface* ph = create_physical_interface_on_demand(&plain);
  ph->set_gravity_enabled(true);
  state_machine m(plain.core, nullptr, resource_key());
  std::unique_ptr<enhanced_state> states[] = {std::make_unique<swift_obstacle_avoid_state>(),
                                              std::make_unique<swift_obstacle_break_state>()};
  for (auto& s : states) {
    SCOPED_TRACE(s->get_class_hash());
    s->activate(&m, nullptr, nullptr, 0);
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
    s->deactivate(nullptr);
  }
  EXPECT_NE(ph->flags & physical_interface::flag_gravity, 0u);
  entity_test::remove_entity(&swift->place_region, &plain);
}
