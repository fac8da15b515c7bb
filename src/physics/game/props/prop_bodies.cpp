/*
 * Gives an entity a simulated rigid body built from its mesh or convex hull, and later takes it
 * away. phys_entity_add_bodies walks an entity and its conglomerate members, and phys_body_create
 * checks the geometry, works out centre, mass and first motion, then allocates from two pools:
 * rigid bodies and g_phys_body_records. Checks that can fail come before the entity is flagged, so
 * a refusal leaves it static. The body's origin is the geometry's centre, and the record's offset
 * leads back to the entity's pose. phys_body_release undoes the flag and frees both pool entries.
 */
#include "physics/game/props/prop_bodies.h"

#include <cstring>
#include <new>

#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/game/props/shape_centroids.h"

namespace {

// Expects a mesh or hull: any kind other than mesh is cast to a hull. The null tests let
// surface_area follow the pointer afterwards.
bool has_vertices(const collision_geometry* g) {
  if (g->get_geometry_kind() == colgeom_kind_mesh) {
    const cg_mesh* m = static_cast<const cg_mesh*>(g);
    return m->mesh != nullptr && m->mesh->vertex_count > 0;
  }
  const cg_convex_hull* h = static_cast<const cg_convex_hull*>(g);
  return h->hull != nullptr && h->hull->vertex_count > 0;
}

float surface_area(const collision_geometry* g) {
  if (g->get_geometry_kind() == colgeom_kind_mesh) return mesh_surface_area(static_cast<const cg_mesh*>(g));
  return hull_surface_area(static_cast<const cg_convex_hull*>(g)->hull);
}

// Maps a draw of 0 to -16383 * s and a draw of 16383 to zero. It uses up one rand() draw even when
// s is zero.
float fresh_spin_component(float s) { return static_cast<float>(rand() - 16383) * s; }

}  // namespace

bool prop_geometry_usable(const collision_geometry* geometry) {
  if (geometry == nullptr) return false;
  const uint32_t kind = geometry->get_geometry_kind();
  if (kind != colgeom_kind_mesh && kind != colgeom_kind_convex_hull) return false;
  // The order matters: surface_area reads the hull block without a null test, so has_vertices must
  // pass first.
  return has_vertices(geometry) && surface_area(geometry) > 0.0f;
}

void prop_mass_properties(const vector3d& extent, vector4& out_moments, float& out_mass, bool& out_compact) {
  const float size = extent.length();
  // An extent length of exactly 0.25 counts as compact, and so does a NaN, since the comparison is
  // negated.
  out_compact = !(size > 0.25f);
  if (out_compact) {
    // The extent's length is the box diagonal, taken here as the sphere's diameter.
    phys_sphere_mass_properties(size * 0.5f, out_moments, out_mass);
  } else {
    phys_box_mass_properties(vector4(extent.x, extent.y, extent.z, 0.0f), out_moments, out_mass);
  }
}

// Depth first, so a parent's record is chained before those of its children. A body that cannot be
// made does not stop the walk. A child with another owner is skipped together with everything
// below it.
void phys_entity_add_bodies(entity_base* entity, entity_base* conglomerate, phys_entity_record* record,
                            const vector4* velocity, float spin, const vector4* reference) {
  if ((entity->flags2 & entity_flags2_has_body) == 0 && entity_has_mesh_or_hull(entity)) {
    if (phys_body_record* body = phys_body_create(record, entity, velocity, spin, reference))
      phys_body_chain_append(record, body);
  }
  if (conglomerate == nullptr || (record->mode & phys_mode_owner_only) != 0) return;
  for (entity_base* child = entity->first_child; child != nullptr; child = child->next_sibling)
    if (child->get_conglom_owner() == conglomerate)
      phys_entity_add_bodies(child, conglomerate, record, velocity, spin, reference);
}

