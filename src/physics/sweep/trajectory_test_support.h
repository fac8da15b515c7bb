#pragma once
// Capsule actors for the trajectory tests and the crowd scene: in place over
// zeroed memory with a handle, an upright capsule, collisions on, one region
// (so the trajectory builder keeps them), filed in the entity grid.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision_geometry.h"

namespace trajectory_test {

inline matrix4x4 translation(const vector3d& p) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  return m;
}

// What the builder asks of an entity's region: only that it has one.
inline region* some_region() {
  static uint32_t stand_in[16] = {};
  return reinterpret_cast<region*>(stand_in);
}

class capsule_actors {
 public:
  ~capsule_actors() {
    for (actor* a : actors_) {
      entity_grid_remove(a);
      heap_release(a);
    }
  }

  // An actor standing at p (its feet) with an upright capsule: ends
  // (0, r, 0) and (0, height - r, 0) in its own frame.
  actor* add(const vector3d& p, float radius = 0.4f, float height = 1.8f) {
    const size_t bytes = (sizeof(actor) + 15) / 16 * 16;
    void* memory = std::aligned_alloc(16, bytes);
    std::memset(memory, 0, bytes);
    actor* a = new (memory) actor(mash_in_place);
    a->handle = entity_handle_alloc(a);
    poses_.push_back(std::make_unique<matrix4x4>(translation(p)));
    a->world_po = a->local_po = poses_.back().get();
    auto* g = new collision_capsule(nullptr);
    const float shape[7] = {0, radius, 0, 0, height - radius, 0, radius};
    g->set_shape(shape);
    g->owner = a;
    g->geometry_flags |= 0x80000;  // the capsule mark: actors collide capsule to capsule
    capsules_.emplace_back(g);
    a->colgeom = g;
    a->flags |= entity_base::flag_collisions | entity_base::flag_character_collisions;
    a->region_count = 1;
    a->regions[0] = some_region();
    entity_grid_update(a);
    actors_.push_back(a);
    return a;
  }

  void move_to(actor* a, const vector3d& p) {
    *a->world_po = translation(p);
    entity_grid_update(a);
  }

  const std::vector<actor*>& all() const { return actors_; }

 private:
  static void heap_release(actor* a) {
    heap_free(a->collision_placement);
    a->collision_placement = nullptr;
    a->colgeom = nullptr;
    entity_handle_release(&a->handle);
    std::free(static_cast<void*>(a));
  }
  std::vector<actor*> actors_;
  std::vector<std::unique_ptr<matrix4x4>> poses_;
  std::vector<std::unique_ptr<collision_capsule>> capsules_;
};

}  // namespace trajectory_test
