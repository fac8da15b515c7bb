#include "ai/locomotion/swift/swift_attach_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/crawl/crawl_corner_test_support.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/ai_path.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr uint32_t probe_length = 0x56B2394Bu;
constexpr uint32_t probe_target = 0xAE1E4B76u;
constexpr uint32_t wall_bits = standing_interface::flag_adv_standing | standing_interface::flag_allow_manage;

// A swift actor beside walls: its core with the swift layer, a behaviour
// module and the core's own path request; line probes answered by a room
// of solids.
class SwiftAttach : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    climber = std::make_unique<ai_test::ai_actor>("climber");
    core = climber->core;
    core->owner = climber.get();
    core->alive = 1;
    layer = new swift_surface_layer_inode();
    ASSERT_EQ(core->add_inode(layer), layer);
    layer->set_owner(core);
    behaviour = new ai_basic_inode();
    ASSERT_EQ(core->add_inode(behaviour), behaviour);
    behaviour->set_float_param(probe_length, 10.0f);
    core->path = &path;
    physical = create_physical_interface_on_demand(climber.get());
    standing = create_standing_interface_on_demand(climber.get());
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    machine = std::make_unique<state_machine>(core, nullptr, resource_key());
  }
  void TearDown() override {
    core->path = nullptr;
    machine.reset();
    climber.reset();
    world_fixture::TearDown();
  }

  template <class S>
  std::unique_ptr<S> enter() {
    auto s = std::make_unique<S>();
    s->activate(machine.get(), nullptr, nullptr, 0);
    return s;
  }
  void place(const vector3d& at, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), at);
    climber->set_abs_po(m);
  }
  vector3d axis(int row) const { return po_axis(*climber->world_po, row); }
  bool gravity_on() const { return (physical->flags & physical_interface::flag_gravity) != 0; }

  std::unique_ptr<ai_test::ai_actor> climber;
  ai_core* core = nullptr;
  swift_surface_layer_inode* layer = nullptr;
  ai_basic_inode* behaviour = nullptr;
  ai_path path;
  physical_interface* physical = nullptr;
  standing_interface* standing = nullptr;
  std::unique_ptr<state_machine> machine;
};

// The plain attach puts the actor on the path point's wall, offset by half
// the normal as the layer stores it (a normal of length 2: one unit off),
// heading kept; on the way out the actor stands on the wall without gravity
// and the layer takes the wall's normal.
TEST_F(SwiftAttach, ThePathPointsWallTakesTheActorHalfItsNormalOff) {
  layer->point_surface_normal = vector3d(-2.0f, 0.0f, 0.0f);
  path.current_point = vector3d(5.0f, 3.0f, 1.0f);
  physical->set_gravity_enabled(true);
  auto s = enter<swift_attach_to_wall_state>();
  EXPECT_EQ(s->valid, 1);
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(layer->in_transition, 1);
  EXPECT_FLOAT_EQ(axis(3).x, 4.0f);
  EXPECT_FLOAT_EQ(axis(3).y, 3.0f);
  EXPECT_NEAR(axis(1).x, -1.0f, 1e-6f);
  EXPECT_NEAR(axis(2).z, 1.0f, 1e-6f) << "the heading along the wall kept";
  s->deactivate(nullptr);
  EXPECT_EQ(standing->flags & wall_bits, wall_bits);
  EXPECT_FALSE(gravity_on());
  EXPECT_EQ(layer->in_transition, 0);
  EXPECT_EQ(layer->surface_normal.x, -2.0f);
  EXPECT_EQ(path.surface_up.x, -2.0f);
}

