#pragma once
// Obstacles for the guard volumes' queries: boxes (convex hulls, solid) and
// pedestrians (upright capsules, characters) filed in the entity grid, and
// a pedestrian's AI with the civilian module and a real wander module,
// whose mailbox takes a car's dodge. Built in place
// over zeroed memory as loaded entities are; dropped with the holder.

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "entity/actor/actor.h"
#include "fixtures/physics_data/hull_fixture.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"

namespace guard_test {

// A behaviour module that answers a class name and does nothing else.
template <uint32_t class_hash>
class named_module : public info_node {
 public:
  uint32_t get_class_hash() const override { return class_hash; }
};
using civilian_module = named_module<mash_name_hash("ai_civilian_inode")>;

class obstacles {
 public:
  obstacles() : physics_(actor_physics, query_test::sphere_actor_physics()) { the_entity_grid().clear(); }
  ~obstacles() {
    while (!actors_.empty()) drop(actors_.back());
    the_entity_grid().clear();
    for (collision_capsule* g : capsules_) delete g;
  }
  obstacles(const obstacles&) = delete;
  obstacles& operator=(const obstacles&) = delete;

  // A box with half extents h about c.
  actor* box(const vector3d& c, const vector3d& h = vector3d(1.0f, 1.0f, 1.0f)) {
    hulls_.push_back(std::make_unique<test_hull>(test_hull::box(vector3d(0, 0, 0), h)));
    return file(c, &hulls_.back()->geometry);
  }
  // A pedestrian standing at p (1.8 tall, radius 0.4), facing +z. With
  // `civilian` it has an AI core with the civilian module, and with
  // `wanders` the wander module too.
  actor* pedestrian(const vector3d& p, bool civilian = true, bool wanders = true) {
    auto* g = new collision_capsule(nullptr);
    const float shape[7] = {0, 0.4f, 0, 0, 1.4f, 0, 0.4f};
    g->set_shape(shape);
    capsules_.push_back(g);
    actor* a = file(p, g);
    if (civilian) {
      holders_.push_back(std::make_unique<::ai_holder>());
      cores_.push_back(std::make_unique<ai_core>());
      ai_core* core = cores_.back().get();
      core->add_inode(new civilian_module());
      if (wanders) core->add_inode(new ai_wander_inode());
      holders_.back()->core = core;
      a->ai_holder = holders_.back().get();
    }
    return a;
  }
  // Out of the grid and its handle retired: a hit that no longer resolves.
  void drop(actor* a) {
    auto it = std::find(actors_.begin(), actors_.end(), a);
    if (it == actors_.end()) return;
    actors_.erase(it);
    entity_grid_remove(a);
    a->ai_holder = nullptr;
    query_test::drop_in_place(a);
  }

 private:
  actor* file(const vector3d& p, collision_geometry* g) {
    actor* a = query_test::make_in_place<actor>();
    poses_.push_back(std::make_unique<matrix4x4>(query_test::translation(p)));
    a->world_po = a->local_po = poses_.back().get();
    a->colgeom = g;
    g->owner = a;
    a->flags |= entity_base::flag_collisions;
    entity_grid_update(a);
    actors_.push_back(a);
    return a;
  }

  scoped_install<actor_physics_services> physics_;
  std::vector<std::unique_ptr<test_hull>> hulls_;
  std::vector<collision_capsule*> capsules_;
  std::vector<std::unique_ptr<matrix4x4>> poses_;
  std::vector<std::unique_ptr<::ai_holder>> holders_;
  std::vector<std::unique_ptr<ai_core>> cores_;
  std::vector<actor*> actors_;
};

}  // namespace guard_test
