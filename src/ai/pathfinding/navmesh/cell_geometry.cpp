/*
 * Answers geometric questions about single navmesh triangles: normals, centroids, edges, portals
 * toward neighbours, crossings and the distances used as path costs. Vertices are fetched through
 * the cell's navmesh, and edge i runs from vertex i to vertex (i + 1) % 3 with neighbor[i] across
 * it, a numbering the functions share. Work in a cell's plane drops one axis picked from the
 * orientation code. Portal questions first turn a neighbour into an edge through
 * cell_edge_to_neighbor, and fall back to the centroid when no edge leads there.
 */
#include "ai/pathfinding/navmesh/cell_geometry.h"

#include <cstring>

#include "core/math/geometry/geometry.h"
#include "core/math/scalar/random.h"
#include "core/math/geometry/segment_geometry.h"

namespace {

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d mul(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float component(const vector3d& v, int32_t axis) { return vector_axis_component(v, axis); }
float distance_squared(const vector3d& a, const vector3d& b) { return vector3d_length_squared(sub(a, b)); }

// The owner is followed without a check, so the cell must belong to a navmesh whose vertex data is
// still loaded.
const vector3d& vertex(const navmesh_cell* cell, uint32_t k) { return cell->owner->cell_vertex(cell, k); }

vector3d edge_midpoint(const navmesh_cell* cell, int32_t edge) {
  const vector3d& a = vertex(cell, static_cast<uint32_t>(edge));
  const vector3d& b = vertex(cell, static_cast<uint32_t>((edge + 1) % 3));
  return mul(add(a, b), 0.5f);
}

vector3d centroid(const navmesh_cell* cell) {
  vector3d c;
  cell_centroid(cell, &c);
  return c;
}

// The midpoint of the portal toward a neighbour; the centroid when no edge
// leads there (callers pass neighbours, but a wrong one must not index
// outside the cell).
vector3d portal_midpoint(const navmesh_cell* cell, const navmesh_cell* neighbour) {
  vector3d m;
  cell_portal_midpoint(cell, &m, neighbour);
  return m;
}

// The point of segment a-b at parameter t (0..1).
vector3d lerp(const vector3d& a, const vector3d& b, float t) { return add(a, mul(sub(b, a), t)); }

}  // namespace

// ---- shared helpers ----

void cell_plane_axes(const navmesh_cell* cell, int32_t* normal_axis, int32_t* axis_u, int32_t* axis_v) {
  switch (cell->orientation) {
    case cell_orient_pos_x:
    case cell_orient_neg_x:
      *normal_axis = 0, *axis_u = 1, *axis_v = 2;
      break;
    case cell_orient_floor:
    case cell_orient_ceiling:
      *normal_axis = 1, *axis_u = 0, *axis_v = 2;
      break;
    default:
      *normal_axis = 2, *axis_u = 0, *axis_v = 1;
      break;
  }
}

// The slope bit is cleared first, so a sloped wall gives the same axis as a straight one. Floor,
// ceiling and any other code give 1.
int32_t cell_axis_index(uint8_t orientation) {
  switch (orientation & static_cast<uint8_t>(~cell_orient_sloped)) {
    case cell_orient_pos_x:
    case cell_orient_neg_x:
      return 0;
    case cell_orient_pos_z:
    case cell_orient_neg_z:
      return 2;
    default:
      return 1;
  }
}

vector3d& portal_crossing_point(vector3d& out, const vector3d& a, const vector3d& b, const vector3d& from,
                                const vector3d& via, const vector3d& to, float clearance) {
  const vector3d ab = sub(b, a);
  const float length = ab.length();
  // A portal shorter than twice the clearance has no point that far from both ends, so its middle
  // is used. With a positive clearance this also keeps a zero length out of the divisions below.
  if (length < 2.0f * clearance) {
    out = mul(add(a, b), 0.5f);
    return out;
  }
  // Three candidates on the portal: nearest to where via-to crosses it
  // (seen from above; nearest to `from` when it does not), to `from` and to
  // `to`. The one nearest the walker's line from-to wins.
  vector3d toward = from;
  const float p0[2] = {via.x, via.z}, p1[2] = {to.x, to.z}, q0[2] = {a.x, a.z}, q1[2] = {b.x, b.z};
  float hit[2];
  // The hit has only x and z, so via lends a height for the search. The final point takes its
  // height from the portal itself, since it is interpolated between a and b.
  if (segment_intersection_2d(p0, p1, q0, q1, hit)) toward = vector3d(hit[0], via.y, hit[1]);
  vector3d candidates[3];
  float t[3];
  const vector3d targets[3] = {toward, from, to};
  for (int k = 0; k < 3; ++k) {
    segment_closest_param(a, b, targets[k], t[k]);
    candidates[k] = lerp(a, b, t[k]);
  }
  int best = 0;
  float best_d = 0.0f;
  for (int k = 0; k < 3; ++k) {
    vector3d q;
    const float d = point_segment_distance(candidates[k], from, to, q);
    // Ties keep the earlier candidate: the crossing goes before `from`, and `from` before `to`.
    if (k == 0 || d < best_d) best = k, best_d = d;
  }
  // Kept `clearance` from each end.
  const float lo = clearance / length, hi = 1.0f - clearance / length;
  // A portal 10 long with clearance 1 allows parameters 0.1 to 0.9, so a best of 0.97 becomes 0.9,
  // one unit short of b.
  float s = t[best];
  if (s < lo) s = lo;
  if (s > hi) s = hi;
  out = lerp(a, b, s);
  return out;
}

// Puts each segment's ends into the other's line equation a*x + b*y + c. Two nonzero values of one
// sign mean both ends lie on the same side, so the segments cannot meet. An end exactly on the
// line gives zero and passes, so touching counts. Parallel segments return false, even when they
// overlap on one line, and `out` is then left unwritten.
bool segment_intersection_2d_rounded(const float p1[2], const float p2[2], const float p3[2], const float p4[2],
                                     float out[2]) {
  const float a1 = p2[1] - p1[1], b1 = p1[0] - p2[0], c1 = p2[0] * p1[1] - p1[0] * p2[1];
  const float r3 = a1 * p3[0] + b1 * p3[1] + c1, r4 = a1 * p4[0] + b1 * p4[1] + c1;
  if (r3 != 0.0f && r4 != 0.0f && ((r3 > 0.0f) == (r4 > 0.0f))) return false;
  const float a2 = p4[1] - p3[1], b2 = p3[0] - p4[0], c2 = p4[0] * p3[1] - p3[0] * p4[1];
  const float r1 = a2 * p1[0] + b2 * p1[1] + c2, r2 = a2 * p2[0] + b2 * p2[1] + c2;
  if (r1 != 0.0f && r2 != 0.0f && ((r1 > 0.0f) == (r2 > 0.0f))) return false;
  const float denom = a1 * b2 - a2 * b1;
  if (denom == 0.0f) return false;
  const float offset = denom < 0.0f ? -denom / 2.0f : denom / 2.0f;
  float num = b1 * c2 - b2 * c1;
  out[0] = (num < 0.0f ? num - offset : num + offset) / denom;
  num = a2 * c1 - a1 * c2;
  out[1] = (num < 0.0f ? num - offset : num + offset) / denom;
  return true;
}

// ---- cell operations ----

bool cell_passable(const navmesh_cell* cell, uint32_t search_flags) {
  return cell->is_floor() || (search_flags & (cell_search_allow_walls | cell_search_allow_any)) != 0;
}

void cell_edge_points(const navmesh_cell* cell, int32_t edge, vector3d* a, vector3d* b, vector3d* c) {
  *a = vertex(cell, static_cast<uint32_t>(edge));
  *b = vertex(cell, static_cast<uint32_t>((edge + 1) % 3));
  if (c != nullptr) *c = vertex(cell, static_cast<uint32_t>((edge + 2) % 3));
}

// Slides both ends of the edge toward the opposite vertex: t = 0 gives the edge itself, 0.5 a
// parallel segment half as long, and 1 the apex twice.
void cell_lerp_edge_toward_apex(const navmesh_cell* cell, int32_t edge, vector3d* p, vector3d* q, float t) {
  const vector3d& a = vertex(cell, static_cast<uint32_t>(edge));
  const vector3d& b = vertex(cell, static_cast<uint32_t>((edge + 1) % 3));
  const vector3d& apex = vertex(cell, static_cast<uint32_t>((edge + 2) % 3));
  const float u = 1.0f - t;
  *p = add(mul(a, u), mul(apex, t));
  *q = add(mul(b, u), mul(apex, t));
}

// The factor is slightly under a third: three x values of 3000 give 2999.97, so compare centroids
// with a tolerance.
void cell_centroid(const navmesh_cell* cell, vector3d* out) {
  *out = mul(add(add(vertex(cell, 0), vertex(cell, 1)), vertex(cell, 2)), 0.33333f);
}

void cell_random_point(const navmesh_cell* cell, vector3d* out, float spread) {
  const float r1 = random_unit_float();
  const float r2 = random_unit_float();
  // Centres the range of both weights on 0.5: a spread of 1 lets them run from 0 to 1, a spread of
  // 0.5 from 0.25 to 0.75.
  const float rest = (1.0f - spread) / 2.0f;
  float a = r1 * spread + rest;
  float b = r2 * spread + rest;
  // A sum above 1 would give vertex 2 a negative weight and put the point outside the triangle.
  // Reflecting both weights brings it back: 0.7 and 0.6 become 0.3 and 0.4, which leaves 0.3 for
  // vertex 2.
  if (a + b > 1.0f) {
    a = 1.0f - a;
    b = 1.0f - b;
  }
  *out = add(add(mul(vertex(cell, 0), a), mul(vertex(cell, 1), b)), mul(vertex(cell, 2), 1.0f - a - b));
}

// The cross product's sign depends on the vertex winding, so the first direction bit found in the
// orientation code corrects it: a floor whose product points down is negated. The result is not of
// unit length (it is twice the triangle's area); cell_surface_normal normalises it for its own
// callers.
void cell_plane_normal(const navmesh_cell* cell, vector3d* out) {
  const vector3d& v0 = vertex(cell, 0);
  vector3d n = cross(sub(vertex(cell, 1), v0), sub(vertex(cell, 2), v0));
  const uint8_t code = cell->orientation;
  bool flip = false;
  if (code & cell_orient_pos_x)
    flip = n.x < 0.0f;
  else if (code & cell_orient_neg_x)
    flip = -n.x < 0.0f;
  else if (code & cell_orient_floor)
    flip = n.y < 0.0f;
  else if (code & cell_orient_ceiling)
    flip = -n.y < 0.0f;
  else if (code & cell_orient_pos_z)
    flip = n.z < 0.0f;
  else if (code & cell_orient_neg_z)
    flip = -n.z < 0.0f;
  *out = flip ? vector3d(-n.x, -n.y, -n.z) : n;
}

// Only an exact axis code gets a constant normal. A code that also carries the slope bit matches
// no case and has its normal worked out from the vertices, unless ignore_slope selects the masked
// code.
void cell_surface_normal(const navmesh_cell* cell, vector3d* out, bool ignore_slope) {
  const uint8_t code = ignore_slope ? cell->masked_orientation() : cell->orientation;
  switch (code) {
    case cell_orient_pos_x: *out = vector3d(1, 0, 0); return;
    case cell_orient_neg_x: *out = vector3d(-1, 0, 0); return;
    case cell_orient_floor: *out = vector3d(0, 1, 0); return;
    case cell_orient_ceiling: *out = vector3d(0, -1, 0); return;
    case cell_orient_pos_z: *out = vector3d(0, 0, 1); return;
    case cell_orient_neg_z: *out = vector3d(0, 0, -1); return;
    default:
      cell_plane_normal(cell, out);
      out->normalize();
      return;
  }
}

void cell_axis_normal(const navmesh_cell* cell, float out[4]) {
  vector3d n;
  cell_surface_normal(cell, &n, false);
  out[0] = n.x, out[1] = n.y, out[2] = n.z, out[3] = 0.0f;
}

// Returns the edge that leads to the neighbour, or -1 when none does. An all-zero p means no
// preference and takes the first match, so a real point at the origin is treated that way too.
// Otherwise the first match stands whatever its length, and a later one must earn its place.
int32_t cell_edge_to_neighbor(const navmesh_cell* cell, const navmesh_cell* neighbour, const vector3d& p,
                              float min_length_sq) {
  const bool at_origin = p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
  int32_t chosen = -1;
  float chosen_d = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    if (cell->neighbor[i] != neighbour) continue;
    if (at_origin) return i;
    const vector3d& a = vertex(cell, static_cast<uint32_t>(i));
    const vector3d& b = vertex(cell, static_cast<uint32_t>((i + 1) % 3));
    const float d = distance_squared(mul(add(a, b), 0.5f), p);
    // Suppose edges 0 and 2 both lead there, with midpoints at squared distances 9 and 4 from p.
    // Edge 2 wins if its squared length exceeds min_length_sq; if not, edge 0 stays.
    if (chosen < 0 || (distance_squared(a, b) > min_length_sq && d < chosen_d)) {
      chosen = i;
      chosen_d = d;
    }
  }
  return chosen;
}

