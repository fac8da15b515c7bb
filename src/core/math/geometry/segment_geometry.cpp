/*
 * Finds closest points, crossings and contacts between segments, lines, planes, triangles,
 * spheres, cylinders, capsules and convex hulls, with no state between calls. A query typically
 * solves for a parameter along a segment, limits it to [0, 1] where the shape calls for it, and
 * turns it back into a point. Larger tests build on smaller ones: the segment-capsule test gathers
 * cylinder and sphere hits and filters them by distance to the axis, and the capsule pair tests
 * measure the gap between two axes. A false result leaves the outputs unwritten, except in the
 * last function, which fills its point either way.
 */
#include "core/math/geometry/segment_geometry.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {

constexpr float tiny = 1e-4f;       // lengths and parameters
constexpr float tinier = 1e-6f;     // squared lengths and denominators
constexpr float param_low = -1e-4f;  // parameters accepted slightly outside [0, 1]
constexpr float param_high = 1.0001f;

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d mul(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float dot(const float n[3], const vector3d& v) { return n[0] * v.x + n[1] * v.y + n[2] * v.z; }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
// v / |v|; the zero vector stays zero.
vector3d unit(const vector3d& v) {
  const float l = std::sqrt(dot(v, v));
  return l > 0.0f ? mul(v, 1.0f / l) : vector3d(0, 0, 0);
}
vector3d at(const vector3d& a, const vector3d& b, float t) { return add(a, mul(sub(b, a), t)); }

}  // namespace

void segment_closest_param(const vector3d& a, const vector3d& b, const vector3d& p, float& t) {
  const vector3d d = sub(b, a);
  const float dd = dot(d, d);
  // dd is a squared length, so a segment shorter than 0.01 counts as the point a.
  if (dd < tiny) {
    t = 0.0f;
    return;
  }
  t = clamp01((dot(p, d) - dot(a, d)) / dd);
}

void segment_segment_closest_params(const vector3d& p0, const vector3d& p1, const vector3d& q0, const vector3d& q1,
                                    float& s, float& t) {
  const vector3d d1 = sub(p1, p0), d2 = sub(q1, q0), r = sub(p0, q0);
  const float a = dot(d1, d1), b = dot(d1, d2), e = dot(d2, d2), c = dot(d1, r), f = dot(d2, r);
  // Equals |d1|^2 |d2|^2 sin^2 of the angle between them, so it vanishes for parallel segments and
  // also when either one is a point.
  const float denominator = a * e - b * b;
  if (denominator < tinier) {
    s = 0.0f;
    segment_closest_param(q0, q1, p0, t);
    return;
  }
  // Still reachable after the test above when a very short segment meets a long one: a = 100 with
  // e = 5e-7 leaves a denominator of up to 5e-5. It keeps the divisions by e below sound, as the
  // next test does for a.
  if (std::fabs(e) < tinier) {
    t = 0.0f;
    segment_closest_param(p0, p1, q0, s);
    return;
  }
  if (std::fabs(a) < tinier) {
    s = 0.0f;
    segment_closest_param(q0, q1, p0, t);
    return;
  }
  // Setting both derivatives of |r + s d1 - t d2|^2 to zero gives these numerators over the common
  // denominator. Comparing them with it before dividing tests 0 < s, t < 1. For (0,0,0)-(2,0,0)
  // against (1,-1,1)-(1,1,1), both numerators are 8 and the denominator 16, so s = t = 0.5.
  const float s_num = b * f - c * e, t_num = a * f - b * c;
  if (t_num > 0.0f && t_num < denominator && s_num > 0.0f && s_num < denominator) {
    s = s_num / denominator;
    t = t_num / denominator;
    return;
  }
  // The closest points lie on the boundary of the parameter square.
  const float candidates[4][2] = {{1.0f, clamp01((f + b) / e)},
                                  {0.0f, clamp01(f / e)},
                                  {clamp01((b - c) / a), 1.0f},
                                  {clamp01(-c / a), 0.0f}};
  // Each candidate fixes one parameter at 0 or 1 and solves for the other, clamped. The smallest
  // squared gap wins, and a tie keeps the earlier candidate.
  float best = FLT_MAX;
  for (const auto& k : candidates) {
    const vector3d gap = sub(add(r, mul(d1, k[0])), mul(d2, k[1]));
    const float g = dot(gap, gap);
    if (g < best) {
      best = g;
      s = k[0];
      t = k[1];
    }
  }
}

