/*
 * Answers the questions a GJK contact solver asks of a collision shape: the support point along a
 * direction, a centre, the candidate contact points, the bounds under a transform, and where a
 * segment hits. Points, directions and segments are in the shape's own space; only the bounds take
 * a transform. Hull, leaf patch and mesh are first reduced to a vertex_run, so gathering and
 * bounds share one loop each. For the capsule and the double sphere, support works on a thinner
 * core, and the radius left out there returns in the gathered points and bounds. A collector must
 * go through gjk_contact_collector_begin, and have its witness, normal and limits set, before a
 * shape gathers into it.
 */
#include "physics/engine/gjk/gjk_geom.h"

#include <cmath>
#include <cstring>

#include "core/math/geometry/segment_geometry.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision_geometry.h"

namespace {

inline vector4 point_of(const float* xyz) { return vector4(xyz[0], xyz[1], xyz[2], 0.0f); }
inline vector3d v3(const vector4& v) { return vector3d(v.x, v.y, v.z); }
inline vector4 v4(const vector3d& v) { return vector4(v.x, v.y, v.z, 0.0f); }

inline float dot3(const float* p, const vector4& d) { return p[0] * d.x + p[1] * d.y + p[2] * d.z; }

// The point is a row vector: x, y and z scale the matrix's rows 0 to 2, and row 3 is the
// translation.
vector3d transform_point(const matrix4x4& m, float x, float y, float z) {
  return vector3d(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                  x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                  x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]);
}

// The first point sets the box, each further one widens it.
struct bounds_builder {
  // References to the caller's outputs, so every add writes them directly. If nothing is added
  // they keep whatever they held before.
  vector3d& min;
  vector3d& max;
  bool first = true;
  void add(const vector3d& p) {
    if (first) {
      min = max = p;
      first = false;
      return;
    }
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
  // A sphere about a transformed point.
  void add_sphere(const vector3d& c, float r) {
    // Two opposite corners are enough because add widens each axis by itself. The radius is used
    // as given, so the box fits only while the transform does not scale.
    add(vector3d(c.x - r, c.y - r, c.z - r));
    add(vector3d(c.x + r, c.y + r, c.z + r));
  }
};

// Vertex runs: every vertex of an array, or the vertices a run of indices
// names. Supports keep the first of equal dot products.
struct vertex_run {
  const float* vertices;
  const uint16_t* indices;  // null: the vertices in order
  uint32_t count;
  // Vertices are packed three floats each: vertex 5 starts at float 15. With indices, i first
  // selects an entry of the index run, and that entry names the vertex.
  const float* at(uint32_t i) const { return vertices + 3 * (indices != nullptr ? indices[i] : i); }
};

// Vertex 0 is read before the count is looked at, so the run must hold at least one vertex. The
// mesh shape, which can be empty, searches with its own loop instead.
uint32_t support_index(const vertex_run& run, const vector4& d) {
  uint32_t best = 0;
  float best_dot = dot3(run.at(0), d);
  for (uint32_t i = 1; i < run.count; ++i) {
    const float s = dot3(run.at(i), d);
    if (s > best_dot) best_dot = s, best = i;
  }
  return best;
}

void gather_run(const vertex_run& run, gjk_contact_point_collector& collector) {
  for (uint32_t i = 0; i < run.count; ++i) add_contact_point(collector, point_of(run.at(i)));
}

// An empty run leaves min and max unwritten.
void bounds_of_run(const vertex_run& run, vector3d& min, vector3d& max, const matrix4x4& transform) {
  bounds_builder box{min, max};
  for (uint32_t i = 0; i < run.count; ++i) {
    const float* p = run.at(i);
    box.add(transform_point(transform, p[0], p[1], p[2]));
  }
}

// The leaf record's four words: first triangle index, triangle index count,
// first hull-vertex index, hull-vertex count.
const uint16_t* leaf_words(const collision_mesh_leaf* leaf) { return reinterpret_cast<const uint16_t*>(leaf); }

// The leaf's vertices are named through the mesh's shared index array. With the words {12, 6, 40,
// 4}, the triangles use indices 12 to 17 and this run uses indices 40 to 43. The mesh must have
// its block, since without one the index array is null.
vertex_run patch_run(const cg_mesh* mesh, const collision_mesh_leaf* leaf) {
  const gjk_mesh_arrays arrays = gjk_mesh_arrays_of(mesh);
  const uint16_t* words = leaf_words(leaf);
  return vertex_run{arrays.vertices, arrays.indices + words[2], words[3]};
}

vertex_run hull_run(const cg_convex_hull_data* hull) {
  const gjk_hull_arrays arrays = gjk_hull_arrays_of(hull);
  return vertex_run{arrays.vertices, nullptr, arrays.vertex_count};
}

// A mesh without a block yields a run of count 0, so gathering and bounds do nothing.
vertex_run mesh_run(const cg_mesh* mesh) {
  const gjk_mesh_arrays arrays = gjk_mesh_arrays_of(mesh);
  return vertex_run{arrays.vertices, nullptr, arrays.vertex_count};
}

// The corners of a box in the order the bounds and the gathering use.
constexpr float corner_signs[8][3] = {{1, 1, 1},  {1, 1, -1},  {1, -1, 1},  {1, -1, -1},
                                      {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}};

// Corner i has a minus sign on x for bit 4, on y for bit 2 and on z for bit 1. Corner 5 of a
// unit-extent box centred at (1, 2, 3) is therefore (0, 3, 2).
vector4 box_corner(const phys_gjk_geom_obb& box, int i) {
  const float* s = corner_signs[i];
  return vector4(box.centre.x + s[0] * box.half_extents.x, box.centre.y + s[1] * box.half_extents.y,
                 box.centre.z + s[2] * box.half_extents.z, box.centre.w);
}

// p - scale * n over all four components.
vector4 pushed(const vector4& p, float scale, const vector4& n) {
  return vector4(p.x - scale * n.x, p.y - scale * n.y, p.z - scale * n.z, p.w - scale * n.w);
}

}  // namespace

