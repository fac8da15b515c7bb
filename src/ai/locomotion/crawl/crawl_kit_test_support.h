#pragma once
// The locomotion kit with a crawler: the kit's walker (animation stand-in,
// biped layer, path module, kinematic mover) given a crawl layer as its
// active layer, standing and physical interfaces, and a static world of box
// leaves that the crawl probes and the surface searches see. The layer
// machine is the kit's "crawl_layer" graph (fixtures/anim_graphs/loco_graphs.h).
//
// Needs the entity world of a test fixture, like the kit (crawl_fixture
// gives both). Header-only.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/data/state_graph.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace crawl_kit_test {

using static_world_test::box_leaf;

class crawl_kit : public loco_kit {
 public:
  // The boxes of the world the probes see (none: open air).
  explicit crawl_kit(const std::vector<static_box_leaf_desc>& boxes = {}) : loco_kit() {
    the_entity_grid().clear();
    if (!boxes.empty()) world = std::make_unique<static_world_test::loaded_world>(boxes, 60.0f);
    crawl = new crawl_layer_inode();
    core->add_inode(crawl);
    core->locomotion_layer = crawl;
    standing = create_standing_interface_on_demand(&actor);
    physical = create_physical_interface_on_demand(&actor);
  }

  bool ok() const { return (world == nullptr || world->ok()) && standing != nullptr && physical != nullptr; }

  // At the point with the given up and facing (facing made square to up).
  void pose(const vector3d& at, const vector3d& up, const vector3d& facing) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    actor.set_abs_po(m);
  }
  vector3d axis(int row) const { return po_axis(*actor.world_po, row); }
  // A pending step of the animation along the actor's forward axis, as the
  // motion compensators leave one each frame.
  void step_forward(float step = 0.1f) {
    actor.reset_motion();
    actor.apply_relative_translation(vector3d_scale(axis(2), step), 1.0f / 30.0f);
  }
  // The goal's surface, as the layer's destination search records it.
  void goal_on(const vector3d& point, const vector3d& normal) { crawl->destination_line.set_hit(point, normal, 0); }
  void standing_on(bool on) { standing->set_bit(standing_interface::flag_standing, on); }
  bool gravity() const { return (physical->flags & physical_interface::flag_gravity) != 0; }

  // The crawl graph's machine built and started: its start node (planning)
  // runs at once and hands over to the leg it chose.
  void start_machine() {
    core->locomotion_request = 2;
    core->locomotion_result = NO_EXIT;
    core->frame_advance(0.0f);  // built
    core->frame_advance(0.0f);  // started
  }
  // The running machine (started as above, with footing for its planning,
  // when there is none) switched to `node`; the node's state.
  enhanced_state* enter(const char* node) {
    if (core->locomotion_machine == nullptr) {
      const uint32_t footing = standing->flags;
      standing_on(true);
      start_machine();
      standing->flags = footing;
    }
    state_machine* m = core->locomotion_machine;
    if (m == nullptr) return nullptr;
    m->goto_state(compute_string_hash(node), 0, NO_EXIT);
    return m->get_current_state();
  }
  // The node the layer machine runs (0 without a machine).
  uint32_t node() const {
    const state_machine* m = core->locomotion_machine;
    return m != nullptr && m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }

  std::unique_ptr<static_world_test::loaded_world> world;
  crawl_layer_inode* crawl = nullptr;
  standing_interface* standing = nullptr;
  physical_interface* physical = nullptr;
};

// The entity world and one kit at a time: make() lets the old kit go first.
class crawl_fixture : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    kit.reset();
    entity_test::world_fixture::TearDown();
  }
  crawl_kit& make(const std::vector<static_box_leaf_desc>& boxes = {}) {
    kit.reset();
    kit = std::make_unique<crawl_kit>(boxes);
    EXPECT_TRUE(kit->ok());
    return *kit;
  }
  std::unique_ptr<crawl_kit> kit;
};

inline void expect_near(const vector3d& a, const vector3d& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A floor whose top is y = 0 under the whole test area.
inline static_box_leaf_desc floor_box() { return box_leaf(vector3d(-40, -1, -40), vector3d(40, 0, 40)); }

}  // namespace crawl_kit_test