// Solves for the weights u and w of the point where the line meets the triangle's plane. The
// position along the line is never worked out, so a crossing behind the origin counts as well.
// Either face can be hit, and points on an edge count.
bool cell_line_crosses(const navmesh_cell* cell, const vector3d& origin, const vector3d& direction) {
  const vector3d& v0 = vertex(cell, 0);
  const vector3d e1 = sub(vertex(cell, 1), v0);
  const vector3d e2 = sub(vertex(cell, 2), v0);
  const vector3d p = cross(direction, e2);
  const float det = dot(e1, p);
  // The determinant nears zero as the line turns parallel to the plane, where the divisions below
  // would be meaningless. It also scales with the direction's length and the cell's size, so a
  // very short direction can fall under this limit.
  if (det > -0.0001f && det < 0.0001f) return false;
  const vector3d s = sub(origin, v0);
  const float u = dot(s, p) / det;
  if (u < 0.0f || u > 1.0f) return false;
  const vector3d q = cross(s, e1);
  const float w = dot(direction, q) / det;
  if (w < 0.0f || u + w > 1.0f) return false;
  return true;
}

// Measures to the three edges only, so a point inside the cell is moved out to its boundary as
// well. Equal distances keep the lower edge.
void cell_closest_edge_point(const navmesh_cell* cell, vector3d* out, const vector3d& point) {
  float best = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    vector3d q;
    const float d = point_segment_distance(point, vertex(cell, static_cast<uint32_t>(i)),
                                           vertex(cell, static_cast<uint32_t>((i + 1) % 3)), q);
    if (i == 0 || d < best) {
      best = d;
      *out = q;
    }
  }
}

