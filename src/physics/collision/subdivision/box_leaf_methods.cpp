// The local box tests and the collision methods the six box kinds share.
// Every test moves the query into the box's frame (the box is [-h, h]),
// runs there and brings points and normals back.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "core/math/geometry/segment_geometry.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/subdivision_methods.h"

namespace {

// Tests spheres, segments and capsules against boxes and finds contact points, normals and
// distances. The methods that take a node decode it, measure the query from its centre and hand it
// to local tests that see only half extents, so the same slab and clamp code serves turned and
// unturned boxes. Segments reach the local tests as two vectors, centre minus start and end minus
// centre; a plain pair of end points there would give wrong answers. The capsule method works
// apart from this, in coordinates scaled so that the faces lie at plus and minus one.
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d mul(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
vector3d neg(const vector3d& a) { return vector3d(-a.x, -a.y, -a.z); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float lane(const vector3d& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void set_lane(vector3d& v, int i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }
vector3d unit_or_zero(vector3d v) {
  v.normalize();
  return v;
}

// The three slabs and the three cross axes (segment direction with each box
// axis): false when any of them separates the segment from the box.
bool segment_meets_box(const vector3d& a, const vector3d& b, const vector3d& h) {
  // With a = centre - p0 and b = p1 - centre, half of b - a is the average of p0 and p1 seen from
  // the centre, and half of a + b is half of p1 - p0.
  const vector3d c = mul(sub(b, a), 0.5f);  // the segment's middle
  const vector3d d = mul(add(a, b), 0.5f);  // half its direction
  for (int i = 0; i < 3; ++i)
    if (std::fabs(lane(c, i)) > lane(h, i) + std::fabs(lane(d, i))) return false;
  vector4 margin;
  segment_box_cross_axis_margin(margin, vector4(c), vector4(d), vector4(h));
  // The slabs alone are not enough. With half extents of 1 and a segment from (0, 2.5, 0) to (2.5,
  // 0, 0), c is (1.25, 1.25, 0) and d is (1.25, -1.25, 0): each slab passes, but the z margin is
  // 1.25 + 1.25 - 3.125 = -0.625.
  return margin.x >= 0.0f && margin.y >= 0.0f && margin.z >= 0.0f;
}

bool inside(const vector3d& p, const vector3d& h) {
  return std::fabs(p.x) <= h.x && std::fabs(p.y) <= h.y && std::fabs(p.z) <= h.z;
}

// A query point in the frame of a decoded box.
vector3d to_local(const box_leaf_frame& f, const vector3d& d) {
  // This turns but does not shift, so callers take the centre off first. It undoes from_local only
  // while the axes are unit length and perpendicular.
  return f.rotated ? vector3d(dot(f.axis[0], d), dot(f.axis[1], d), dot(f.axis[2], d)) : d;
}
vector3d from_local(const box_leaf_frame& f, const vector3d& l) {
  if (!f.rotated) return l;
  return add(add(mul(f.axis[0], l.x), mul(f.axis[1], l.y)), mul(f.axis[2], l.z));
}
// The unit normal of face axis i, minus side when asked.
vector3d face_normal(const box_leaf_frame& f, int i, bool minus) {
  static const vector3d coordinate[3] = {vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)};
  const vector3d n = f.rotated ? f.axis[i] : coordinate[i];
  return minus ? neg(n) : n;
}

void frame_axes(const float axes[9], vector3d unit[3], vector3d& half) {
  float length[3];
  for (int i = 0; i < 3; ++i) {
    const vector3d s(axes[3 * i], axes[3 * i + 1], axes[3 * i + 2]);
    length[i] = s.length();
    unit[i] = unit_or_zero(s);
  }
  half = vector3d(length[0], length[1], length[2]);
}

}  // namespace

// ---- local tests ----

void segment_box_cross_axis_margin(vector4& out, const vector4& c, const vector4& d, const vector4& h) {
  const float cx = c.y * d.z - c.z * d.y, cy = c.z * d.x - c.x * d.z, cz = c.x * d.y - c.y * d.x;
  // Each margin is the box's reach along a cross axis minus the distance of the segment's line
  // from the centre along it. Neither is normalised, because segment_meets_box reads only the
  // sign.
  out.x = h.x * std::fabs(d.y) + h.y * std::fabs(d.x) - std::fabs(cz);
  out.y = h.y * std::fabs(d.z) + h.z * std::fabs(d.y) - std::fabs(cx);
  out.z = h.z * std::fabs(d.x) + h.x * std::fabs(d.z) - std::fabs(cy);
  out.w = 2.0f * h.w * std::fabs(d.w);
}

// Finds the entry point if the segment starts outside, or the exit if it starts inside and
// start_inside allows it. A start exactly on a face counts as inside. The outputs are written only
// on a true return.
bool local_box_segment_test(const vector3d& a, const vector3d& b, const vector3d& h, bool start_inside,
                            float& fraction, int32_t& axis, bool& minus_side) {
  if (!segment_meets_box(a, b, h)) return false;
  const vector3d start = neg(a), d = add(a, b);
  const bool starts_inside = inside(start, h);
  if (starts_inside) {
    if (!start_inside || inside(b, h)) return false;
    // Where the segment leaves: the earliest exit over the moving slabs.
    float t = FLT_MAX;
    int32_t k = -1;
    for (int i = 0; i < 3; ++i) {
      const float di = lane(d, i);
      if (di == 0.0f) continue;
      const float exit = ((di > 0.0f ? lane(h, i) : -lane(h, i)) - lane(start, i)) / di;
      if (exit < t) t = exit, k = i;
    }
    if (k < 0 || t > 1.0f) return false;
    fraction = t;
    axis = k;
    minus_side = lane(d, k) < 0.0f;
    return true;
  }
  // The latest entry over the slabs (ties keep x before y before z).
  float t = -FLT_MAX;
  int32_t k = -1;
  for (int i = 0; i < 3; ++i) {
    const float di = lane(d, i);
    if (di == 0.0f) continue;  // inside this slab all along (else rejected above)
    // Entry is through the near face, the opposite of the exit case. From (-3, -3, 0) to (3, 3, 0)
    // with half extents of 1, x and y both give (-1 + 3) / 6 = 1/3.
    const float entry = ((di > 0.0f ? -lane(h, i) : lane(h, i)) - lane(start, i)) / di;
    if (entry > t) t = entry, k = i;
  }
  if (k < 0 || !(t >= 0.0f && t <= 1.0f)) return false;
  fraction = t;
  axis = k;
  minus_side = lane(d, k) > 0.0f;
  return true;
}

bool local_box_segment_hits(const vector3d& a, const vector3d& b, const vector3d& h) {
  return segment_meets_box(a, b, h) && !inside(neg(a), h);
}

bool local_box_segment_overlaps(const vector3d& a, const vector3d& b, const vector3d& h) {
  return segment_meets_box(a, b, h);
}

bool local_box_sphere_overlap(const vector3d& h, const vector3d& c, float r2) {
  float g = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float a = std::fabs(lane(c, i));
    // This is how far the centre lies beyond the slab, or zero within it, so g becomes the squared
    // distance to the box. Touching counts as overlap.
    const float out = a - std::fmin(a, lane(h, i));
    g += out * out;
  }
  return g <= r2;
}

bool local_box_sphere_test(const vector3d& h, const vector3d& c, float r, vector3d& point, vector3d& normal,
                           float* depth) {
  vector3d q;
  for (int i = 0; i < 3; ++i) set_lane(q, i, std::clamp(lane(c, i), -lane(h, i), lane(h, i)));
  const vector3d w = sub(c, q);
  const float g = dot(w, w);
  if (g > r * r) return false;
  if (g > 0.0f) {
    const float distance = std::sqrt(g);
    point = q;
    normal = mul(w, 1.0f / distance);
    if (depth != nullptr) *depth = distance - r;
    return true;
  }
  // The centre is inside: the face (or faces, on ties) of least margin.
  float m[3];
  for (int i = 0; i < 3; ++i) m[i] = lane(h, i) - std::fabs(lane(c, i));
  vector3d contact = c, n(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    // An axis is kept if neither of the others has a smaller margin, so ties push out through an
    // edge or a corner. Half extents (1, 1, 2) and centre (0.5, 0.5, 0) give margins 0.5, 0.5 and
    // 2, hence the contact (1, 1, 0).
    if (m[i] > m[(i + 1) % 3] || m[i] > m[(i + 2) % 3]) continue;
    const float sign = lane(c, i) < 0.0f ? -1.0f : 1.0f;
    set_lane(contact, i, sign * lane(h, i));
    set_lane(n, i, sign);
  }
  n = unit_or_zero(n);
  point = contact;
  normal = n;
  // The centre lies behind the contact, so the dot product is not positive and the depth is at
  // most -r.
  if (depth != nullptr) *depth = dot(sub(c, contact), n) - r;
  return true;
}

// ---- boxes given by centre and scaled axes ----

bool scaled_box_sphere_overlap(const float axes[9], const vector3d& centre, const vector3d& sphere_centre,
                               float radius) {
  vector3d unit[3], half;
  frame_axes(axes, unit, half);
  const vector3d d = sub(sphere_centre, centre);
  return local_box_sphere_overlap(half, vector3d(dot(unit[0], d), dot(unit[1], d), dot(unit[2], d)), radius * radius);
}

bool oriented_box_segment_overlaps(const vector3d& p0, const vector3d& p1, const vector3d& centre,
                                   const float axes[9]) {
  vector3d unit[3], half;
  frame_axes(axes, unit, half);
  const vector3d a = sub(centre, p0), b = sub(p1, centre);
  return local_box_segment_overlaps(vector3d(dot(unit[0], a), dot(unit[1], a), dot(unit[2], a)),
                                    vector3d(dot(unit[0], b), dot(unit[1], b), dot(unit[2], b)), half);
}

bool leaf_node_intersects_segment(const void* node, const vector3d& a, const vector3d& b) {
  if (leaf_node_is_excluded(node)) return false;
  float axes[9];
  leaf_node_get_obb(node, axes);
  return oriented_box_segment_overlaps(a, b, leaf_node_centre(node), axes);
}

// ---- the methods of the box kinds ----

vector3d obb_base_methods::get_node_centre(const void* node) { return leaf_node_centre(node); }

bool obb_base_methods::sphere_overlaps(const void* node, const vector3d& centre, float radius) {
  if (leaf_node_is_excluded(node)) return false;
  const box_leaf_frame f = leaf_node_decode(node);
  return local_box_sphere_overlap(f.half, to_local(f, sub(centre, leaf_node_centre(node))), radius * radius);
}

bool obb_base_methods::sphere_test(const void* node, const vector3d& centre, float radius, vector3d& point,
                                   vector3d& normal, float* depth) {
  if (leaf_node_is_excluded(node)) return false;
  const box_leaf_frame f = leaf_node_decode(node);
  const vector3d c = leaf_node_centre(node);
  vector3d p, n;
  // p and n are in the box's frame, so the caller's point and normal stay untouched on a miss.
  // Turning and shifting keep lengths, so depth needs no conversion.
  if (!local_box_sphere_test(f.half, to_local(f, sub(centre, c)), radius, p, n, depth)) return false;
  point = add(from_local(f, p), c);
  normal = from_local(f, n);
  return true;
}

bool obb_base_methods::segment_test(const void* node, const vector3d& p0, const vector3d& p1, vector3d& point,
                                    vector3d& normal, float* fraction, bool start_inside) {
  if (leaf_node_is_excluded(node)) return false;
  const box_leaf_frame f = leaf_node_decode(node);
  const vector3d c = leaf_node_centre(node);
  float t;
  int32_t axis;
  bool minus;
  if (!local_box_segment_test(to_local(f, sub(c, p0)), to_local(f, sub(p1, c)), f.half, start_inside, t, axis, minus))
    return false;
  // The fraction is the same in both frames, so the point comes from the world ends and needs no
  // turning back.
  point = add(p0, mul(sub(p1, p0), t));
  normal = face_normal(f, axis, minus);
  if (fraction != nullptr) *fraction = t;
  return true;
}

bool obb_base_methods::segment_hits(const void* node, const vector3d& p0, const vector3d& p1) {
  if (leaf_node_is_excluded(node)) return false;
  const box_leaf_frame f = leaf_node_decode(node);
  const vector3d c = leaf_node_centre(node);
  return local_box_segment_hits(to_local(f, sub(c, p0)), to_local(f, sub(p1, c)), f.half);
}

namespace {

struct capsule_event {
  float t;
  int32_t axis;  // -1: the closing event
  int32_t direction;
};

}  // namespace

// Cuts the capsule's axis at the planes of the box's faces. Between two cuts each box axis has a
// fixed class (-1 below the slab, 0 within it, 1 above), and the number of non-zero classes picks
// the feature to measure against: a face, an edge or a corner. The piece with the smallest gap
// wins. out is left alone if the leaf is excluded or the bounding sphere misses, but is filled in
// when the final radius check fails.
bool obb_base_methods::capsule_test(const void* node, const collision_capsule_shape& capsule,
                                    closest_points_pair_t* out) {
  if (leaf_node_is_excluded(node)) return false;
  const vector3d mid = mul(add(capsule.a, capsule.b), 0.5f);
  const float bound = 0.5f * sub(capsule.b, capsule.a).length() + capsule.radius;
  if (!sphere_overlaps(node, mid, bound)) return false;

  // Everything relative to the centre, measured along the scaled axes: a
  // slab coordinate of +-1 lies on a face.
  vector3d s[3];
  leaf_node_get_axes(node, s[0], s[1], s[2]);
  const vector3d centre = leaf_node_centre(node);
  const vector3d a = sub(capsule.a, centre), b = sub(capsule.b, centre), d = sub(b, a);
  float ss[3];
  auto slab = [&](const vector3d& p, int i) {
    // A box flat along an axis has no slab to measure in: coordinate 0.
    return ss[i] > 0.0f ? dot(s[i], p) / ss[i] : 0.0f;
  };
  int32_t cls[3];
  capsule_event events[7];
  int32_t count = 0;
  for (int i = 0; i < 3; ++i) {
    // ss[i] has to be set before slab is called for this axis, because the lambda reads it by
    // reference.
    ss[i] = dot(s[i], s[i]);
    const float u = slab(a, i);
    cls[i] = u < -1.0f ? -1 : (u > 1.0f ? 1 : 0);
    const float along = dot(s[i], d);
    // With almost no motion along this axis its class stays fixed for the whole segment, and the
    // division below is avoided.
    if (!(std::fabs(along) > 0.0001f)) continue;
    const float at = dot(s[i], a);
    const int32_t dir = along > 0.0f ? 1 : -1;
    for (const float plane : {ss[i], -ss[i]}) {
      // In these units the faces lie at plus and minus ss[i]. From x = -3 to 3 with half extent 1,
      // the cuts are at t = 1/3 and 2/3.
      const float t = (plane - at) / along;
      if (t > 0.0f && t < 1.0f) events[count++] = {t, i, dir};
    }
  }
  // The cuts have t strictly below 1, so this entry stays last after the sort and closes the final
  // piece.
  events[count++] = {1.0f, -1, 0};
  for (int32_t i = 1; i < count; ++i)  // at most seven: insertion by t
    for (int32_t k = i; k > 0 && events[k].t < events[k - 1].t; --k) std::swap(events[k], events[k - 1]);

  float best = FLT_MAX;
  vector3d best_axis(0, 0, 0), best_box(0, 0, 0), best_normal(0, 0, 0);
  float from = 0.0f;
  for (int32_t e = 0; e < count; ++e) {
    const vector3d p0 = add(a, mul(d, from)), p1 = add(a, mul(d, events[e].t));
    vector3d outside[3];
    int32_t n_out = 0, inside_axis = 0;
    for (int i = 0; i < 3; ++i) {
      if (cls[i] == 0)
        inside_axis = i;
      else
        outside[n_out++] = cls[i] > 0 ? s[i] : neg(s[i]);
    }
    vector3d axis_point, box_point, normal;
    if (n_out == 0) {
      // Inside the box: the capsule end deepest along one slab is pushed
      // out through that slab's face.
      const vector3d* ends[2] = {&a, &b};
      float deepest = -1.0f;
      int32_t w_end = 0, w_axis = 0;
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k) {
          // Depth is compared as a share of each half extent, not as a distance. The ends are
          // those of the whole capsule, and on a tie the later one wins.
          const float u = std::fabs(slab(*ends[k], i));
          if (u >= deepest) deepest = u, w_end = k, w_axis = i;
        }
      const float u = slab(*ends[w_end], w_axis);
      const float side = u < 0.0f ? -1.0f : 1.0f;
      axis_point = *ends[w_end];
      // Moves the end by the share that is left: with half extent 5, an end at x = 4 has u = 0.8
      // and moves 5 * 0.2 = 1, to x = 5.
      box_point = add(axis_point, mul(s[w_axis], side - u));
      normal = mul(s[w_axis], side);  // outward, like the face case
    } else if (n_out == 1) {
      // The tip of the scaled axis lies on the face and its direction is perpendicular to it, so
      // it serves as both plane point and normal.
      segment_plane_closest_points(p0, p1, outside[0], outside[0], axis_point, box_point);
      normal = outside[0];
    } else if (n_out == 2) {
      // The sum of two outward axes is the middle of their shared edge; the axis of class 0
      // reaches from there to both ends.
      const vector3d edge = add(outside[0], outside[1]);
      float ps, qt;
      segment_segment_closest_params(p0, p1, add(edge, s[inside_axis]), sub(edge, s[inside_axis]), ps, qt);
      axis_point = add(p0, mul(sub(p1, p0), ps));
      const vector3d q0 = add(edge, s[inside_axis]);
      box_point = add(q0, mul(mul(s[inside_axis], -2.0f), qt));
      normal = sub(axis_point, box_point);
    } else {
      box_point = add(add(outside[0], outside[1]), outside[2]);
      float t;
      segment_closest_param(p0, p1, box_point, t);
      axis_point = add(p0, mul(sub(p1, p0), t));
      normal = sub(axis_point, box_point);
    }
    const vector3d gap = sub(box_point, axis_point);
    const float g = dot(gap, gap);
    if (g < best) {
      best = g;
      best_axis = axis_point;
      best_box = box_point;
      best_normal = normal;
    }
    // Passing a plane moves the class one step, for example from -1 to 0 to 1 on the way up. This
    // must follow the measuring, since the event marks the end of the piece.
    if (events[e].axis >= 0) cls[events[e].axis] = std::clamp(cls[events[e].axis] + events[e].direction, -1, 1);
    from = events[e].t;
  }
  if (out != nullptr) {
    out->axis_point = add(best_axis, centre);
    out->push_direction = unit_or_zero(sub(best_box, best_axis));
    out->triangle_point = add(best_box, centre);
    out->face_normal = unit_or_zero(best_normal);
    out->distance_squared = best;
  }
  // The comparison is strict, so a capsule that only touches is no hit, while the sphere tests
  // count touching.
  return capsule.radius * capsule.radius > best;
}

