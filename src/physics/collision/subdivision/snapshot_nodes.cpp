/*
 * Answers sphere, segment and capsule tests for four kinds of collision node: a convex hull leaf,
 * and snapshots of a capsule, a hull and a mesh triangle. A snapshot is taken from its pool,
 * filled by its init function, tested through the method object of its kind and given back by
 * release. The hull leaf and the capsule are tested in the coordinates they are stored in. A hull
 * snapshot carries a matrix, so queries go into hull space and answers come back to the world,
 * while the mesh tests are handed the matrix and do this themselves.
 */
#include "physics/collision/subdivision/snapshot_nodes.h"

#include <cmath>
#include <cstring>

#include "core/math/geometry/segment_geometry.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision/static_world/mesh_math.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"

using namespace mesh_math;

// One method object per kind is enough: the node comes in as an argument and the methods below
// keep nothing between calls.
convex_hull_leaf_methods convex_hull_leaf_node_methods;
capsule_snapshot_methods capsule_snapshot_node_methods;
convex_hull_snapshot_methods convex_hull_snapshot_node_methods;
tri_snapshot_methods tri_snapshot_node_methods;

// ---- pools ----

capsule_snapshot* capsule_snapshot_alloc() { return static_cast<capsule_snapshot*>(capsule_snapshot_pool().take()); }
// Each free function must get a node from the matching alloc, since every snapshot kind has a pool
// of its own.
void capsule_snapshot_free(capsule_snapshot* node) { capsule_snapshot_pool().give_back(node); }
hull_snapshot* convex_hull_snapshot_alloc() {
  return static_cast<hull_snapshot*>(convex_hull_snapshot_pool().take());
}
void convex_hull_snapshot_free(hull_snapshot* node) { convex_hull_snapshot_pool().give_back(node); }
tri_snapshot* tri_snapshot_alloc() { return static_cast<tri_snapshot*>(tri_snapshot_pool().take()); }
void tri_snapshot_free(tri_snapshot* node) { tri_snapshot_pool().give_back(node); }

// The node must not be null. The seven floats are end a, end b and the radius, in that order. No
// matrix is stored, so the ends must already be in the space the queries use.
capsule_snapshot* capsule_snapshot_init(capsule_snapshot* node, const float capsule[7], uint16_t flags) {
  node->kind = capsule_snapshot_kind;
  node->flags = flags;
  node->name_hash = 0;
  node->a = vector3d(capsule[0], capsule[1], capsule[2]);
  node->b = vector3d(capsule[3], capsule[4], capsule[5]);
  node->radius = capsule[6];
  return node;
}

// The matrix is copied, but the hull is only pointed at and never freed here, so it must outlive
// the node.
void hull_snapshot_init(hull_snapshot* node, uint16_t flags, const matrix4x4& transform,
                        const cg_convex_hull_data* hull) {
  node->kind = convex_hull_snapshot_kind;
  node->flags = flags;
  node->name_hash = 0;
  node->transform = transform;
  node->hull = hull;
}

// The mesh is borrowed like the hull above. first_index is a position in the mesh's index array,
// where the triangle's three indices start.
void tri_snapshot_init(tri_snapshot* node, uint16_t flags, const matrix4x4& transform, const cg_mesh* mesh,
                       uint32_t leaf, uint32_t first_index) {
  node->kind = tri_snapshot_kind;
  node->flags = flags;
  node->name_hash = 0;
  node->transform = transform;
  node->mesh = mesh;
  node->leaf = leaf;
  node->first_index = first_index;
}

// Distance from p0 to the hit over the segment's length. From (0, 0, 0) to (10, 0, 0) a hit at
// (2.5, 0, 0) gives 0.25. The hit is taken to lie on the segment: nothing is clamped, and the
// ratio has no sign.
float segment_hit_fraction(const vector3d& p0, const vector3d& p1, const vector3d& hit) {
  const float l = std::sqrt(len2(sub(p1, p0)));
  // A segment shorter than this counts as a point, which also keeps the division below away from
  // zero.
  if (l < 0.0001f) return 0.0f;
  return std::sqrt(len2(sub(hit, p0))) / l;
}

