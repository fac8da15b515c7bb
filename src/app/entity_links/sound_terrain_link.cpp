/*
 * Reads a terrain index from the material of an entity's collision geometry.
 */
#include "app/entity_links/sound_terrain_link.h"

#include "entity/model/entity_base.h"
#include "physics/collision_geometry.h"

int32_t entity_collision_terrain(entity_base* e) {
  const collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  if (g == nullptr) return -1;
  // The kind decides which cast is valid. The mesh or hull pointer behind it can still be null,
  // which gives -1 like the kinds without a material here.
  switch (g->get_geometry_kind()) {
    case colgeom_kind_mesh: {
      const collision_mesh_block* mesh = static_cast<const cg_mesh*>(g)->mesh;
      return mesh != nullptr ? static_cast<int32_t>(mesh->material_id) : -1;
    }
    case colgeom_kind_convex_hull: {
      const cg_convex_hull_data* hull = static_cast<const cg_convex_hull*>(g)->hull;
      return hull != nullptr ? static_cast<int32_t>(hull->material) : -1;
    }
    default:
      return -1;
  }
}