// Returns the squared distance; point_segment_gap takes the root. Here t is a length along the
// unit direction, not a fraction: p = (4,3,0) against (0,0,0)-(10,0,0) gives t = 4, q = (4,0,0)
// and 9. A zero-length segment keeps u at zero, so q is a.
float point_segment_distance(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& q) {
  const vector3d d = sub(b, a);
  const float length = std::sqrt(dot(d, d));
  const vector3d u = length > 0.0f ? mul(d, 1.0f / length) : d;
  float t = dot(sub(p, a), u);
  t = t < 0.0f ? 0.0f : (t > length ? length : t);
  q = add(a, mul(u, t));
  const vector3d w = sub(q, p);
  return dot(w, w);
}

float point_segment_gap(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& q) {
  const float squared = point_segment_distance(p, a, b, q);
  return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

// Squared as well, but the parameter comes from segment_closest_param, so a segment shorter than
// 0.01 is measured from a alone.
float segment_point_distance(const vector3d& p, const vector3d& a, const vector3d& b) {
  float t;
  segment_closest_param(a, b, p, t);
  const vector3d w = sub(at(a, b, t), p);
  return dot(w, w);
}

void closest_point_on_line(const vector3d& p, const vector3d& a, const vector3d& b, vector3d* q) {
  const vector3d d = sub(b, a);
  const float length = std::sqrt(dot(d, d));
  const vector3d u = length > 0.0f ? mul(d, 1.0f / length) : d;
  // The projection is not clamped, so q may lie beyond a or b; when a equals b it is a.
  if (q != nullptr) *q = add(a, mul(u, dot(sub(p, a), u)));
}

void segment_plane_closest_points(const vector3d& a, const vector3d& b, const vector3d& plane_point,
                                  const vector3d& n, vector3d& segment_point, vector3d& on_plane) {
  const float da = dot(sub(a, plane_point), n), db = dot(sub(b, plane_point), n);
  const float nn = dot(n, n);
  // Both ends strictly on one side: the nearer end is the answer, and b when they are equally far.
  if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f)) {
    const bool a_nearer = std::fabs(db) > std::fabs(da);
    const vector3d& end = a_nearer ? a : b;
    const float dist = a_nearer ? da : db;
    segment_point = end;
    // n need not be a unit vector, since da and db carry its length once and mul(n, ...) once
    // more. With n = (0,2,0) and an end 3 above the plane, dist = 6 and nn = 4, so the end moves
    // down by 2 * 1.5 = 3.
    on_plane = sub(end, mul(n, dist / nn));
    return;
  }
  // From here the ends lie on opposite sides or touch the plane, so t falls within [0, 1] up to
  // rounding. If the segment is too nearly parallel to divide by along, a and its projection
  // answer instead.
  const float along = dot(sub(b, a), n);
  if (std::fabs(along) > tiny) {
    const float t = (dot(plane_point, n) - dot(a, n)) / along;
    segment_point = on_plane = at(a, b, t);
    return;
  }
  segment_point = a;
  on_plane = nn > 0.0f ? sub(a, mul(n, da / nn)) : a;
}

bool segment_plane_param(const vector3d& a, const vector3d& b, const vector3d& plane_point, const vector3d& n,
                         float& t) {
  const float denominator = dot(sub(b, a), n);
  if (std::fabs(denominator) < tiny) return false;
  // t is not limited to [0, 1]; a value outside means that the line crosses the plane beyond the
  // segment's ends.
  t = (dot(plane_point, n) - dot(a, n)) / denominator;
  return true;
}

bool ray_plane_intersect(const vector3d& from, const vector3d& to, float nx, float ny, float nz, float d,
                         vector3d& point) {
  const vector3d n(nx, ny, nz);
  const vector3d direction = unit(sub(to, from));
  const float denominator = dot(direction, n);
  // The plane is the set of x with dot(n, x) = d. Equal from and to give a zero direction and end
  // here too. The sign of the distance is not tested, so a plane behind from also yields a point
  // and true.
  if (denominator == 0.0f) return false;
  point = add(from, mul(direction, (d - dot(from, n)) / denominator));
  return true;
}

