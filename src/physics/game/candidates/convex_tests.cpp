/*
 * Finds where a capsule, a segment or a sphere touches a capsule, convex hull or mesh placed in
 * the world by a matrix. The entity-level tests fetch the geometry, turn away distant queries with
 * a bounding radius and pass the rest to the matching *_vs_colgeom function, which switches on the
 * geometry kind. Hull and mesh queries are moved into the geometry's frame and their results moved
 * back, while capsule geometry is brought into the world instead. Spheres and capsules meet hulls
 * through gjk_pair_query; segments are tested against the hull's face planes. The matrix passed in
 * is made affine in place, so the caller sees it change.
 */
#include "physics/game/candidates/convex_tests.h"

#include <cmath>
#include <cstdint>

#include "core/math/geometry/segment_geometry.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision/static_world/mesh_math.h"
#include "physics/collision_frame.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/gjk/gjk_query.h"

using namespace mesh_math;

namespace {

matrix4x4 identity_at(const vector3d& p) {
  matrix4x4 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  // Row 3 holds the translation, the same layout the entity matrices use.
  m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z;
  return m;
}

// Entity transforms come with whatever their fourth column holds: the
// tests treat them as affine, so the column is reset where it lies.
void make_affine(matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

// Holds for rotation plus translation. The callers also carry radii into the geometry's frame
// unscaled, so a matrix with scale would not fit either step.
matrix4x4 inverse_of(const matrix4x4& m) {
  matrix4x4 inv;
  matrix4x4_orthonormal_inverse(inv, m);
  return inv;
}

vector3d v3(const vector4& v) { return vector3d(v.x, v.y, v.z); }

vector3d capsule_end_a(const convex_test_capsule& c) { return vector3d(c.a[0], c.a[1], c.a[2]); }
vector3d capsule_end_b(const convex_test_capsule& c) { return vector3d(c.b[0], c.b[1], c.b[2]); }

// The seven floats in a row, as the capsule shape blocks keep them.
const float* capsule_floats(const convex_test_capsule& c) { return reinterpret_cast<const float*>(&c); }

convex_test_capsule make_capsule(const vector3d& a, const vector3d& b, float radius) {
  return convex_test_capsule{{a.x, a.y, a.z}, {b.x, b.y, b.z}, radius};
}

// The cast is unchecked: call this after the geometry kind has been found to be a hull. The result
// can be null, which the callers treat as no contact.
const cg_convex_hull_data* hull_of(const collision_geometry& g) {
  return static_cast<const cg_convex_hull&>(g).hull;
}
const cg_mesh* mesh_of(const collision_geometry& g) { return &static_cast<const cg_mesh&>(g); }
const collision_capsule& capsule_of(const collision_geometry& g) { return static_cast<const collision_capsule&>(g); }

// Whether the point lies farther than `reach` from the segment's box on an
// axis, by a margin that covers the rounding of the distance test: then it
// is farther than `reach` from the segment too, and the distance test (which
// turns away most candidates of a crowd's sweeps) need not run. Written so
// that a NaN anywhere is never far.
bool far_from_segment_box(const vector3d& p, const vector3d& a, const vector3d& b, float reach) {
  // The margin has a fixed part and one that grows with the coordinates, as float rounding does.
  // For p = (10, 0, 0) and reach 1, r is 1 + 0.01 + 0.00011 = 1.01011, so a segment from x = 0 to
  // x = 5 is far.
  const float r = reach + 0.01f + 1e-5f * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + std::fabs(reach));
  // Both ends must lie beyond r on the same side, so their order does not matter and a segment
  // that straddles p is not far.
  return (p.x > a.x + r && p.x > b.x + r) || (p.x < a.x - r && p.x < b.x - r) || (p.y > a.y + r && p.y > b.y + r) ||
         (p.y < a.y - r && p.y < b.y - r) || (p.z > a.z + r && p.z > b.z + r) || (p.z < a.z - r && p.z < b.z - r);
}

// The radius the entity's bounding pre-tests use: its actor collision
// radius (0 for an entity that is no actor).
float entity_collision_radius(entity_base* e) {
  return e->is_actor() ? static_cast<actor*>(e)->get_collision_radius() : 0.0f;
}

// Every record of the list from the geometry's frame into the world.
void records_to_world(closest_points_pair_t* list, const matrix4x4& m) {
  // Points are transformed, directions only rotated. An empty list is left alone.
  for (closest_points_pair_t* r = list; r != nullptr; r = r->next) {
    r->axis_point = transform(m, r->axis_point);
    r->triangle_point = transform(m, r->triangle_point);
    r->push_direction = rotate(m, r->push_direction);
    r->face_normal = rotate(m, r->face_normal);
    // Taken from the points just moved, so it agrees with the record's world positions; it has to
    // come after both.
    r->distance_squared = len2(sub(r->axis_point, r->triangle_point));
  }
}

// A point and normal found in the geometry's frame, given in the world.
bool to_world(const matrix4x4& m, const vector3d& p, const vector3d& n, vector3d& out_point, vector3d& out_normal) {
  out_point = transform(m, p);
  out_normal = rotate(m, n);
  // The fixed result lets a caller return this call directly as its hit.
  return true;
}

}  // namespace