// Gives the step that brings an outside point onto the cell's boundary, or zero when no edge has
// the point on its outer side. For a floor cell (0,0,0), (4,0,0), (0,0,4) and the point
// (1,0.5,-2), edge 0 yields -8, so the point is outside; the nearest boundary point is (1,0,0) and
// the offset (0,-0.5,2).
void cell_boundary_offset(const navmesh_cell* cell, vector3d* out, const vector3d& point) {
  *out = vector3d(0, 0, 0);
  int32_t n, u, v;
  cell_plane_axes(cell, &n, &u, &v);
  for (int32_t i = 0; i < 3; ++i) {
    const vector3d& start = vertex(cell, static_cast<uint32_t>(i));
    const vector3d e = sub(vertex(cell, static_cast<uint32_t>((i + 1) % 3)), start);
    const vector3d d = sub(point, start);
    if (component(e, u) * component(d, v) - component(e, v) * component(d, u) >= 0.0f) continue;
    float best = 0.0f;
    // The edge that showed the point to be outside need not be the nearest one, so all three are
    // measured. They are compared by length in the cell's plane, while the offset written keeps
    // its third component.
    for (int32_t j = 0; j < 3; ++j) {
      vector3d q;
      closest_point_on_segment(point, vertex(cell, static_cast<uint32_t>(j)),
                               vertex(cell, static_cast<uint32_t>((j + 1) % 3)), &q);
      const vector3d off = sub(q, point);
      const float len = component(off, u) * component(off, u) + component(off, v) * component(off, v);
      if (j == 0 || len < best) {
        best = len;
        *out = off;
      }
    }
    return;
  }
}