// ---- what the shapes read of the collision geometry ----

gjk_mesh_arrays gjk_mesh_arrays_of(const cg_mesh* mesh) {
  const collision_mesh_block* block = mesh->mesh;
  if (block == nullptr) return gjk_mesh_arrays{nullptr, nullptr, nullptr, 0};
  return gjk_mesh_arrays{block->vertices(), block->indices(), reinterpret_cast<const uint16_t*>(block->leaves()),
                         block->vertex_count};
}

gjk_hull_arrays gjk_hull_arrays_of(const cg_convex_hull_data* hull) {
  return gjk_hull_arrays{hull->vertices, hull->vertex_count, hull->faces, hull->face_count};
}

// ---- contact gathering ----

void gjk_contact_collector_begin(gjk_contact_point_collector& collector, gjk_candidate_arena* arena) {
  // Only the arena, the counters and the first pointer are set here; witness, normal,
  // plane_threshold and cone_limit remain the caller's to fill in.
  collector.arena = arena;
  collector.degenerate_count = 0;
  collector.candidate_count = 0;
  collector.dropped_count = 0;
  uintptr_t cursor = reinterpret_cast<uintptr_t>(arena->cursor);
  // Rounds the cursor up to a multiple of 16: 0x1004 becomes 0x1010, and an aligned cursor stays
  // put. Candidates then follow one another from `first`, so nothing else may take from this arena
  // while points are being added, or they could not be read as one array.
  cursor = (cursor + 15) & ~uintptr_t(15);
  gjk_arena_advance(*arena, reinterpret_cast<uint8_t*>(cursor));
  collector.first = reinterpret_cast<gjk_contact_candidate*>(cursor);
}