namespace {

// The cast is unchecked, so the node's kind must have chosen the method that calls this.
template <class T>
const T& as(const void* node) {
  return *static_cast<const T*>(node);
}

// The sphere and capsule tests against a hull answer through the GJK pair
// tests (a sphere centred inside the hull is no contact).
bool hull_sphere(const cg_convex_hull_data* hull, const vector3d& centre, float radius, vector3d* point,
                 vector3d* normal) {
  // A node without a hull touches nothing; the three hull helpers share this rule, so their
  // callers need no check.
  if (hull == nullptr) return false;
  return sphere_vs_hull_test(centre, radius, *hull, point, normal);
}
bool hull_capsule(const cg_convex_hull_data* hull, const collision_capsule_shape& capsule,
                  closest_points_pair_t* out) {
  if (hull == nullptr) return false;
  // The pair test takes its ends in another form, so they are repacked; the values stay the same.
  const convex_test_capsule c{{capsule.a.x, capsule.a.y, capsule.a.z}, {capsule.b.x, capsule.b.y, capsule.b.z},
                              capsule.radius};
  return capsule_vs_hull_test(c, *hull, out);
}

// Works on the hull's face planes alone and needs no vertices. The point and normal may be null
// when only a yes or no is wanted.
bool hull_segment(const cg_convex_hull_data* hull, const vector3d& p0, const vector3d& p1, vector3d* point,
                  vector3d* normal) {
  if (hull == nullptr) return false;
  return segment_convex_planes_test(p0, p1, hull->faces, static_cast<int32_t>(hull->face_count), point, normal);
}

// The fourth column of the stored matrix as (0, 0, 0, 1).
matrix4x4 affine(const matrix4x4& m) {
  matrix4x4 r = m;
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][3] = 1.0f;
  return r;
}

// Holds only for a matrix of rotation and translation. The snapshot tests rely on this too, since
// they carry radii and distances between the two spaces unchanged.
matrix4x4 inverse_of(const matrix4x4& m) {
  matrix4x4 inv;
  matrix4x4_orthonormal_inverse(inv, m);
  return inv;
}

}  // namespace

// ---- kind 15: convex hull leaf ----

vector3d convex_hull_leaf_methods::get_node_centre(const void* node) {
  // The centre comes back in the hull's own coordinates, as this kind has no matrix.
  const cg_convex_hull_data* h = as<convex_hull_leaf>(node).hull;
  return h != nullptr ? h->centre : collision_zero_vector;
}

// The depth argument is not written for this kind, on a hit or on a miss.
bool convex_hull_leaf_methods::sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point,
                                           vector3d& normal, float*) {
  return hull_sphere(as<convex_hull_leaf>(node).hull, centre, radius, &point, &normal);
}

bool convex_hull_leaf_methods::sphere_overlaps(const void* node, const vector3d& centre, float radius) {
  return hull_sphere(as<convex_hull_leaf>(node).hull, centre, radius, nullptr, nullptr);
}

bool convex_hull_leaf_methods::segment_test(const void* node, const vector3d& p0, const vector3d& p1,
                                            vector3d& point, vector3d& normal, float* fraction, bool) {
  if (!hull_segment(as<convex_hull_leaf>(node).hull, p0, p1, &point, &normal)) return false;
  // Reached only on a hit, so after a miss the caller's fraction still holds its old value.
  if (fraction != nullptr) *fraction = segment_hit_fraction(p0, p1, point);
  return true;
}

bool convex_hull_leaf_methods::segment_hits(const void* node, const vector3d& p0, const vector3d& p1) {
  return hull_segment(as<convex_hull_leaf>(node).hull, p0, p1, nullptr, nullptr);
}

bool convex_hull_leaf_methods::capsule_test(const void* node, const collision_capsule_shape& capsule,
                                            closest_points_pair_t* out) {
  return hull_capsule(as<convex_hull_leaf>(node).hull, capsule, out);
}

