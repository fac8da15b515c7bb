#pragma once
// A collision actor for the benchmarks' scenes: built in place over zeroed
// aligned memory (the scene keeps it for the process), given a handle, an
// identity pose at the point (kept in `poses`), the geometry, the collision
// flag and its place in the entity grid.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision_geometry.h"

inline actor* bench_place_actor(const vector3d& at, collision_geometry* g,
                                std::vector<std::unique_ptr<matrix4x4>>& poses) {
  const size_t bytes = (sizeof(actor) + 15) / 16 * 16;
  void* memory = std::aligned_alloc(16, bytes);
  std::memset(memory, 0, bytes);
  actor* a = new (memory) actor(mash_in_place);
  a->handle = entity_handle_alloc(a);
  poses.push_back(std::make_unique<matrix4x4>());
  matrix4x4& m = *poses.back();
  m.set_identity();
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  a->world_po = a->local_po = &m;
  a->colgeom = g;
  g->owner = a;
  a->flags |= entity_base::flag_collisions;
  entity_grid_update(a);
  return a;
}