// The outputs are written only when the result is true, and are in world coordinates.
bool gjk_pair_query(phys_gjk_geom& a, phys_gjk_geom& b, const matrix4x4& transform_a, const matrix4x4& transform_b,
                    vector3d& out_point_a, vector3d& out_point_b, vector3d& out_normal) {
  phys_gjk_state state;
  phys_collision_pair pair{};
  pair.shape_a = &a;
  pair.shape_b = &b;
  pair.pose_a = &transform_a;
  pair.pose_b = &transform_b;
  // No rigid body takes part: the two body words only tell the sides apart.
  pair.body_a = reinterpret_cast<rigid_body*>(uintptr_t{1});
  pair.body_b = reinterpret_cast<rigid_body*>(uintptr_t{2});
  pair.cache = nullptr;
  pair.state = &state;
  if (!phys_gjk_query(state, pair, 0.0f, false)) return false;
  // Overlapping cores send the query into its penetration search, which
  // leaves margin mode; a single query takes that as no contact (an engine
  // pair would use the direction it found).
  if ((state.flags & gjk_state_margin_mode) == 0) return false;
  // The query gives its points and normal in the frame of shape a, so point_b too goes through
  // transform_a and not transform_b.
  out_point_a = transform(transform_a, v3(state.result.point_a));
  out_point_b = transform(transform_a, v3(state.result.point_b));
  out_normal = rotate(transform_a, v3(state.result.normal));
  return true;
}

// centre must already be in the hull's frame, and the results are given there too. Either output
// may be null. The sphere's position is carried by its pose, as the shape itself has only a
// radius.
bool sphere_vs_hull_test(const vector3d& centre, float radius, const cg_convex_hull_data& hull, vector3d* out_point,
                         vector3d* out_normal) {
  phys_gjk_geom_sphere sphere(radius);
  phys_gjk_geom_convex_hull shape(&hull);
  const matrix4x4 at_centre = identity_at(centre);
  const matrix4x4 identity = identity_at(vector3d(0, 0, 0));
  vector3d on_sphere, on_hull, normal;
  if (!gjk_pair_query(sphere, shape, at_centre, identity, on_sphere, on_hull, normal)) return false;
  if (out_point != nullptr) *out_point = on_hull;
  if (out_normal != nullptr) *out_normal = normal;
  return true;
}

// Capsule and hull share one frame here, hence identity for both poses. On a hit out gets the
// contact fields, but not next or spare, which stay with the caller.
bool capsule_vs_hull_test(const convex_test_capsule& capsule, const cg_convex_hull_data& hull,
                          closest_points_pair_t* out) {
  phys_gjk_geom_capsule shape_a(capsule_floats(capsule));
  phys_gjk_geom_convex_hull shape_b(&hull);
  const matrix4x4 identity = identity_at(vector3d(0, 0, 0));
  vector3d on_capsule, on_hull, normal;
  if (!gjk_pair_query(shape_a, shape_b, identity, identity, on_capsule, on_hull, normal)) return false;
  if (out != nullptr) {
    const vector3d a = capsule_end_a(capsule), b = capsule_end_b(capsule);
    float t;
    // The record wants a point on the axis, so the contact point is projected onto it. With an
    // axis from (0, 0, 0) to (0, 4, 0), a contact at (0.5, 1, 0) gives t = 0.25 and axis_point (0,
    // 1, 0).
    segment_closest_param(a, b, on_capsule, t);
    out->axis_point = add(a, mul(sub(b, a), t));
    out->push_direction = neg(normal);
    out->triangle_point = on_hull;
    out->face_normal = normal;
    // Measured from the axis and not from the capsule's surface, so the radius is still included.
    out->distance_squared = len2(sub(out->axis_point, on_hull));
  }
  return true;
}