// Keeps, of the edges that a-b crosses, the one whose computed crossing is nearest to a in the
// cell's plane. Either output may be null. When no edge is crossed it returns false and writes
// neither.
bool cell_segment_exit(const navmesh_cell* cell, const vector3d& a, const vector3d& b, vector3d* boundary_point,
                       vector3d* vertex_out) {
  int32_t n, u, v;
  cell_plane_axes(cell, &n, &u, &v);
  const float a2[2] = {component(a, u), component(a, v)};
  const float b2[2] = {component(b, u), component(b, v)};
  bool found = false;
  float best = 0.0f;
  float crossing[2] = {0, 0};
  vector3d nearer_end(0, 0, 0);
  for (int32_t i = 0; i < 3; ++i) {
    const vector3d& e0 = vertex(cell, static_cast<uint32_t>(i));
    const vector3d& e1 = vertex(cell, static_cast<uint32_t>((i + 1) % 3));
    const float c2[2] = {component(e0, u), component(e0, v)};
    const float d2[2] = {component(e1, u), component(e1, v)};
    float hit[2];
    if (!segment_intersection_2d_rounded(a2, b2, c2, d2, hit)) continue;
    const float du = hit[0] - a2[0], dv = hit[1] - a2[1];
    const float d = du * du + dv * dv;
    if (found && !(d < best)) continue;
    found = true;
    best = d;
    crossing[0] = hit[0], crossing[1] = hit[1];
    const float d0 = (c2[0] - hit[0]) * (c2[0] - hit[0]) + (c2[1] - hit[1]) * (c2[1] - hit[1]);
    const float d1 = (d2[0] - hit[0]) * (d2[0] - hit[0]) + (d2[1] - hit[1]) * (d2[1] - hit[1]);
    nearer_end = d0 < d1 ? e0 : e1;
  }
  if (!found) return false;
  if (vertex_out != nullptr) *vertex_out = nearer_end;
  if (boundary_point != nullptr) {
    // The crossing fixes two coordinates only, so the centroid lends the third. The closest-edge
    // step then puts the point on the cell's actual boundary, dropped axis included.
    vector3d p = centroid(cell);
    set_vector_axis_component(p, u, crossing[0]);
    set_vector_axis_component(p, v, crossing[1]);
    cell_closest_edge_point(cell, boundary_point, p);
  }
  return true;
}