vector3d any_perpendicular(const vector3d& v) {
  // Crossing with an axis that v does not mainly follow keeps the result from vanishing unless v
  // itself is zero. The result is not normalised.
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax > ay && ax > az) return vector3d(-v.z, 0.0f, v.x);  // v x (0, 1, 0)
  return vector3d(0.0f, v.z, -v.y);                            // v x (1, 0, 0)
}

// Tests the regions around the triangle in turn: corners a and b, edge ab, corner c, edges ac and
// bc, and last the inside. The order matters, because each later step relies on the earlier
// regions having been ruled out.
void closest_point_on_triangle(vector3d& q, const vector3d& p, const vector3d& a, const vector3d& b,
                               const vector3d& c) {
  const vector3d ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) {
    q = a;
    return;
  }
  const vector3d bp = sub(p, b);
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) {
    q = b;
    return;
  }
  // vc, vb and va are the unscaled weights of c, b and a for the projection of p. One that is zero
  // or negative puts the projection on or beyond the opposite edge.
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    // d1 - d3 is |ab|^2, so the quotient is the fraction of the way from a to b.
    q = add(a, mul(ab, d1 / (d1 - d3)));
    return;
  }
  const vector3d cp = sub(p, c);
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) {
    q = c;
    return;
  }
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    q = add(a, mul(ac, d2 / (d2 - d6)));
    return;
  }
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
    q = add(b, mul(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    return;
  }
  // With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,1,5), va = 128 and vb = vc = 64;
  // dividing by 256 gives 0.25 of ab and of ac, so q = (1,1,0).
  const float denom = 1.0f / (va + vb + vc);
  q = add(a, add(mul(ab, vb * denom), mul(ac, vc * denom)));
}

// Clips the segment against each face in turn, keeping the stretch [entry, exit] that is inside
// all of them so far. A face's normal points outwards and its inside is dot(normal, x) <= d.
bool segment_convex_planes_test(const vector3d& start, const vector3d& end, const convex_hull_face* faces,
                                int32_t face_count, vector3d* point, vector3d* normal) {
  const vector3d d = sub(end, start);
  float entry = 0.0f, exit = 1.0f;
  const convex_hull_face* entry_face = nullptr;
  const convex_hull_face* exit_face = nullptr;
  for (int32_t i = 0; i < face_count; ++i) {
    const convex_hull_face& f = faces[i];
    const float dist = dot(f.normal, start) - f.d;
    const float denominator = dot(f.normal, d);
    if (denominator == 0.0f) {
      if (dist > 0.0f) return false;  // runs outside this face all along
      continue;
    }
    const float t = -dist / denominator;
    // A negative denominator means that the segment heads into this face's inner side, so the
    // crossing can only raise entry; otherwise it can only lower exit.
    if (denominator < 0.0f) {
      if (t > entry) entry = t, entry_face = &f;
    } else if (t < exit) {
      exit = t, exit_face = &f;
    }
    if (entry > exit) return false;
  }
  if (entry > 0.0f || exit < 1.0f) {
    // With entry still 0 the start is not outside, so the exit point and its face are reported.
    // Between faces at x = -1 and x = 1, going from -3 to 5 gives entry 0.25 and the point x = -1,
    // while going from 0 to 4 gives exit 0.25 and x = 1. The chosen face is set, because entry or
    // exit has moved from its initial value.
    const bool leaving = entry == 0.0f;
    const convex_hull_face* f = leaving ? exit_face : entry_face;
    if (point != nullptr) *point = add(start, mul(d, leaving ? exit : entry));
    if (normal != nullptr) *normal = vector3d(f->normal[0], f->normal[1], f->normal[2]);
    return true;
  }
  // The whole segment is inside: the start stands for the hit, with the segment's own direction as
  // the normal.
  if (point != nullptr) *point = start;
  if (normal != nullptr) *normal = unit(d);
  return true;
}