// An actor facing straight into (or away from) the wall cannot keep his
// heading on it: he faces world up.
TEST_F(SwiftAttach, FacingTheWallStraightOnFacesTheSky) {
  for (const float facing_x : {1.0f, -1.0f}) {
    SCOPED_TRACE(facing_x);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(facing_x, 0.0f, 0.0f));
    layer->point_surface_normal = vector3d(-1.0f, 0.0f, 0.0f);
    path.current_point = vector3d(5.0f, 0.0f, 0.0f);
    auto s = enter<swift_attach_to_wall_state>();
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_NEAR(axis(2).y, 1.0f, 1e-6f);
    EXPECT_NEAR(axis(1).x, -1.0f, 1e-6f);
    s->deactivate(nullptr);
  }
}

// Without a path request no wall is known: the state fails in its first
// frame and leaves the actor under gravity on an upright surface.
TEST_F(SwiftAttach, NoPathRequestFailsAndRestoresGravity) {
  core->path = nullptr;
  standing->flags |= wall_bits;
  physical->set_gravity_enabled(false);
  layer->surface_normal = vector3d(1.0f, 0.0f, 0.0f);
  auto s = enter<swift_attach_to_wall_state>();
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_FAILURE});
  EXPECT_EQ(layer->in_transition, 0);
  s->deactivate(nullptr);
  EXPECT_EQ(standing->flags & wall_bits, 0u);
  EXPECT_TRUE(gravity_on());
  EXPECT_EQ(layer->surface_normal.y, 1.0f);
}

// Without a target the search probes +X, -X, +Z and -Z, 10 long, in that
// order and takes the first hit, not the nearest: walls on +X (11 away, out
// of reach), -X (8 away) and +Z (2 away) give the -X wall after two probes.
// A target gives one probe toward it, which meets the +Z wall.
TEST_F(SwiftAttach, TheSearchTakesTheFirstAxisThatHitsOrProbesTowardTheTarget) {
  crawl_corner_test::solid_world world;
  world.box(vector3d(-20.0f, -5.0f, -20.0f), vector3d(-8.0f, 5.0f, 20.0f));
  world.box(vector3d(-20.0f, -5.0f, 2.0f), vector3d(20.0f, 5.0f, 20.0f));
  world.box(vector3d(11.0f, -5.0f, -20.0f), vector3d(20.0f, 5.0f, 1.0f));
  path.current_point = vector3d(50.0f, 0.0f, 0.0f);
  auto s = enter<swift_find_and_attach_to_wall_state>();
  ASSERT_EQ(s->valid, 1);
  ASSERT_EQ(world.line_checks(), 2u) << "the search stops at the first hit";
  EXPECT_NEAR(s->wall_normal.x, 1.0f, 1e-5f);
  EXPECT_NEAR(s->attach_point.x, -8.0f, 1e-4f);
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_NEAR(axis(3).x, -7.5f, 1e-4f);
  s->deactivate(nullptr);

  world.clear_line_checks();
  place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  behaviour->set_vector3d_param(probe_target, vector3d(0.0f, 0.0f, 30.0f));
  auto toward = enter<swift_find_and_attach_to_wall_state>();
  ASSERT_EQ(world.line_checks(), 1u);
  EXPECT_NEAR(toward->wall_normal.z, -1.0f, 1e-5f);
  EXPECT_NEAR(toward->attach_point.z, 2.0f, 1e-4f);
  toward->deactivate(nullptr);
}

// Probes that all miss fail in the first frame and leave gravity on.
TEST_F(SwiftAttach, ASearchThatFindsNothingFails) {
  crawl_corner_test::solid_world world;
  world.box(vector3d(30.0f, -5.0f, -5.0f), vector3d(40.0f, 5.0f, 5.0f));
  physical->set_gravity_enabled(false);
  auto s = enter<swift_find_and_attach_to_wall_state>();
  EXPECT_EQ(world.line_checks(), 4u);
  EXPECT_EQ(s->valid, 0);
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_FAILURE});
  s->deactivate(nullptr);
  EXPECT_TRUE(gravity_on());
  EXPECT_EQ(standing->flags & wall_bits, 0u);
}

}  // namespace