phys_body_record* phys_body_create(phys_entity_record* record, entity_base* entity, const vector4* velocity,
                                   float spin, const vector4* reference) {
  const collision_geometry* geometry = entity->get_colgeom();
  // Nothing to simulate: no vertices, or triangles of no area (no centroid,
  // no inertia). The entity stays static and keeps its body flag clear, and
  // no other prop is evicted for it.
  if (!prop_geometry_usable(geometry) || entity->world_po == nullptr) return nullptr;
  // Each successful eviction is followed by a new look at the pool, so no more props go than
  // needed. The loop also ends when eviction fails, hence the second test of full() below.
  while (g_phys_body_records.full() && prop_physics_evict_oldest()) {
  }
  if (g_phys_body_records.full()) return nullptr;

  const bool mesh = geometry->get_geometry_kind() == colgeom_kind_mesh;
  vector3d extent, centre;
  uint32_t surface_id;
  if (mesh) {
    const cg_mesh* m = static_cast<const cg_mesh*>(geometry);
    mesh_vertex_bounds(m, extent, centre);
    surface_id = m->mesh->material_id;
  } else {
    const cg_convex_hull_data* h = static_cast<const cg_convex_hull*>(geometry)->hull;
    centre = vector3d((h->box_min[0] + h->box_max[0]) * 0.5f, (h->box_min[1] + h->box_max[1]) * 0.5f,
                      (h->box_min[2] + h->box_max[2]) * 0.5f);
    extent = vector3d(h->box_max[0] - h->box_min[0], h->box_max[1] - h->box_min[1], h->box_max[2] - h->box_min[2]);
    surface_id = h->material;
  }
  // Vehicles keep the box centre computed above; for other entities the surface centroid replaces
  // it. The extent stays that of the box either way.
  if (!entity->is_vehicle()) {
    if (mesh)
      mesh_surface_centroid(centre, static_cast<const cg_mesh*>(geometry));
    else
      hull_surface_centroid(static_cast<const cg_convex_hull*>(geometry)->hull, centre);
  }

  vector4 moments;
  float m0;
  bool compact;
  prop_mass_properties(extent, moments, m0, compact);
  // Mass never falls below 1, and an actor's own mass can only raise it. A 2 x 2 x 2 box has m0 =
  // 8: an actor mass of 5 leaves 8, one of 20 gives 20.
  float mass = m0 > 1.0f ? m0 : 1.0f;
  if (entity->is_actor()) {
    const float m = static_cast<actor*>(entity)->get_mass();
    if (m >= mass) mass = m;
  }
  if (m0 > 0.0f) {
    // Moments grow in proportion to mass. A 0.5 cube has m0 = 0.125 and mass 1, so its moments are
    // multiplied by 8.
    const float k = mass / m0;
    moments = vector4(moments.x * k, moments.y * k, moments.z * k, moments.w * k);
  } else {
    // A flat box has no volume: take its moments per unit mass (the limit
    // of box moments / volume) rather than dividing by zero.
    const float k = mass / 12.0f, x2 = extent.x * extent.x, y2 = extent.y * extent.y, z2 = extent.z * extent.z;
    moments = vector4(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2), 0.0f);
  }

  matrix4x4 pose = *entity->world_po;
  // Works on a copy of the entity's pose and forces the last column to that of a plain rigid
  // transform, so whatever the entity keeps there cannot reach the body.
  pose.m[0][3] = pose.m[1][3] = pose.m[2][3] = 0.0f;
  pose.m[3][3] = 1.0f;
  const vector4 world_centre = vector4_transform(vector4(centre.x, centre.y, centre.z, 1.0f), pose);
  pose.m[3][0] = world_centre.x;
  pose.m[3][1] = world_centre.y;
  pose.m[3][2] = world_centre.z;
  matrix4x4 offset;
  offset.set_identity();
  // Undoes the shift to the centre: offset times body pose gives the entity pose. With centre (0,
  // 1, 0) and an unturned entity at height 5, the body sits at 6 and the offset of -1 leads back
  // to 5.
  offset.m[3][0] = -centre.x;
  offset.m[3][1] = -centre.y;
  offset.m[3][2] = -centre.z;

  const float s = spin / 16383.0f;
  vector4 linear = velocity != nullptr ? *velocity : vector4(0, 0, 0, 0);
  linear.w = 0.0f;
  // Six draws per body, linear x, y, z and then angular x, y, z, made even when spin is zero.
  // Changing their number or order shifts the random sequence for whatever draws next.
  linear.x += fresh_spin_component(s);
  linear.y += fresh_spin_component(s);
  linear.z += fresh_spin_component(s);
  vector4 angular(0, 0, 0, 0);
  angular.x = fresh_spin_component(s);
  angular.y = fresh_spin_component(s);
  angular.z = fresh_spin_component(s);
  // Applied after the random part is added, so the sum is what gets limited. The angular part is
  // not passed through it.
  vector_speed_limit(linear);

  rigid_body* body = phys_pool_alloc_rigid_body(true);
  // No record has been taken and no flag set yet, so there is nothing to undo here.
  if (body == nullptr) return nullptr;
  body->init(mass, moments, pose, linear, angular, 2.0f, 3);
  body->gravity_scale = 2.0f;
  body->max_angular_speed = 20.0f;
  if (compact)
    body->flags |= rigid_body_sphere_inertia;
  else
    body->flags &= ~rigid_body_sphere_inertia;
  body->flags |= rigid_body_prop;

  // The full() test above guarantees a free record, so the result is used unchecked.
  phys_body_record* body_record = g_phys_body_records.take();
  // The body exists from here on: only now does the entity carry the flag.
  entity->flags2 |= entity_flags2_has_body;
  const vector3d centre_point(world_centre.x, world_centre.y, world_centre.z);
  phys_body_record_init(body_record, record, body, entity, offset, reference != nullptr ? vector3d(reference->x, reference->y, reference->z) : centre_point);
  body_record->surface_id = surface_id;
  // Raised last, so listeners find the flag, record and surface id in place. The record is not yet
  // in its chain: the caller appends it after the return.
  entity->raise_event(event_id::PROP_PHYSICS_START);
  return body_record;
}