void add_contact_point(gjk_contact_point_collector& collector, const vector4& point) {
  const vector4 d(point.x - collector.witness.x, point.y - collector.witness.y, point.z - collector.witness.z,
                  point.w - collector.witness.w);
  const vector4& n = collector.normal;
  // Signed distance of the point from the witness along the normal. The w components are stored in
  // the offset but enter neither this nor the length.
  const float s = d.x * n.x + d.y * n.y + d.z * n.z;
  const float length_squared = d.x * d.x + d.y * d.y + d.z * d.z;
  // Drops a point that is both above the plane by more than the threshold and too steep. For a
  // unit normal, s * s / length_squared is the squared cosine between offset and normal, and the
  // test is multiplied out so that a zero length needs no division. With threshold 0.1, limit 0.01
  // and offset (0.4, 0.3, 0) against normal (0, 1, 0), 0.0025 < 0.09 and the point goes. A point
  // at or below the threshold stays, whatever its angle.
  if (s > collector.plane_threshold && collector.cone_limit * length_squared < s * s) return;
  // The arena is sized by its builder for the points it expects; a point
  // that no longer fits is counted rather than written past the end.
  gjk_candidate_arena* arena = collector.arena;
  if (!gjk_arena_holds_candidate(*arena)) {
    ++collector.dropped_count;
    return;
  }
  auto* candidate = reinterpret_cast<gjk_contact_candidate*>(arena->cursor);
  gjk_arena_advance(*arena, arena->cursor + sizeof(gjk_contact_candidate));
  candidate->offset = d;
  candidate->length_squared = length_squared;
  // For a unit normal, in_plane is the squared sine between offset and normal: 0 along the normal,
  // 1 in the plane. Offset (3, 4, 0) with normal (0, 1, 0) gives 1 - 16/25 = 0.36. The division
  // runs in double because the result loses digits when the quotient is close to 1.
  if (length_squared > 9.999999e-9f) {
    candidate->in_plane =
        static_cast<float>(1.0 - static_cast<double>(s) * static_cast<double>(s) / static_cast<double>(length_squared));
  } else {
    // Offsets shorter than about 1e-4 have no usable direction. The value 2 lies outside the 0 to
    // 1 range of the others, so these points can be told apart.
    candidate->in_plane = 2.0f;
    ++collector.degenerate_count;
  }
  ++collector.candidate_count;
}

// ---- sphere ----

vector4& phys_gjk_geom_sphere::get_support_point(vector4& out, const vector4& direction, bool& empty) const {
  // The support is the local origin for every direction; the radius plays no part here.
  out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  empty = false;
  return out;
}

vector4& phys_gjk_geom_sphere::get_centre(vector4& out) const {
  out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return out;
}

// ---- capsule ----

vector4& phys_gjk_geom_capsule::get_support_point(vector4& out, const vector4& d, bool& empty) const {
  // The shape is seven floats: one end in 0 to 2, the other in 3 to 5, the radius in 6. Support
  // picks an end of the inner segment and leaves the radius out.
  const float* a = shape;
  const float* b = shape + 3;
  // One dot product with the difference of the ends decides, and a tie goes to the first. With
  // ends (0, 1, 0) and (0, -1, 0) and d = (0, -1, 0), it is -2 and the second end wins.
  const float along = (a[0] - b[0]) * d.x + (a[1] - b[1]) * d.y + (a[2] - b[2]) * d.z;
  out = point_of(along >= 0.0f ? a : b);
  empty = false;
  return out;
}

vector4& phys_gjk_geom_capsule::get_centre(vector4& out) const {
  out = vector4((shape[0] + shape[3]) * 0.5f, (shape[1] + shape[4]) * 0.5f, (shape[2] + shape[5]) * 0.5f, 0.0f);
  return out;
}

void phys_gjk_geom_capsule::gather_contact_points(gjk_contact_point_collector& collector) const {
  const float r = shape[6];
  // Moves each end from the inner segment to the surface, against the collector's normal: an end
  // at y = 1 with radius 0.5 and normal (0, 1, 0) gives y = 0.5.
  add_contact_point(collector, pushed(point_of(shape), r, collector.normal));
  add_contact_point(collector, pushed(point_of(shape + 3), r, collector.normal));
}

void phys_gjk_geom_capsule::get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const {
  bounds_builder box{min, max};
  // A capsule is the convex hull of its two end spheres, so a box around both encloses it.
  box.add_sphere(transform_point(transform, shape[0], shape[1], shape[2]), shape[6]);
  box.add_sphere(transform_point(transform, shape[3], shape[4], shape[5]), shape[6]);
}

bool phys_gjk_geom_capsule::intersect_segment(const vector4&, const vector4&, vector4&, vector4&) const {
  return false;
}

// ---- double sphere ----

