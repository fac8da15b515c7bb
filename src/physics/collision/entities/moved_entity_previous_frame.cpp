/*
 * Chooses the capsule for a moved entity and hands it with the transform to the trajectory store.
 */
#include "physics/collision/entities/moved_entity_previous_frame.h"

#include "entity/model/entity_base.h"
#include "physics/collision_geometry.h"
#include "physics/sweep/trajectory_support.h"

void moved_entity_store_previous_frame(entity_base* e, const matrix4x4& transform, entity_base* clone) {
  if (e == nullptr) return;
  collision_geometry* g = e->get_colgeom();
  if (g == nullptr) return;
  // Stays in force for meshes, hulls and other kinds, so the record has a capsule whatever the
  // geometry.
  motion_capsule capsule{{0, 0, 0}, {0, 1, 0}, 1.0f};
  if (g->get_geometry_kind() == colgeom_kind_capsule) {
    const auto* c = static_cast<const collision_capsule*>(g);
    capsule = motion_capsule{c->end_a, c->end_b, c->radius};
  }
  trajectory_store_previous_record(e, clone, transform, capsule);
}
