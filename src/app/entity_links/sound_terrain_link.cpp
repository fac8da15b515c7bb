#include "app/entity_links/sound_terrain_link.h"

#include "entity/model/entity_base.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/collision_geometry.h"
#include "world/peds/small_images.h"

int32_t entity_collision_terrain(entity_base* e) {
  const collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  if (g == nullptr) return -1;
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

void install_sound_terrain_services() {
  sound_interface_services_t s = sound_interface_services();
  s.terrain_name = terrain_type_name;
  s.entity_terrain = entity_collision_terrain;
  sound_interface_services.install(s);
}

void remove_sound_terrain_services() {
  sound_interface_services.reset(&sound_interface_services_t::terrain_name);
  sound_interface_services.reset(&sound_interface_services_t::entity_terrain);
}