bool segment_sphere_first_hit(const vector3d& start, const vector3d& end, const vector3d& centre, float radius,
                              vector3d& point) {
  const vector3d d = sub(end, start), f = sub(start, centre);
  const float a = dot(d, d);
  if (a < tinier) {
    if (radius * radius > dot(f, f)) {
      point = start;
      return true;
    }
    return false;
  }
  const float b = 2.0f * dot(d, f), c = dot(f, f) - radius * radius;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  const float t_minus = (-b - root) / (2.0f * a), t_plus = (-b + root) / (2.0f * a);
  // t_minus to t_plus is the stretch inside the sphere; it must overlap the segment, give or take
  // the small slack at both ends.
  if (!(t_plus >= param_low && t_minus <= param_high)) return false;
  // The entry is preferred, then the exit when the start is inside, then the start itself when
  // both ends are inside. For a unit sphere at the origin and a segment from x = -0.5 to 2,
  // t_minus = -0.2 and t_plus = 0.6, so the point is x = 1.
  if (t_minus >= param_low)
    point = add(start, mul(d, t_minus));
  else if (t_plus <= param_high)
    point = add(start, mul(d, t_plus));
  else
    point = start;
  return true;
}

// Reports crossings of the surface only, in order from start, so a segment wholly inside gives 0.
// The array needs room for two points.
uint32_t segment_sphere_surface_points(const vector3d& start, const vector3d& end, const vector3d& centre,
                                       float radius, vector3d points[2]) {
  const vector3d d = sub(end, start), f = sub(start, centre);
  const float a = dot(d, d);
  if (a < tinier) {
    if (dot(f, f) == radius * radius) {
      points[0] = start;
      return 1;
    }
    return 0;
  }
  const float b = 2.0f * dot(d, f), c = dot(f, f) - radius * radius;
  const float disc = b * b - 4.0f * a * c;
  if (disc < -tiny) return 0;
  // disc may be as low as -tiny here, and fabs keeps the root real for a near-tangent line.
  const float root = std::sqrt(std::fabs(disc));
  const float t0 = (-b - root) / (2.0f * a), t1 = (-b + root) / (2.0f * a);
  uint32_t count = 0;
  auto take = [&](float t) {
    // The slack decides whether a crossing counts; the clamp then keeps the stored point on the
    // segment.
    if (t >= param_low && t <= param_high) points[count++] = add(start, mul(d, clamp01(t)));
  };
  if (disc > tiny) {
    take(t0);
    take(t1);
  } else {
    take((t0 + t1) * 0.5f);  // tangent
  }
  return count;
}

// base is the middle of the cylinder, which reaches half_length both ways along axis, and axis
// must have unit length. direction is the whole segment, so a hit has t in [0, 1]. Only the
// surface counts: a segment wholly inside returns false.
bool segment_cylinder_first_hit(const vector3d& start, const vector3d& direction, const vector3d& base,
                                const vector3d& axis, float radius, float half_length, vector3d& point) {
  vector3d f = sub(start, base), d = direction;
  // Turn the cylinder's axis onto +y (Rodrigues, about axis x y).
  vector3d k(-axis.z, 0.0f, axis.x);
  const float kk = dot(k, k);
  // kk is the squared sine of the angle to y. No turn is needed near zero, even for an axis along
  // -y, because the cylinder is the same both ways up.
  if (kk >= 1e-8f) {
    k = mul(k, 1.0f / std::sqrt(kk));
    const float cosine = axis.y;
    // Rounding can push cosine * cosine above 1; the fmax keeps the root from becoming NaN.
    const float sine = std::sqrt(std::fmax(0.0f, 1.0f - cosine * cosine));
    auto turn = [&](const vector3d& v) {
      return add(add(mul(v, cosine), mul(cross(k, v), sine)), mul(k, dot(k, v) * (1.0f - cosine)));
    };
    f = turn(f);
    d = turn(d);
  }
  float best = FLT_MAX;
  bool found = false;
  auto consider = [&](float t) {
    if (t < best) best = t, found = true;
  };
  if (d.y != 0.0f) {
    for (const float cap : {half_length, -half_length}) {
      const float t = (cap - f.y) / d.y;
      if (t < 0.0f || t > 1.0f) continue;
      const float x = f.x + d.x * t, z = f.z + d.z * t;
      if (x * x + z * z <= radius * radius) consider(t);
    }
  }
  const float a = d.x * d.x + d.z * d.z;
  const float b = 2.0f * (d.x * f.x + d.z * f.z);
  const float c = f.x * f.x + f.z * f.z - radius * radius;
  const float disc = b * b - 4.0f * a * c;
  if (disc >= 0.0f && a != 0.0f) {
    const float root = std::sqrt(disc);
    const float t0 = (-b - root) / (2.0f * a), t1 = (-b + root) / (2.0f * a);
    // The far wall is tried only when the near one is outside the segment. If the near wall is met
    // beyond the caps, the segment can enter only through a cap, which the loop above has found.
    const float t = t0 >= 0.0f && t0 <= 1.0f ? t0 : t1;
    if (t >= 0.0f && t <= 1.0f && std::fabs(f.y + d.y * t) <= half_length) consider(t);
  }
  if (!found) return false;
  // A rotation leaves t unchanged, so it applies directly to the unturned start and direction.
  point = add(start, mul(direction, best));
  return true;
}

