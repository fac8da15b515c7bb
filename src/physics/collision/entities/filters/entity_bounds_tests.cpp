/*
 * Answers whether a query's segment or sphere reaches the bound of one entity. A conglomerate is
 * settled first, in world space, from the sphere it reports itself, before its geometry or
 * transform is read. For other entities the query is carried into the entity's frame, so boxes,
 * hulls and spheres can be used as stored, and the geometry kind picks the comparison. Missing
 * geometry, or a mesh or hull without data, answers false. The two filter predicates at the end
 * forward here and add no conditions.
 */
#include "physics/collision/entities/filters/entity_bounds_tests.h"

#include "core/math/geometry/segment_geometry.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"

namespace local_collision {
namespace {

vector3d minus(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
float dot3(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float row_dot(const matrix4x4& m, int row, const vector3d& v) {
  return m.m[row][0] * v.x + m.m[row][1] * v.y + m.m[row][2] * v.z;
}

// A world point in the frame of the transform (its rotation transposed).
vector3d to_frame(const matrix4x4& m, const vector3d& p) {
  // Row 3 holds the translation, which must come off before the rotation is undone. Dotting with
  // the rows inverts the transform only while they are orthonormal; with a scale in them the
  // distances would change, while the radii are compared unscaled.
  const vector3d d = minus(p, vector3d(m.m[3][0], m.m[3][1], m.m[3][2]));
  return vector3d(row_dot(m, 0, d), row_dot(m, 1, d), row_dot(m, 2, d));
}

// Whether the segment comes strictly closer to c than r.
bool segment_reaches_sphere(const vector3d& s0, const vector3d& s1, const vector3d& c, float r) {
  float t = 0.0f;
  segment_closest_param(s0, s1, c, t);
  const vector3d q(s0.x + t * (s1.x - s0.x), s0.y + t * (s1.y - s0.y), s0.z + t * (s1.z - s0.z));
  const vector3d d = minus(q, c);
  // Squared lengths spare the root. With r = 0 the answer is false even for a segment through c,
  // since 0 < 0 fails.
  return dot3(d, d) < r * r;
}

bool spheres_reach(const vector3d& p, float rp, const vector3d& c, float r) {
  const vector3d d = minus(p, c);
  const float sum = rp + r;
  return dot3(d, d) < sum * sum;
}

// The mesh block's box as a centre and three scaled axes (axis-aligned in
// the mesh frame).
void mesh_box(const collision_mesh_block& block, vector3d& centre, float axes[9]) {
  // A box from (-2, -1, -3) to (2, 1, 3) gives the centre (0, 0, 0) and the half extents 2, 1 and
  // 3 in axes[0], axes[4] and axes[8], the diagonal of three rows of three.
  centre = vector3d((block.box_min[0] + block.box_max[0]) * 0.5f, (block.box_min[1] + block.box_max[1]) * 0.5f,
                    (block.box_min[2] + block.box_max[2]) * 0.5f);
  for (int i = 0; i < 9; ++i) axes[i] = 0.0f;
  axes[0] = (block.box_max[0] - block.box_min[0]) * 0.5f;
  axes[4] = (block.box_max[1] - block.box_min[1]) * 0.5f;
  axes[8] = (block.box_max[2] - block.box_min[2]) * 0.5f;
}

// The cast to actor is unchecked, so callers must have asked is_conglomerate first.
void conglomerate_sphere(entity_base* entity, vector3d& centre, float& radius) {
  actor* a = static_cast<actor*>(entity);
  a->get_collision_centre(centre);
  radius = a->get_collision_radius();
}

}  // namespace

void entity_query_transform(const entity_base* entity, const entity_base* clone, matrix4x4& out) {
  // The clone takes precedence even if the entity has a world transform of its own, because that
  // one places the member in the source and not in the clone.
  if (clone != nullptr) {
    conglomerate_clone_member_transform(out, entity, clone);
    return;
  }
  if (entity->world_po != nullptr)
    out = *entity->world_po;
  else
    out.set_identity();
}

bool entity_bounds_segment_test(entity_base* entity, entity_base* clone, const local_collision_query* query) {
  // This branch returns before clone is looked at, so a conglomerate is tested at the sphere it
  // reports, whatever clone is passed.
  if (entity->is_conglomerate()) {
    vector3d c;
    float r = 0.0f;
    conglomerate_sphere(entity, c, r);
    return segment_reaches_sphere(query->segment_start, query->segment_end, c, r);
  }
  const collision_geometry* geometry = entity->get_colgeom();
  if (geometry == nullptr) return false;  // nothing to reach
  matrix4x4 transform;
  entity_query_transform(entity, clone, transform);
  // Moving the two end points costs less than turning the bound, and it leaves the mesh box
  // axis-aligned, as mesh_box builds it.
  const vector3d s0 = to_frame(transform, query->segment_start);
  const vector3d s1 = to_frame(transform, query->segment_end);
  switch (geometry->get_geometry_kind()) {
    case colgeom_kind_mesh: {
      const collision_mesh_block* block = static_cast<const cg_mesh*>(geometry)->mesh;
      if (block == nullptr) return false;  // unbound: no box to reach
      vector3d centre;
      float axes[9];
      mesh_box(*block, centre, axes);
      return oriented_box_segment_overlaps(s0, s1, centre, axes);
    }
    case colgeom_kind_convex_hull: {
      const cg_convex_hull_data* hull = static_cast<const cg_convex_hull*>(geometry)->hull;
      if (hull == nullptr) return false;
      return segment_convex_planes_test(s0, s1, hull->faces, static_cast<int32_t>(hull->face_count), nullptr,
                                        nullptr);
    }
    default:
      // Capsules and the remaining kinds end here. Their centre is in the geometry's own frame, so
      // it must be compared with s0 and s1, not with the query's world points.
      return segment_reaches_sphere(s0, s1, geometry->get_centre(), geometry->get_radius());
  }
}

bool entity_bounds_sphere_test(entity_base* entity, entity_base* clone, const local_collision_query* query) {
  const float radius = query->radius;
  if (entity->is_conglomerate()) {
    vector3d c;
    float r = 0.0f;
    conglomerate_sphere(entity, c, r);
    // Both centres are world points here, so no transform is needed.
    return spheres_reach(query->sphere_centre, radius, c, r);
  }
  const collision_geometry* geometry = entity->get_colgeom();
  if (geometry == nullptr) return false;
  matrix4x4 transform;
  entity_query_transform(entity, clone, transform);
  const vector3d p = to_frame(transform, query->sphere_centre);
  switch (geometry->get_geometry_kind()) {
    case colgeom_kind_mesh: {
      const collision_mesh_block* block = static_cast<const cg_mesh*>(geometry)->mesh;
      if (block == nullptr) return false;
      vector3d centre;
      float axes[9];
      mesh_box(*block, centre, axes);
      return scaled_box_sphere_overlap(axes, centre, p, radius);
    }
    case colgeom_kind_convex_hull: {
      const cg_convex_hull_data* hull = static_cast<const cg_convex_hull*>(geometry)->hull;
      if (hull == nullptr) return false;
      return sphere_vs_hull_test(p, radius, *hull);
    }
    default:
      return spheres_reach(p, radius, geometry->get_centre(), geometry->get_radius());
  }
}

bool entfilter_LINESEG_TEST::test(entity_base* entity, entity_base* clone, const local_collision_query* query) {
  return entity_bounds_segment_test(entity, clone, query);
}

bool entfilter_SPHERE_TEST::test(entity_base* entity, entity_base* clone, const local_collision_query* query) {
  return entity_bounds_sphere_test(entity, clone, query);
}

}  // namespace local_collision