// A result of -1 means the cell is not a floor or has no open edge, and `edge` is then unwritten,
// so test the result before using it. Otherwise the value is a squared distance, measured to the
// middle of an open edge.
float cell_open_edge_distance(const navmesh_cell* cell, const vector3d& point, int32_t* edge) {
  if (!cell->is_floor()) return -1.0f;
  if (cell->neighbor[0] != nullptr && cell->neighbor[1] != nullptr && cell->neighbor[2] != nullptr) return -1.0f;
  float result = -1.0f;
  for (int32_t i = 0; i < 3; ++i) {
    if (cell->neighbor[i] != nullptr) continue;
    result = distance_squared(point, edge_midpoint(cell, i));
    *edge = i;
  }
  return result;
}

float cell_centroid_distance(const navmesh_cell* a, const navmesh_cell* b) {
  if (a == b) return 0.0f;
  return fast_vector_length(sub(centroid(b), centroid(a)));
}

void cell_portal_midpoint(const navmesh_cell* cell, vector3d* out, const navmesh_cell* neighbour) {
  // The zero point asks for the first matching edge, so the length limit passed with it has no
  // effect.
  const int32_t e = cell_edge_to_neighbor(cell, neighbour, vector3d(0, 0, 0), 1.0f);
  *out = e < 0 ? centroid(cell) : edge_midpoint(cell, e);
}

// When several edges lead to the neighbour, `to` decides between them; portal_crossing_point then
// places the point on the chosen edge.
void cell_portal_crossing(const navmesh_cell* cell, vector3d* out, const navmesh_cell* neighbour,
                          const vector3d& from, const vector3d& via, const vector3d& to, float clearance) {
  const int32_t e = cell_edge_to_neighbor(cell, neighbour, to, clearance);
  if (e < 0) {
    *out = centroid(cell);
    return;
  }
  portal_crossing_point(*out, vertex(cell, static_cast<uint32_t>(e)), vertex(cell, static_cast<uint32_t>((e + 1) % 3)),
                        from, via, to, clearance);
}

// The cost of passing through m is the straight line from its portal with prev to its portal with
// next. Passing m itself as next costs nothing. A cell that m does not border is measured from m's
// centroid instead of a portal.
float cell_portal_cost(const navmesh_cell* m, const navmesh_cell* prev, const navmesh_cell* next) {
  if (next == m) return 0.0f;
  return fast_vector_length(sub(portal_midpoint(m, next), portal_midpoint(m, prev)));
}

// Unlike cell_portal_cost, the line ends at the centroid of next, so the stretch beyond the shared
// portal is counted too.
float cell_portal_to_centre_cost(const navmesh_cell* m, const navmesh_cell* prev, const navmesh_cell* next) {
  if (next == m) return 0.0f;
  return fast_vector_length(sub(centroid(next), portal_midpoint(m, prev)));
}

// Takes the two smallest of the nine vertex-to-vertex distances and returns their sum, so cells
// whose shared edge has identical end points give 0. Both i and j receive vertex numbers of a;
// those of b are not reported.
float cell_vertex_match(const navmesh_cell* a, const navmesh_cell* b, int32_t* i, int32_t* j) {
  bool have_smallest = false, have_second = false;
  float smallest = 0.0f, second = 0.0f;
  int32_t smallest_k = 0, second_k = 0;
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t l = 0; l < 3; ++l) {
      const float d = sub(vertex(a, static_cast<uint32_t>(k)), vertex(b, static_cast<uint32_t>(l))).length();
      if (!have_smallest || d < smallest) {
        // The old smallest must move down to second before it is overwritten. Distances 5, 2, 3 in
        // that order leave 2 as the smallest and 3 as the second.
        if (have_smallest) {
          second = smallest;
          second_k = smallest_k;
          have_second = true;
        }
        smallest = d;
        smallest_k = k;
        have_smallest = true;
      } else if (!have_second || d < second) {
        second = d;
        second_k = k;
        have_second = true;
      }
    }
  *i = smallest_k;
  *j = second_k;
  return smallest + second;
}