bool segment_capsule_surface_hit(const vector3d& start, const vector3d& end, const vector3d& a, const vector3d& b,
                                 float radius, vector3d& point, vector3d& normal) {
  const vector3d ab = sub(b, a);
  const float length = std::sqrt(dot(ab, ab));
  const vector3d axis = length < tiny ? vector3d(0, 1, 0) : mul(ab, 1.0f / length);
  // One cylinder hit and two from each sphere at most. Without a cylinder hit, count stays 0 and
  // the sphere points start at the first slot.
  vector3d candidates[5];
  uint32_t count = 0;
  // Passing a as the middle and the full length as half_length makes the cylinder extend behind a
  // as far as it does towards b. Hits on that extra part, or inside an end sphere, are dropped by
  // the distance test below.
  if (segment_cylinder_first_hit(start, sub(end, start), a, axis, radius, length, candidates[0])) count = 1;
  count += segment_sphere_surface_points(start, end, a, radius, candidates + count);
  count += segment_sphere_surface_points(start, end, b, radius, candidates + count);
  float best = FLT_MAX;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const vector3d& c = candidates[i];
    float t;
    segment_closest_param(a, b, c, t);
    const vector3d q = add(a, mul(ab, t));
    const vector3d w = sub(c, q);
    // The tolerance applies to squared distances: with radius 0.5, points from about 0.49 to 0.51
    // off the axis pass.
    if (std::fabs(dot(w, w) - radius * radius) >= 0.01f) continue;
    const vector3d s = sub(c, start);
    const float from_start = dot(s, s);
    if (from_start < best) {
      best = from_start;
      found = true;
      point = c;
      normal = unit(w);
    }
  }
  return found;
}

namespace {

// The closest points of two capsule axes and their distance.
float capsule_axes_gap(const vector3d& a0, const vector3d& a1, const vector3d& b0, const vector3d& b1,
                       vector3d& pa, vector3d& pb) {
  float s, t;
  segment_segment_closest_params(a0, a1, b0, b1, s, t);
  pa = at(a0, a1, s);
  pb = at(b0, b1, t);
  const vector3d w = sub(pa, pb);
  return std::sqrt(dot(w, w));
}

}  // namespace

bool capsule_capsule_contact(const vector3d& a0, const vector3d& a1, float radius_a, const vector3d& b0,
                             const vector3d& b1, float radius_b, vector3d& point_a, vector3d& point_b,
                             vector3d& normal) {
  vector3d pa, pb;
  const float dist = capsule_axes_gap(a0, a1, b0, b1, pa, pb);
  if (dist > radius_a + radius_b) return false;
  // The normal points from the first capsule to the second. Where the axes meet there is no such
  // direction, so one perpendicular to the first axis is used.
  normal = dist > tiny ? mul(sub(pb, pa), 1.0f / dist) : unit(any_perpendicular(sub(a0, a1)));
  // When the capsules overlap, the two points pass each other: with radii of 1 and axes 1.5 apart,
  // point_a is 1 along the normal from pa and point_b 0.5, an overlap of 0.5.
  point_a = add(pa, mul(normal, radius_a));
  point_b = sub(pb, mul(normal, radius_b));
  return true;
}

bool capsule_capsule_overlap(const vector3d& a0, const vector3d& a1, float radius_a, const vector3d& b0,
                             const vector3d& b1, float radius_b) {
  vector3d pa, pb;
  return capsule_axes_gap(a0, a1, b0, b1, pa, pb) <= radius_a + radius_b;
}

