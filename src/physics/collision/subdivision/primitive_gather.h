#pragma once
// The collision primitives within a sphere, for the code that fits bodies
// to the world's surfaces (the motion compensators): the static leaves the
// sphere reaches, and the snapshot nodes (capsules, hulls, triangles) of
// the entities' geometry near it, each with its entity, kept or dropped by
// the caller's primitive filter.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

// Which snapshot nodes of an entity's geometry to keep.
class primitive_filter_base {
 public:
  virtual ~primitive_filter_base() = default;
  virtual bool accept(const void* node, const entity_base* entity) const = 0;
};

struct sphere_primitive {
  sphere_primitive* next;
  void* node;           // the snapshot node of an entity's geometry; null for a static leaf
  void* object;         // the entity, or the static leaf
  uint8_t is_entity;
};

// The snapshot flag of the primitives of an entity that is moved by other
// means than the collision pass (second flag word bits 8, 11 or 15).
inline constexpr uint16_t sphere_primitive_flag_driven = 0x40;

// The primitives within the sphere: one entry per static leaf the static
// filter accepts, then per entity the entity filter accepts, each of its
// geometry's snapshot nodes near the sphere that the primitive filter
// accepts (a null filter keeps every one). The list and its nodes belong to
// the caller (sphere_primitives_release); null when nothing is near.
sphere_primitive* gather_primitives_in_sphere(const primitive_filter_base* primitive_filter, const vector3d& centre,
                                              float radius, const local_collision::entfilter_base* entity_filter,
                                              const local_collision::static_colgeom_filter_base* static_filter);
// Gives back every entry and its snapshot node.
void sphere_primitives_release(sphere_primitive* head);