// Returns a list of world-space records. Null stands for no contact, but also for a hull without
// data, an unknown kind or no record to be had, so a caller cannot tell these apart.
closest_points_pair_t* capsule_vs_colgeom_contacts(const convex_test_capsule& capsule,
                                                   const collision_geometry& geometry, matrix4x4& m) {
  make_affine(m);
  const vector3d a = capsule_end_a(capsule), b = capsule_end_b(capsule);
  switch (geometry.get_geometry_kind()) {
    case colgeom_kind_capsule: {
      const collision_capsule& other = capsule_of(geometry);
      vector3d on_this, on_other, n;
      if (!capsule_capsule_contact(a, b, capsule.radius, transform(m, other.end_a), transform(m, other.end_b),
                                   other.radius, on_this, on_other, n))
        return nullptr;
      closest_points_pair_t* r = closest_points_pair_alloc();
      if (r == nullptr) return nullptr;
      // n points from this capsule towards the other, so stepping back by the radius returns from
      // the surface to the axis: on_this = (0.5, 0, 0), n = (1, 0, 0) and radius 0.5 give (0, 0,
      // 0).
      r->axis_point = sub(on_this, mul(n, capsule.radius));
      r->push_direction = n;
      r->triangle_point = on_other;
      r->face_normal = neg(n);
      r->distance_squared = len2(sub(r->axis_point, on_other));
      r->next = nullptr;
      return r;
    }
    case colgeom_kind_convex_hull: {
      const cg_convex_hull_data* hull = hull_of(geometry);
      if (hull == nullptr) return nullptr;
      const matrix4x4 inv = inverse_of(m);
      const convex_test_capsule local = make_capsule(transform(inv, a), transform(inv, b), capsule.radius);
      // The test fills a local record first, so that a miss takes nothing from
      // closest_points_pair_alloc.
      closest_points_pair_t found{};
      if (!capsule_vs_hull_test(local, *hull, &found)) return nullptr;
      closest_points_pair_t* r = closest_points_pair_alloc();
      if (r == nullptr) return nullptr;
      // Copying the whole record would overwrite the spare word that came with the allocated one,
      // so it is kept and put back.
      const uint32_t spare = r->spare;
      *r = found;
      // records_to_world follows next, which has to be null for it to stop after this record.
      r->next = nullptr;
      r->spare = spare;
      records_to_world(r, m);
      return r;
    }
    case colgeom_kind_mesh: {
      const matrix4x4 inv = inverse_of(m);
      const convex_test_capsule local = make_capsule(transform(inv, a), transform(inv, b), capsule.radius);
      // This may give several records or none; the conversion below walks the whole list and
      // accepts null.
      closest_points_pair_t* list = capsule_mesh_query(capsule_floats(local), mesh_of(geometry));
      records_to_world(list, m);
      return list;
    }
    default:
      // A geometry of no known kind holds no mesh to read.
      return nullptr;
  }
}

// For meshes and hulls the hit is found in local p and n first, so a miss leaves the outputs
// untouched.
bool segment_vs_colgeom(const vector3d& start, const vector3d& end, const collision_geometry& geometry,
                        matrix4x4& m, vector3d& out_point, vector3d& out_normal) {
  make_affine(m);
  switch (geometry.get_geometry_kind()) {
    case colgeom_kind_capsule: {
      const collision_capsule& c = capsule_of(geometry);
      return segment_capsule_surface_hit(start, end, transform(m, c.end_a), transform(m, c.end_b), c.radius, out_point,
                                         out_normal);
    }
    case colgeom_kind_mesh: {
      const matrix4x4 inv = inverse_of(m);
      vector3d p, n;
      if (!segment_mesh_test(transform(inv, start), transform(inv, end), mesh_of(geometry), p, n)) return false;
      return to_world(m, p, n, out_point, out_normal);
    }
    case colgeom_kind_convex_hull: {
      const cg_convex_hull_data* hull = hull_of(geometry);
      if (hull == nullptr) return false;
      const matrix4x4 inv = inverse_of(m);
      vector3d p, n;
      // Needs the face planes alone, without the vertices or a GJK query.
      if (!segment_convex_planes_test(transform(inv, start), transform(inv, end), hull->faces,
                                      static_cast<int32_t>(hull->face_count), &p, &n))
        return false;
      return to_world(m, p, n, out_point, out_normal);
    }
    default:
      return false;
  }
}

