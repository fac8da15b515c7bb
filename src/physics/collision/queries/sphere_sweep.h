#pragma once
// The sphere sweep: a sphere moved in a straight line from a start to an end
// point, and the first thing it touches on the way. The candidates are
// gathered once in a sphere of a given reach around the start (the local
// collision query's sphere gather); the path is then tested as capsules,
// piece by piece, and the first piece that touches is halved until the
// first touch is pinned down, so a ledge or a corner the path's centre line
// passes beside is found as the sphere's rim meets it. The contact is the
// sphere test's at that first touch.

#include "core/math/vector3d.h"
#include "physics/collision/queries/local_collision_query.h"

class entity_base;

namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

// The radius of the world's character sphere, the sphere the standing
// probes sweep for a character's body. TODO(collision): what size the world
// keeps for it is not known; 0.5 is the size the probes have always taken.
inline constexpr float world_character_radius = 0.5f;

// A sweep this much short of the first touch counts as touching: the halving
// stops once the path between "not yet" and "touching" is shorter.
inline constexpr float sphere_sweep_tolerance = 0.0001f;

// A path is tested in pieces of half the sphere's radius, at most this many
// (a longer path or a smaller sphere takes longer pieces).
inline constexpr float sphere_sweep_most_pieces = 256.0f;

// What a sweep touched first.
struct sphere_sweep_contact {
  vector3d point;   // on the touched geometry
  vector3d normal;  // unit, from the geometry towards the sphere's centre
  vector3d centre;  // the sphere's centre at the first touch
  float fraction = 0.0f;  // of the way from the start to the end, 0 when it touched at the start
  entity_base* entity = nullptr;  // the touched entity (the clone for a clone's member), null for the static world
  void* static_leaf = nullptr;    // the touched static leaf, null for an entity
};

// The sweep over a gathered list: the primitive touched earliest along the
// path wins (a tie keeps the earlier in the list). A sphere that touches at
// the start already answers the deepest contact there (fraction 0), as the
// sphere test does. False, out untouched, when nothing is met.
bool local_collision_test_sphere_sweep(local_collision_primitive* head, const vector3d& start, const vector3d& end,
                                       float radius, sphere_sweep_contact& out);

// Gather and sweep in one: the candidates within reach of the start through
// the two filters, then the sweep above, the list released.
bool sphere_sweep(const vector3d& start, const vector3d& end, float radius, float reach,
                  const local_collision::entfilter_base* entity_filter,
                  const local_collision::static_colgeom_filter_base* static_filter, sphere_sweep_contact& out,
                  local_collision_query query = local_collision_query());