// Adds at most one entry to the record: the point nearest p0 on the faces whose normal has a
// positive part along v. With v = (0, -1, 0) a face with normal (0, -1, 0) gives 1 and is
// considered, one with normal (0, 1, 0) gives -1 and is skipped. Returns false, with the record
// untouched, when the leaf's flag bit 0 is set, there is no hull, or no face qualifies.
bool convex_hull_leaf_methods::closest_features(const void* node, const vector3d& p0, const vector3d& v,
                                                closest_features_record& out) {
  const convex_hull_leaf& leaf = as<convex_hull_leaf>(node);
  if ((leaf.flags & 1) != 0 || leaf.hull == nullptr) return false;
  const cg_convex_hull_data* h = leaf.hull;
  bool found = false;
  float best = 0.0f;
  vector3d best_point, best_normal;
  for (uint32_t f = 0; f < h->face_count; ++f) {
    const convex_hull_face& face = h->faces[f];
    const vector3d n = at(face.normal);
    // Written as a negated greater-than so that a NaN product is skipped along with zero and
    // negative ones.
    if (!(dot(n, v) > 0.0f)) continue;
    vector3d q;
    // Vertices are packed as three floats each, so vertex 4 starts at float 12.
    closest_point_on_triangle(q, p0, at(h->vertices + 3 * face.vertex[0]), at(h->vertices + 3 * face.vertex[1]),
                              at(h->vertices + 3 * face.vertex[2]));
    const float d2 = len2(sub(q, p0));
    // The first qualifying face is taken whatever its distance. After that only a strictly nearer
    // one replaces it, so the earlier face wins a tie.
    if (!found || d2 < best) {
      found = true;
      best = d2;
      best_point = q;
      best_normal = n;
    }
  }
  if (!found) return false;
  // The record holds three entries: a full one is left as it is.
  if (out.count < 3) {
    out.entries[out.count].point = best_point;
    out.entries[out.count].normal = best_normal;
    ++out.count;
  }
  // True means a qualifying face was found, also when the record was already full and took no new
  // entry.
  return true;
}

// ---- kind 16: capsule snapshot ----

vector3d capsule_snapshot_methods::get_node_centre(const void* node) {
  const capsule_snapshot& c = as<capsule_snapshot>(node);
  return mul(add(c.a, c.b), 0.5f);
}

// Reduces the capsule to the point q on its axis nearest the sphere's centre, then compares two
// spheres. With radii 0.5 and 0.3 the reach is 0.8; a centre 0.6 from the axis hits with depth
// 0.2, and the contact point lies 0.3 from q.
bool capsule_snapshot_methods::sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point,
                                           vector3d& normal, float* depth) {
  const capsule_snapshot& c = as<capsule_snapshot>(node);
  float t;
  segment_closest_param(c.a, c.b, centre, t);
  const vector3d q = add(c.a, mul(sub(c.b, c.a), t));
  const float d2 = len2(sub(centre, q));
  const float reach = radius + c.radius;
  // Compared as squares, so a miss costs no square root. Spheres that just touch count as a miss,
  // and the depth is then -1.
  if (reach * reach <= d2) {
    if (depth != nullptr) *depth = -1.0f;
    return false;
  }
  const float d = std::sqrt(d2);
  // Points from the capsule towards the sphere, so stepping the capsule's own radius along it from
  // q lands on the capsule's surface.
  normal = unit(sub(centre, q));
  point = add(q, mul(normal, c.radius));
  if (depth != nullptr) *depth = reach - d;
  return true;
}

bool capsule_snapshot_methods::sphere_overlaps(const void* node, const vector3d& centre, float radius) {
  const capsule_snapshot& c = as<capsule_snapshot>(node);
  float t;
  segment_closest_param(c.a, c.b, centre, t);
  const vector3d q = add(c.a, mul(sub(c.b, c.a), t));
  const float reach = radius + c.radius;
  // The same strict comparison as sphere_test, so the two agree on a bare touch.
  return reach * reach > len2(sub(centre, q));
}

bool capsule_snapshot_methods::segment_test(const void* node, const vector3d& p0, const vector3d& p1,
                                            vector3d& point, vector3d& normal, float* fraction, bool) {
  const capsule_snapshot& c = as<capsule_snapshot>(node);
  if (!segment_capsule_surface_hit(p0, p1, c.a, c.b, c.radius, point, normal)) return false;
  if (fraction != nullptr) *fraction = segment_hit_fraction(p0, p1, point);
  return true;
}

bool capsule_snapshot_methods::segment_hits(const void* node, const vector3d& p0, const vector3d& p1) {
  const capsule_snapshot& c = as<capsule_snapshot>(node);
  // The surface test always writes a point and a normal, so a yes-or-no query gives it throwaway
  // ones.
  vector3d point, normal;
  return segment_capsule_surface_hit(p0, p1, c.a, c.b, c.radius, point, normal);
}