void phys_gjk_geom_double_sphere::finalize_radii() {
  // Splits full radii into a shared margin and what the larger sphere has beyond it. Radii 0.5 and
  // 0.3 are swapped to 0.3 and 0.5, then become margin 0.3, extra_1 0 and extra_2 0.2. Run it once
  // per set of radii: a second call would find extra_1 at 0 and overwrite the margin with it.
  if (sphere_count == 2) {
    if (extra_1 > extra_2) {
      // The centres swap together with the radii, so each sphere keeps its own. Support relies on
      // the first sphere being the smaller, as it adds no extra radius there.
      const vector4 c = centre_1;
      centre_1 = centre_2;
      centre_2 = c;
      const float r = extra_1;
      extra_1 = extra_2;
      extra_2 = r;
    }
    // Has to come before extra_1 is cleared below, since the smaller radius is subtracted here.
    extra_2 = extra_2 - extra_1 > 0.0f ? extra_2 - extra_1 : 0.0f;
  }
  margin = extra_1;
  extra_1 = 0.0f;
}

vector4& phys_gjk_geom_double_sphere::get_support_point(vector4& out, const vector4& d, bool& empty) const {
  empty = false;
  if (sphere_count != 2) {
    out = centre_1;
    return out;
  }
  // extra_2 is a length, so the direction must be normalized before scaling by it; the comparison
  // below needs only a sign and can use d as it is. With centres (0, 0, 0) and (1, 0, 0), extra_2
  // 0.2 and d = (2, 0, 0), p2 is (1.2, 0, 0), along is -2.4 and p2 is returned.
  const vector4 u = vector4_normalize3(d);
  const vector4 p2(centre_2.x + extra_2 * u.x, centre_2.y + extra_2 * u.y, centre_2.z + extra_2 * u.z, centre_2.w);
  const float along = (centre_1.x - p2.x) * d.x + (centre_1.y - p2.y) * d.y + (centre_1.z - p2.z) * d.z;
  out = along >= 0.0f ? centre_1 : p2;
  return out;
}

vector4& phys_gjk_geom_double_sphere::get_centre(vector4& out) const {
  out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return out;
}

void phys_gjk_geom_double_sphere::gather_contact_points(gjk_contact_point_collector& collector) const {
  // Margin plus extra restores the full radius that finalize_radii split up.
  add_contact_point(collector, pushed(centre_1, margin + extra_1, collector.normal));
  if (sphere_count == 2) add_contact_point(collector, pushed(centre_2, margin + extra_2, collector.normal));
}

void phys_gjk_geom_double_sphere::get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const {
  bounds_builder box{min, max};
  box.add_sphere(transform_point(transform, centre_1.x, centre_1.y, centre_1.z), extra_1 + margin);
  if (sphere_count == 2)
    box.add_sphere(transform_point(transform, centre_2.x, centre_2.y, centre_2.z), extra_2 + margin);
}

bool phys_gjk_geom_double_sphere::intersect_segment(const vector4&, const vector4&, vector4&, vector4&) const {
  return false;
}

// ---- box ----

vector4& phys_gjk_geom_obb::get_support_point(vector4& out, const vector4& d, bool& empty) const {
  // Each axis chooses its side independently, and a zero component takes the plus side. Half
  // extents (1, 2, 3) with d = (-1, 0, 5) give the offset (-1, 2, 3).
  out = vector4(centre.x + (d.x >= 0.0f ? half_extents.x : -half_extents.x),
                centre.y + (d.y >= 0.0f ? half_extents.y : -half_extents.y),
                centre.z + (d.z >= 0.0f ? half_extents.z : -half_extents.z), centre.w);
  empty = false;
  return out;
}

vector4& phys_gjk_geom_obb::get_centre(vector4& out) const {
  out = centre;
  return out;
}

void phys_gjk_geom_obb::gather_contact_points(gjk_contact_point_collector& collector) const {
  // Every corner is offered; the collector's plane and cone test decides which ones remain.
  for (int i = 0; i < 8; ++i) add_contact_point(collector, box_corner(*this, i));
}