void phys_body_record_init(phys_body_record* body_record, phys_entity_record* record, rigid_body* body,
                           entity_base* entity, const matrix4x4& offset, const vector3d& reference) {
  body_record->entity = entity;
  body_record->body = body;
  body_record->offset = offset;
  body_record->record = record;
  body_record->reference = reference;
  body_record->sweep_count = 0.0f;
  body_record->frozen_count = 0;
  body_record->prev = nullptr;
  body_record->next = nullptr;
  phys_body_shape_init(body_record, entity->get_colgeom());
}

// Builds the shape in the record's own bytes, so it needs no allocation. The kind must already be
// known to be mesh or hull.
phys_gjk_geom* phys_body_shape_init(phys_body_record* body_record, const collision_geometry* geometry) {
  if (geometry->get_geometry_kind() == colgeom_kind_mesh)
    ::new (body_record->shape_bytes) phys_gjk_geom_cg_mesh(static_cast<const cg_mesh*>(geometry));
  else
    ::new (body_record->shape_bytes) phys_gjk_geom_convex_hull(static_cast<const cg_convex_hull*>(geometry)->hull);
  return body_record->shape();
}

void phys_body_release(phys_body_record* body_record) {
  // A null record, or one already back in the pool, is ignored.
  if (body_record == nullptr || !g_phys_body_records.in_use(body_record)) return;
  entity_base* entity = body_record->entity;
  // Raised before the flag is cleared and the body freed, so listeners still see a simulated prop.
  entity->raise_event(event_id::PROP_PHYSICS_STOP);
  entity->flags2 &= ~entity_flags2_has_body;
  entity_mark_moved(entity->handle);
  if (entity->is_member())
    if (entity_base* owner = entity->get_conglom_owner()) owner->flags2 |= entity_base::flags2_transform_changed;
  phys_free_rigid_body(body_record->body);
  body_record->body = nullptr;
  // The chain links are not mended here, so a caller walking the chain must read next before
  // releasing.
  g_phys_body_records.free(body_record);
}
