#pragma once
// Prop bodies: the rigid body made for an entity from its mesh or convex
// hull (centre, mass, inertia, first motion), the record that ties it to the
// entity, and its release.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "physics/game/phys_game_calls.h"
#include "physics/game/phys_records.h"

class entity_base;
class collision_geometry;

// Geometry a body can be made from: a bound mesh or hull with vertices and
// with triangles of some area.
bool prop_geometry_usable(const collision_geometry* geometry);

// The unit-density mass and moments of a prop's inertia box: box moments
// when the extent's length is above 0.25, else those of the sphere of half
// that length (compact = true).
void prop_mass_properties(const vector3d& extent, vector4& out_moments, float& out_mass, bool& out_compact);

// phys_entity_add_bodies and phys_body_release: phys_game_calls.h.

// Builds the body and its record, appends nothing (the caller chains it),
// raises "PROP_PHYSICS_START". Null, with the entity left static, when the
// geometry is unusable or the pools stay full after eviction.
// Asks the physical interfaces to evict props while the body pool is full.
phys_body_record* phys_body_create(phys_entity_record* record, entity_base* entity, const vector4* velocity,
                                   float spin, const vector4* reference);

void phys_body_record_init(phys_body_record* body_record, phys_entity_record* record, rigid_body* body,
                           entity_base* entity, const matrix4x4& offset, const vector3d& reference);
phys_gjk_geom* phys_body_shape_init(phys_body_record* body_record, const collision_geometry* geometry);

// phys_body_release raises "PROP_PHYSICS_STOP", clears the entity's body
// flag, marks it moved (and its conglomerate owner displaced), frees the
// rigid body and the record.