bool capsule_snapshot_methods::capsule_test(const void* node, const collision_capsule_shape& capsule,
                                            closest_points_pair_t* out) {
  const capsule_snapshot& c = as<capsule_snapshot>(node);
  vector3d pa, pb, n;
  // The query capsule goes in first, which makes pa its surface point and pb the snapshot's.
  // Swapping the two would reverse both directions in the record.
  if (!capsule_capsule_contact(capsule.a, capsule.b, capsule.radius, c.a, c.b, c.radius, pa, pb, n)) return false;
  if (out != nullptr) {
    // The query capsule's surface point and the snapshot's, the normal from
    // the query towards the snapshot.
    out->axis_point = pa;
    out->push_direction = n;
    out->triangle_point = pb;
    out->face_normal = neg(n);
    out->distance_squared = len2(sub(pb, pa));
  }
  return true;
}

void capsule_snapshot_methods::release(void* node) { capsule_snapshot_free(static_cast<capsule_snapshot*>(node)); }

// ---- kind 17: convex hull snapshot ----

vector3d convex_hull_snapshot_methods::get_node_centre(const void* node) {
  auto* s = static_cast<hull_snapshot*>(const_cast<void*>(node));
  // The matrix with its fourth column set is stored back in the node, so later tests on this
  // snapshot use it as well.
  s->transform = affine(s->transform);
  return s->hull != nullptr ? transform(s->transform, s->hull->centre) : transform(s->transform, collision_zero_vector);
}

bool convex_hull_snapshot_methods::sphere_test(const void* node, const vector3d& centre, float radius,
                                               vector3d& point, vector3d& normal, float* depth) {
  const hull_snapshot& s = as<hull_snapshot>(node);
  // The sphere is moved into the hull's space so that the hull's planes and vertices can be used
  // as stored. Only one point has to be transformed.
  const vector3d c = transform(inverse_of(s.transform), centre);
  vector3d p, n;
  if (!hull_sphere(s.hull, c, radius, &p, &n)) {
    if (depth != nullptr) *depth = -1.0f;
    return false;
  }
  point = transform(s.transform, p);
  // The normal is a direction, so it is rotated only; the full transform would add the
  // translation.
  normal = rotate(s.transform, n);
  // Both points are still in hull space, which gives the same distance as in the world. Radius 1
  // with p 0.75 from the centre gives depth 0.25.
  if (depth != nullptr) *depth = radius - std::sqrt(len2(sub(c, p)));
  return true;
}

bool convex_hull_snapshot_methods::sphere_overlaps(const void* node, const vector3d& centre, float radius) {
  const hull_snapshot& s = as<hull_snapshot>(node);
  return hull_sphere(s.hull, transform(inverse_of(s.transform), centre), radius, nullptr, nullptr);
}

bool convex_hull_snapshot_methods::segment_test(const void* node, const vector3d& p0, const vector3d& p1,
                                                vector3d& point, vector3d& normal, float* fraction, bool) {
  const hull_snapshot& s = as<hull_snapshot>(node);
  const matrix4x4 inv = inverse_of(s.transform);
  vector3d p, n;
  // Both ends go through the same inverse, so the segment keeps its length and direction relative
  // to the hull.
  if (!hull_segment(s.hull, transform(inv, p0), transform(inv, p1), &p, &n)) return false;
  point = transform(s.transform, p);
  normal = rotate(s.transform, n);
  // Measured with the world ends against the world point; the local p must not be mixed in here.
  if (fraction != nullptr) *fraction = segment_hit_fraction(p0, p1, point);
  return true;
}

bool convex_hull_snapshot_methods::segment_hits(const void* node, const vector3d& p0, const vector3d& p1) {
  const hull_snapshot& s = as<hull_snapshot>(node);
  const matrix4x4 inv = inverse_of(s.transform);
  return hull_segment(s.hull, transform(inv, p0), transform(inv, p1), nullptr, nullptr);
}