void phys_gjk_geom_obb::get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const {
  bounds_builder box{min, max};
  // Under a rotation any corner can become the extreme one on an axis, so all eight are
  // transformed.
  for (int i = 0; i < 8; ++i) {
    const vector4 c = box_corner(*this, i);
    box.add(transform_point(transform, c.x, c.y, c.z));
  }
}

bool phys_gjk_geom_obb::intersect_segment(const vector4& start, const vector4& end, vector4& point,
                                          vector4& normal) const {
  // The segment is passed as two vectors that meet at the box centre; their sum is end - start.
  const vector3d to_centre(centre.x - start.x, centre.y - start.y, centre.z - start.z);
  const vector3d to_end(end.x - centre.x, end.y - centre.y, end.z - centre.z);
  float t;
  int32_t axis;
  bool minus;
  if (!local_box_segment_test(to_centre, to_end, v3(half_extents), false, t, axis, minus)) return false;
  // t is the fraction of the way from start to end: 0.25 takes three quarters of start and one
  // quarter of end. t, axis and minus have no initial value and are read only after a hit.
  const float s = 1.0f - t;
  point = vector4(start.x * s + end.x * t, start.y * s + end.y * t, start.z * s + end.z * t, 0.0f);
  // The normal is a unit vector along the axis of the face hit, with its sign taken from minus.
  float n[3] = {0.0f, 0.0f, 0.0f};
  n[axis] = minus ? -1.0f : 1.0f;
  normal = vector4(n[0], n[1], n[2], 0.0f);
  return true;
}

// ---- convex hull ----

vector4& phys_gjk_geom_convex_hull::get_support_point(vector4& out, const vector4& d, bool& empty) const {
  const vertex_run run = hull_run(hull);
  out = point_of(run.at(support_index(run, d)));
  empty = false;
  return out;
}

vector4& phys_gjk_geom_convex_hull::get_centre(vector4& out) const {
  out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return out;
}

void phys_gjk_geom_convex_hull::gather_contact_points(gjk_contact_point_collector& collector) const {
  gather_run(hull_run(hull), collector);
}

void phys_gjk_geom_convex_hull::get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const {
  bounds_of_run(hull_run(hull), min, max, transform);
}

bool phys_gjk_geom_convex_hull::intersect_segment(const vector4& start, const vector4& end, vector4& point,
                                                  vector4& normal) const {
  const gjk_hull_arrays arrays = gjk_hull_arrays_of(hull);
  vector3d p, n;
  // The segment is tested against the hull's face planes, not its vertices. The outputs are
  // written only on a hit.
  if (!segment_convex_planes_test(v3(start), v3(end), arrays.faces, static_cast<int32_t>(arrays.face_count), &p, &n))
    return false;
  point = v4(p);
  normal = v4(n);
  return true;
}

// ---- convex patch ----

vector4& phys_gjk_geom_convex_patch::get_support_point(vector4& out, const vector4& d, bool& empty) const {
  // Only the leaf's hull vertices are searched; its triangles serve the segment test alone.
  const vertex_run run = patch_run(mesh, leaf);
  out = point_of(run.at(support_index(run, d)));
  empty = false;
  return out;
}

vector4& phys_gjk_geom_convex_patch::get_centre(vector4& out) const {
  out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return out;
}

void phys_gjk_geom_convex_patch::gather_contact_points(gjk_contact_point_collector& collector) const {
  gather_run(patch_run(mesh, leaf), collector);
}

void phys_gjk_geom_convex_patch::get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const {
  bounds_of_run(patch_run(mesh, leaf), min, max, transform);
}