bool sphere_vs_colgeom(const vector3d& centre, float radius, const collision_geometry& geometry, matrix4x4& m,
                       vector3d& out_point, vector3d& out_normal) {
  make_affine(m);
  switch (geometry.get_geometry_kind()) {
    case colgeom_kind_capsule: {
      const collision_capsule& c = capsule_of(geometry);
      const vector3d a = transform(m, c.end_a), b = transform(m, c.end_b);
      float t;
      // t is the place along the axis nearest the centre, which reduces the test to two spheres,
      // one around q and one around centre.
      segment_closest_param(a, b, centre, t);
      const vector3d q = add(a, mul(sub(b, a), t));
      const float reach = c.radius + radius;
      // Just touching does not count. Radii 0.5 and 0.3 give a reach of 0.8, so a distance of 0.6
      // hits as 0.36 < 0.64. The negated form makes a NaN distance a miss.
      if (!(len2(sub(centre, q)) < reach * reach)) return false;
      out_normal = unit(sub(centre, q));
      // The point lies on the capsule's surface, on the side facing the sphere, and the normal
      // points towards the sphere.
      out_point = add(q, mul(out_normal, c.radius));
      return true;
    }
    case colgeom_kind_mesh: {
      vector3d p, n;
      // Only the centre changes frame; the radius is passed as it is.
      if (!sphere_mesh_nearest(transform(inverse_of(m), centre), radius, mesh_of(geometry), p, n)) return false;
      return to_world(m, p, n, out_point, out_normal);
    }
    case colgeom_kind_convex_hull: {
      const cg_convex_hull_data* hull = hull_of(geometry);
      if (hull == nullptr) return false;
      vector3d p, n;
      if (!sphere_vs_hull_test(transform(inverse_of(m), centre), radius, *hull, &p, &n)) return false;
      return to_world(m, p, n, out_point, out_normal);
    }
    default:
      return false;
  }
}

// ---- entity level ----

closest_points_pair_t* colgeom_capsule_test(const convex_test_capsule& capsule, entity_base* entity,
                                            matrix4x4& m) {
  // A null entity and one without geometry both count as a miss, and m is then left unchanged.
  const collision_geometry* g = entity != nullptr ? entity->get_colgeom() : nullptr;
  if (g == nullptr) return nullptr;
  // Must come before the centre is transformed, since the early rejection already relies on m.
  make_affine(m);
  const vector3d c = transform(m, g->get_centre());
  // This test uses the geometry's own bounding radius, while the segment and sphere tests use the
  // entity's collision radius.
  const float reach = capsule.radius + g->get_radius();
  const vector3d a = capsule_end_a(capsule), b = capsule_end_b(capsule);
  // The cheap box check runs first. segment_point_distance is compared with a squared reach:
  // capsule radius 0.5 and geometry radius 1.5 give 2, so values above 4 are turned away. A NaN
  // fails both checks and goes on to the exact test.
  if (far_from_segment_box(c, a, b, reach) || segment_point_distance(c, a, b) > reach * reach) return nullptr;
  return capsule_vs_colgeom_contacts(capsule, *g, m);
}

bool colgeom_segment_test(const vector3d& start, const vector3d& end, entity_base* entity, matrix4x4& m,
                          vector3d& out_point, vector3d& out_normal) {
  const collision_geometry* g = entity != nullptr ? entity->get_colgeom() : nullptr;
  if (g == nullptr) return false;
  make_affine(m);
  const float r = entity_collision_radius(entity);
  const vector3d c = transform(m, g->get_centre());
  // A segment has no thickness, so the entity's radius is the whole reach.
  if (far_from_segment_box(c, start, end, r) || segment_point_distance(c, start, end) > r * r) return false;
  return segment_vs_colgeom(start, end, *g, m, out_point, out_normal);
}

bool colgeom_sphere_test(const vector3d& centre, float radius, entity_base* entity, vector3d& out_point,
                         vector3d& out_normal, matrix4x4* m) {
  const collision_geometry* g = entity != nullptr ? entity->get_colgeom() : nullptr;
  if (g == nullptr) return false;
  // Declared outside the branch because m may point to it until the function returns.
  matrix4x4 world;
  if (m == nullptr) {
    // Works on a copy, so make_affine does not touch the entity's own matrix. A matrix passed by
    // the caller is changed in place. An entity without world_po is taken to stand at the origin,
    // unrotated.
    world = entity->world_po != nullptr ? *entity->world_po : identity_at(vector3d(0, 0, 0));
    m = &world;
  }
  make_affine(*m);
  const float r = entity_collision_radius(entity);
  const vector3d c = transform(*m, g->get_centre());
  const float reach = r + radius;
  // The small slack is in squared units and lets borderline cases through to the exact test: radii
  // 1 and 0.5 turn away squared distances above 2.2501.
  if (len2(sub(centre, c)) > reach * reach + 0.0001f) return false;
  return sphere_vs_colgeom(centre, radius, *g, *m, out_point, out_normal);
}