bool convex_hull_snapshot_methods::capsule_test(const void* node, const collision_capsule_shape& capsule,
                                                closest_points_pair_t* out) {
  const hull_snapshot& s = as<hull_snapshot>(node);
  const matrix4x4 inv = inverse_of(s.transform);
  // The radius needs no change, because the inverse does not scale.
  const collision_capsule_shape local{transform(inv, capsule.a), transform(inv, capsule.b), capsule.radius};
  if (!hull_capsule(s.hull, local, out)) return false;
  // The record comes back to the world, as every other node answers.
  if (out != nullptr) {
    // The two contact points take the full transform and the two directions below only the
    // rotation.
    out->axis_point = transform(s.transform, out->axis_point);
    out->triangle_point = transform(s.transform, out->triangle_point);
    out->push_direction = rotate(s.transform, out->push_direction);
    out->face_normal = rotate(s.transform, out->face_normal);
    // Worked out afresh from the two world points, so the distance matches the points in the
    // record.
    out->distance_squared = len2(sub(out->axis_point, out->triangle_point));
  }
  return true;
}

void convex_hull_snapshot_methods::release(void* node) {
  convex_hull_snapshot_free(static_cast<hull_snapshot*>(node));
}

// ---- kind 18: mesh patch snapshot ----

vector3d tri_snapshot_methods::get_node_centre(const void* node) {
  const tri_snapshot& s = as<tri_snapshot>(node);
  const collision_mesh_block* b = s.mesh != nullptr ? s.mesh->mesh : nullptr;
  // Without mesh data the node's own position stands in as its centre.
  if (b == nullptr) return transform(s.transform, collision_zero_vector);
  // The triangle uses three indices in a row: a first_index of 6 means entries 6, 7 and 8. Each
  // index counts vertices of three floats, so vertex 5 starts at float 15.
  const uint16_t* i = b->indices() + s.first_index;
  const float* v = b->vertices();
  const vector3d sum = add(add(at(v + 3 * i[0]), at(v + 3 * i[1])), at(v + 3 * i[2]));
  return transform(s.transform, sum);
}

bool tri_snapshot_methods::sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point,
                                       vector3d& normal, float* depth) {
  const tri_snapshot& s = as<tri_snapshot>(node);
  vector3d p;
  // The mesh test takes the matrix and the world sphere and gives p in the world, so nothing is
  // converted here. On a miss the outputs are left as they were, the depth included.
  if (!sphere_mesh_leaf_nearest(s.transform, centre, radius, s.mesh, s.leaf, s.first_index, &p)) return false;
  point = p;
  // Runs from the nearest point to the sphere's centre and is not read from the triangle, so near
  // an edge or a corner it can lean away from the face's own normal.
  normal = unit(sub(centre, p));
  if (depth != nullptr) *depth = radius - std::sqrt(len2(sub(centre, p)));
  return true;
}

bool tri_snapshot_methods::sphere_overlaps(const void* node, const vector3d& centre, float radius) {
  const tri_snapshot& s = as<tri_snapshot>(node);
  // The same nearest-point test as sphere_test with no point asked for, so both give the same yes
  // or no.
  return sphere_mesh_leaf_nearest(s.transform, centre, radius, s.mesh, s.leaf, s.first_index, nullptr);
}

bool tri_snapshot_methods::segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point,
                                        vector3d& normal, float* fraction, bool) {
  const tri_snapshot& s = as<tri_snapshot>(node);
  // The fraction is left to the mesh test, unlike the hull and capsule kinds, which work it out
  // from the hit point.
  return segment_mesh_leaf_test(s.transform, p0, p1, s.mesh, s.leaf, s.first_index, &point, &normal, fraction);
}

bool tri_snapshot_methods::segment_hits(const void* node, const vector3d& p0, const vector3d& p1) {
  const tri_snapshot& s = as<tri_snapshot>(node);
  return segment_mesh_leaf_test(s.transform, p0, p1, s.mesh, s.leaf, s.first_index, nullptr, nullptr, nullptr);
}

bool tri_snapshot_methods::capsule_test(const void* node, const collision_capsule_shape& capsule,
                                        closest_points_pair_t* out) {
  const tri_snapshot& s = as<tri_snapshot>(node);
  // The contact test needs a record to write to, so a caller who passes null gets the answer
  // through this local one.
  closest_points_pair_t local;
  return capsule_mesh_leaf_contact(s.transform, capsule.a, capsule.b, capsule.radius, s.mesh, s.leaf, s.first_index,
                                   out != nullptr ? *out : local);
}

// Only the node goes back to its pool; the mesh it points at is left alone.
void tri_snapshot_methods::release(void* node) { tri_snapshot_free(static_cast<tri_snapshot*>(node)); }
