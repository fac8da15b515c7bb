#pragma once
// Convex pair and candidate tests: a segment, a sphere or a capsule against
// one collision geometry (capsule, mesh, convex hull) under a transform, and
// the entity-level forms the local collision queries run on their
// candidates. Capsules and meshes are closed-form; hulls go through a GJK
// run. Transforms are rows x axis, y axis, z axis, position; every test that
// takes an entity transform first resets its fourth column to (0, 0, 0, 1)
// in place.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class collision_geometry;
class entity_base;
class phys_gjk_geom;
struct cg_convex_hull_data;
struct closest_points_pair_t;

namespace local_collision {
class entfilter_base;
class static_colgeom_filter_base;
}  // namespace local_collision

// A capsule: end A, end B, radius (seven floats).
struct convex_test_capsule {
  float a[3];
  float b[3];
  float radius;
};
static_assert(sizeof(convex_test_capsule) == 28);

// One GJK run between two shapes (margin 0). False when the cores lie apart
// by more than the margins, when the run finds no answer and when the cores
// overlap. On success: the points on A and B and the unit normal (from B
// towards A), in world space.
bool gjk_pair_query(phys_gjk_geom& a, phys_gjk_geom& b, const matrix4x4& transform_a, const matrix4x4& transform_b,
                    vector3d& out_point_a, vector3d& out_point_b, vector3d& out_normal);

// A sphere against a hull in the hull's frame: the point on the hull and the
// normal from the hull towards the sphere. A centre inside the hull is no
// contact (the cores overlap).
bool sphere_vs_hull_test(const vector3d& centre, float radius, const cg_convex_hull_data& hull,
                         vector3d* out_point = nullptr, vector3d* out_normal = nullptr);
bool capsule_vs_hull_test(const convex_test_capsule& capsule, const cg_convex_hull_data& hull,
                          closest_points_pair_t* out = nullptr);

// World-space records from the contact pool, chained through next; null = no
// contact. The caller frees the list.
closest_points_pair_t* capsule_vs_colgeom_contacts(const convex_test_capsule& capsule, const collision_geometry& geometry,
                                                   matrix4x4& transform);
bool segment_vs_colgeom(const vector3d& start, const vector3d& end, const collision_geometry& geometry,
                        matrix4x4& transform, vector3d& out_point, vector3d& out_normal);
bool sphere_vs_colgeom(const vector3d& centre, float radius, const collision_geometry& geometry, matrix4x4& transform,
                       vector3d& out_point, vector3d& out_normal);

// Entity level: the geometry's bounding sphere first, then the test above.
closest_points_pair_t* colgeom_capsule_test(const convex_test_capsule& capsule, entity_base* entity,
                                            matrix4x4& transform);
bool colgeom_segment_test(const vector3d& start, const vector3d& end, entity_base* entity, matrix4x4& transform,
                          vector3d& out_point, vector3d& out_normal);
// transform null: the entity's world transform.
bool colgeom_sphere_test(const vector3d& centre, float radius, entity_base* entity, vector3d& out_point,
                         vector3d& out_normal, matrix4x4* transform = nullptr);

// One segment query and its nearest hit (the line checks' step). The hit
// entity output gets the hit's owning clone, or the entity itself; the
// static output the static leaf; the region output the first region that
// holds the hit point, or null.
bool line_check_run_query(const vector3d& start, const vector3d& end,
                          const local_collision::entfilter_base* entity_filter,
                          const local_collision::static_colgeom_filter_base* static_filter, vector3d& out_hit_point,
                          vector3d& out_normal, void** out_region = nullptr, entity_base** out_hit_entity = nullptr,
                          void** out_static_hit = nullptr, bool start_inside = false);