bool phys_gjk_geom_convex_patch::intersect_segment(const vector4& start, const vector4& end, vector4& point,
                                                   vector4& normal) const {
  const gjk_mesh_arrays arrays = gjk_mesh_arrays_of(mesh);
  const uint16_t* words = leaf_words(leaf);
  const vector3d from = v3(start);
  const vector3d delta(end.x - start.x, end.y - start.y, end.z - start.z);
  // Starts at the segment's end and is handed to each triangle test in turn, so a later triangle
  // is tested with the t that earlier hits left. The kept normal is replaced at every hit and so
  // belongs to the final t.
  float t = 1.0f;
  bool found = false;
  vector3d kept(0.0f, 0.0f, 0.0f);
  const uint16_t* triangle = arrays.indices + words[0];
  // words[1] counts indices, not triangles, and an incomplete triple at the end is skipped: a
  // count of 7 tests two triangles.
  for (uint32_t i = 0; i + 3 <= words[1]; i += 3, triangle += 3) {
    const float* a = arrays.vertices + 3 * triangle[0];
    const float* b = arrays.vertices + 3 * triangle[1];
    const float* c = arrays.vertices + 3 * triangle[2];
    vector3d n;
    if (segment_triangle_test(from, delta, vector3d(a[0], a[1], a[2]), vector3d(b[0], b[1], b[2]),
                              vector3d(c[0], c[1], c[2]), n, t, t)) {
      kept = vector3d(-n.x, -n.y, -n.z);
      found = true;
    }
  }
  if (!found) return false;
  const float length = kept.length();
  // A hit whose normal is too short to normalize counts as a miss. Written as a negated
  // comparison, the check also turns away a NaN length.
  if (!(length > 1e-6f)) return false;
  normal = vector4(kept.x / length, kept.y / length, kept.z / length, 0.0f);
  point = vector4(start.x + delta.x * t, start.y + delta.y * t, start.z + delta.z * t, 0.0f);
  return true;
}

// ---- collision mesh ----

vector4& phys_gjk_geom_cg_mesh::get_support_point(vector4& out, const vector4& d, bool& empty) const {
  const vertex_run run = mesh_run(mesh);
  // `empty` is set only when there are no vertices, which includes a mesh without a block;
  // support_index could not be used here, as it reads vertex 0 at once.
  if (run.count == 0) {
    out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
    empty = true;
    return out;
  }
  // The search starts from a very low value instead of the first vertex. If no dot product exceeds
  // it, as with NaN input, best stays null and the origin is returned.
  float best_dot = -1e25f;
  const float* best = nullptr;
  for (uint32_t i = 0; i < run.count; ++i) {
    const float s = dot3(run.at(i), d);
    if (s > best_dot) best_dot = s, best = run.at(i);
  }
  out = best != nullptr ? point_of(best) : vector4(0.0f, 0.0f, 0.0f, 0.0f);
  empty = false;
  return out;
}

vector4& phys_gjk_geom_cg_mesh::get_centre(vector4& out) const {
  out = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return out;
}

void phys_gjk_geom_cg_mesh::gather_contact_points(gjk_contact_point_collector& collector) const {
  gather_run(mesh_run(mesh), collector);
}

void phys_gjk_geom_cg_mesh::get_bounds(vector3d& min, vector3d& max, const matrix4x4& transform) const {
  bounds_of_run(mesh_run(mesh), min, max, transform);
}

bool phys_gjk_geom_cg_mesh::intersect_segment(const vector4& start, const vector4& end, vector4& point,
                                              vector4& normal) const {
  // Must come before the leaf visit, which is handed this block.
  if (mesh->mesh == nullptr) return false;
  const vector3d from = v3(start), to = v3(end);
  line_mesh_collision_helper_t line(from, to, mesh);
  // The box is sorted per axis because the segment may run either way: from (2, 0, 0) to (-1, 3,
  // 0) gives min (-1, 0, 0) and max (2, 3, 0). It only narrows down the leaves; the hit itself is
  // read from the line helper afterwards.
  cg_mesh_visit_leaves_in_box(vector3d(std::fmin(from.x, to.x), std::fmin(from.y, to.y), std::fmin(from.z, to.z)),
                              vector3d(std::fmax(from.x, to.x), std::fmax(from.y, to.y), std::fmax(from.z, to.z)),
                              mesh->mesh, line);
  if (!line.hit) return false;
  const float length = line.hit_normal.length();
  if (!(length > 1e-6f)) return false;
  // The helper's normal is scaled to unit length but keeps its sign, whereas the patch negates the
  // one it gets from its triangle test.
  normal = vector4(line.hit_normal.x / length, line.hit_normal.y / length, line.hit_normal.z / length, 0.0f);
  point = vector4(start.x + line.direction.x * line.best_t, start.y + line.direction.y * line.best_t,
                  start.z + line.direction.z * line.best_t, 0.0f);
  return true;
}