// Starts from the box point nearest p0 and projects it onto each face that p1 lies beyond, giving
// up to three entries. An excluded leaf leaves out as it was; p1 inside the box sets the count to
// 0.
bool obb_base_methods::closest_features(const void* node, const vector3d& p0, const vector3d& p1,
                                        closest_features_record& out) {
  if (leaf_node_is_excluded(node)) return false;
  const box_leaf_frame f = leaf_node_decode(node);
  const vector3d c = leaf_node_centre(node);
  const vector3d l0 = to_local(f, sub(p0, c)), l1 = to_local(f, sub(p1, c));
  vector3d q;
  for (int i = 0; i < 3; ++i) set_lane(q, i, std::clamp(lane(l0, i), -lane(f.half, i), lane(f.half, i)));
  uint32_t count = 0;
  vector3d taken[3];
  for (int i = 0; i < 3; ++i) {
    const float v = lane(l1, i), h = lane(f.half, i);
    if (!(std::fabs(v) > h)) continue;
    vector3d candidate = q;
    set_lane(candidate, i, v < 0.0f ? -h : h);
    bool near_taken = false;
    for (uint32_t k = 0; k < count; ++k) {
      const vector3d w = sub(candidate, taken[k]);
      // 0.01 is a squared distance, so a candidate within 0.1 of an earlier one is dropped and the
      // lower axis keeps its normal.
      if (dot(w, w) <= 0.01f) near_taken = true;
    }
    if (near_taken) continue;
    taken[count] = candidate;
    out.entries[count].point = add(from_local(f, candidate), c);
    out.entries[count].normal = face_normal(f, i, v < 0.0f);
    ++count;
  }
  out.count = count;
  return count > 0;
}

// Passing the same point twice makes the candidates of a box coincide in the clamped point, so one
// entry remains. If nothing is found, as when the point is inside, the query point itself is
// returned.
vector3d leaf_node_closest_point(const void* node, const vector3d& point) {
  closest_features_record found;
  if (!subdivision_methods_of(node).closest_features(node, point, point, found) || found.count == 0) return point;
  vector3d best = found.entries[0].point;
  float best_gap = dot(sub(best, point), sub(best, point));
  for (uint32_t i = 1; i < found.count; ++i) {
    const vector3d w = sub(found.entries[i].point, point);
    if (dot(w, w) < best_gap) best_gap = dot(w, w), best = found.entries[i].point;
  }
  return best;
}