// A capsule is stored as two end points followed by its radius; the sphere as centre, then radius.
void capsule_pair_bounding_sphere(const float capsule1[7], const float capsule2[7], float sphere[4]) {
  const vector3d ends[4] = {vector3d(capsule1[0], capsule1[1], capsule1[2]),
                            vector3d(capsule1[3], capsule1[4], capsule1[5]),
                            vector3d(capsule2[0], capsule2[1], capsule2[2]),
                            vector3d(capsule2[3], capsule2[4], capsule2[5])};
  const vector3d centre = mul(add(add(ends[0], ends[1]), add(ends[2], ends[3])), 0.25f);
  // The larger of each pair by comparisons the compiler keeps inline (the
  // library's fmax is a call on this target), NaN handled as fmax does: a
  // NaN square distance is passed over, and a NaN radius gives way to the
  // other one.
  float reach = 0.0f;
  for (const vector3d& e : ends) {
    const vector3d w = sub(e, centre);
    const float d = dot(w, w);
    if (d > reach) reach = d;
  }
  const float r1 = capsule1[6], r2 = capsule2[6];
  const float radius = r1 != r1 || r2 > r1 ? r2 : r1;
  sphere[0] = centre.x;
  sphere[1] = centre.y;
  sphere[2] = centre.z;
  // reach is squared until here. The larger radius is added to the farthest end whichever capsule
  // that belongs to, so the sphere encloses both but need not be the smallest: ends at x = 0, 2,
  // 6, 8 with radii 1 and 0.5 give 4 + 1 = 5.
  sphere[3] = radius + std::sqrt(reach);
}

bool segment_intersection_2d(const float a0[2], const float a1[2], const float b0[2], const float b1[2],
                             float* point) {
  const float A[2] = {a1[0] - a0[0], a1[1] - a0[1]};
  const float B[2] = {b0[0] - b1[0], b0[1] - b1[1]};
  const float C[2] = {a0[0] - b0[0], a0[1] - b0[1]};
  // Rejects early when the bounding boxes do not overlap on an axis. B runs from b1 to b0, hence
  // its opposite sign test.
  for (int k = 0; k < 2; ++k) {
    const float a_lo = A[k] < 0.0f ? a1[k] : a0[k], a_hi = A[k] < 0.0f ? a0[k] : a1[k];
    const float b_lo = B[k] > 0.0f ? b1[k] : b0[k], b_hi = B[k] > 0.0f ? b0[k] : b1[k];
    if (a_hi < b_lo || b_hi < a_lo) return false;
  }
  // Tests 0 <= v / f <= 1 without dividing, for either sign of f, so shared end points count.
  auto within = [](float v, float f) { return f > 0.0f ? (v >= 0.0f && v <= f) : (v <= 0.0f && v >= f); };
  const float d = B[1] * C[0] - B[0] * C[1];
  const float f = A[1] * B[0] - A[0] * B[1];
  if (!within(d, f)) return false;
  const float e = A[0] * C[1] - A[1] * C[0];
  if (!within(e, f)) return false;
  if (std::fabs(f) < tiny) return false;  // collinear or parallel
  if (point != nullptr) {
    // d / f is the fraction along the first segment. For (0,0)-(4,0) and (1,-1)-(1,3), d = 4 and f
    // = 16, so the point is (1,0).
    point[0] = a0[0] + A[0] * (d / f);
    point[1] = a0[1] + A[1] * (d / f);
  }
  return true;
}

bool point_at_radius_from_segment(const vector3d& p, const vector3d& a, const vector3d& b, float radius,
                                  vector3d& q) {
  vector3d on;
  closest_point_on_segment(p, a, b, &on);
  const vector3d w = sub(p, on);
  const float dist = std::sqrt(dot(w, w));
  if (dist > tiny) {
    // Moves p along the line from its nearest segment point until it is radius away, outwards or
    // inwards.
    q = add(on, mul(w, radius / dist));
  } else {
    const vector3d ab = sub(b, a);
    const vector3d dir = dot(ab, ab) < tiny * tiny ? vector3d(0, 1, 0) : unit(ab);
    vector3d side(0, 0, 1);
    // A helper nearly parallel to dir would leave almost nothing after its part along dir is
    // removed, so x replaces z in that case.
    if (std::fabs(dot(side, dir)) > 0.9f) side = vector3d(1, 0, 0);
    q = add(on, mul(unit(sub(side, mul(dir, dot(side, dir)))), radius));
  }
  // True only when p was strictly closer than radius.
  return radius > dist;
}
