#pragma once
// The cheapest bounds of an entity's collision geometry against a query's
// segment or sphere, asked by the filters before any exact test: a
// conglomerate's world bounding sphere, a mesh's box, a hull's planes, or
// the geometry's bounding sphere. A bound that is too small would make line
// checks miss entities, so every bound holds the geometry it stands for.
// The predicates entfilter_LINESEG_TEST and entfilter_SPHERE_TEST
// (collision_filters.h) are these tests.

#include "core/math/matrix4x4.h"

class entity_base;
struct local_collision_query;

namespace local_collision {

// The transform a query tests the entity at: its world transform, or for a
// member reached through a dynamic clone the member's transform composed
// with the clone's. An entity without a world transform is at the identity.
void entity_query_transform(const entity_base* entity, const entity_base* clone, matrix4x4& out);

// Whether the query's segment (start to end) / sphere (centre, radius) can
// reach the entity. Sphere comparisons are strict: touching is no reach.
bool entity_bounds_segment_test(entity_base* entity, entity_base* clone, const local_collision_query* query);
bool entity_bounds_sphere_test(entity_base* entity, entity_base* clone, const local_collision_query* query);

}  // namespace local_collision
