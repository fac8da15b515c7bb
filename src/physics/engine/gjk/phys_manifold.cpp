#include "physics/engine/gjk/phys_manifold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr float sin2_10_degrees = 0.030153689f;
constexpr float sin2_5_degrees = 0.0075961f;
constexpr float sin2_015_degrees = 6.853876e-6f;
constexpr float sin2_20_degrees = 0.11697778f;
constexpr float sin2_1_degree = 0.0003045865f;
constexpr float short_edge_squared = 1e-4f;  // 0.01
constexpr float tiny_squared = 1e-8f;
constexpr float clip_tolerance = 1e-4f;

inline float dot3(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector4 sub3(const vector4& a, const vector4& b) { return vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
inline vector4 add3(const vector4& a, const vector4& b) { return vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
inline vector4 scale3(const vector4& a, float s) { return vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
inline vector4 cross3(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline vector4 rotate_out(const matrix4x4& m, const vector4& d) {
  return vector4(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0], d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                 d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2], 0.0f);
}
inline vector4 rotate_in(const matrix4x4& m, const vector4& d) {
  return vector4(d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2], d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                 d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2], 0.0f);
}
inline vector4 transform_point(const matrix4x4& m, const vector4& p) {
  const vector4 r = rotate_out(m, p);
  return vector4(r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2], 0.0f);
}
inline vector4 inverse_transform_point(const matrix4x4& m, const vector4& p) {
  return rotate_in(m, vector4(p.x - m.m[3][0], p.y - m.m[3][1], p.z - m.m[3][2], 0.0f));
}

inline float cross2(const phys_point_2d& a, const phys_point_2d& b) { return a.x * b.y - a.y * b.x; }
inline phys_point_2d sub2(const phys_point_2d& a, const phys_point_2d& b) { return {a.x - b.x, a.y - b.y}; }
inline float length2_squared(const phys_point_2d& a) { return a.x * a.x + a.y * a.y; }

// The 2-D coordinates of a projected candidate live in its two spare floats.
inline phys_point_2d& coordinates(gjk_contact_candidate* c) { return *reinterpret_cast<phys_point_2d*>(c->pad); }

// Carves bytes from the candidate arena; null when they don't fit.
void* carve(gjk_candidate_arena& arena, size_t bytes, size_t alignment) {
  uintptr_t at = (reinterpret_cast<uintptr_t>(arena.cursor) + alignment - 1) & ~uintptr_t(alignment - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(arena.end);
  if (at > end || end - at < bytes) return nullptr;
  gjk_arena_advance(arena, reinterpret_cast<uint8_t*>(at + bytes));
  return reinterpret_cast<void*>(at);
}

// The last vertex of a chain goes when the turn it makes toward the next
// point is not strictly counter-clockwise, is within a degree of straight,
// or either of its edges is shorter than 0.01.
bool hull_pops(gjk_contact_candidate* a, gjk_contact_candidate* b, gjk_contact_candidate* c) {
  const phys_point_2d e1 = sub2(coordinates(b), coordinates(a));
  const phys_point_2d e2 = sub2(coordinates(c), coordinates(b));
  const float turn = cross2(e1, e2);
  const float l1 = length2_squared(e1), l2 = length2_squared(e2);
  return turn <= 0.0f || l1 <= short_edge_squared || l2 <= short_edge_squared || turn * turn <= sin2_1_degree * l1 * l2;
}

// Signed distance of p from the edge line e0-e1, positive on the left
// (inside a counter-clockwise polygon).
float edge_side(const phys_point_2d& e0, const phys_point_2d& e1, const phys_point_2d& p) {
  const phys_point_2d e = sub2(e1, e0);
  const float length = std::sqrt(length2_squared(e));
  if (length <= 0.0f) return 0.0f;
  return cross2(e, sub2(p, e0)) / length;
}

// The crossing of the segments p0-p1 and q0-q1, when they cross (ends
// included); parallel segments do not.
bool phys_edge_intersect_2d(const phys_point_2d& p0, const phys_point_2d& p1, const phys_point_2d& q0,
                            const phys_point_2d& q1, phys_point_2d& out) {
  const phys_point_2d d = sub2(p1, p0), e = sub2(q1, q0);
  const float den = cross2(d, e);
  if (std::fabs(den) <= clip_tolerance * std::sqrt(length2_squared(d) * length2_squared(e))) return false;
  const phys_point_2d w = sub2(q0, p0);
  const float s = cross2(w, e) / den, t = cross2(w, d) / den;
  if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) return false;
  out = {p0.x + d.x * s, p0.y + d.y * s};
  return true;
}

// A vertex lying on the other polygon's edge line is moved 0.001 off it,
// toward that polygon's inside, so that the walk never stands on a vertex
// that touches an edge.
void move_off_the_line(phys_point_2d& v, const phys_point_2d& e0, const phys_point_2d& e1) {
  constexpr float nudge = 0.001f;
  if (std::fabs(edge_side(e0, e1, v)) >= clip_tolerance) return;
  const phys_point_2d e = sub2(e1, e0);
  const float length = std::sqrt(length2_squared(e));
  if (length <= 0.0f) return;
  v.x -= e.y / length * nudge;
  v.y += e.x / length * nudge;
}

// Whether every vertex of p lies inside the convex polygon q (on an edge
// line counts as inside).
bool all_inside(const phys_point_2d* p, int32_t n, const phys_point_2d* q, int32_t m) {
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < m; ++j)
      if (edge_side(q[j], q[(j + 1) % m], p[i]) < -clip_tolerance) return false;
  return true;
}

constexpr float repeat_squared = 1e-6f;

// The intersection of two convex counter-clockwise polygons by walking both
// boundaries together: at each step the edge that aims at the other's edge
// line advances; the crossings, and the vertices passed while their polygon
// is the inner one, are the result.
int32_t boundary_walk(phys_point_2d* p, int32_t n, phys_point_2d* q, int32_t m, phys_point_2d* out, int32_t capacity) {
  enum { unknown, p_inside, q_inside } inside = unknown;
  int32_t a = 0, b = 0, advanced_a = 0, advanced_b = 0, k = 0;
  auto emit = [&](const phys_point_2d& v) {
    if (k > 0 && length2_squared(sub2(v, out[k - 1])) < repeat_squared) return;
    if (k < capacity) out[k++] = v;
  };
  auto advance_a = [&] {
    if (inside == p_inside) emit(p[a]);
    ++advanced_a;
    a = (a + 1) % n;
  };
  auto advance_b = [&] {
    if (inside == q_inside) emit(q[b]);
    ++advanced_b;
    b = (b + 1) % m;
  };
  do {
    const int32_t a1 = (a + n - 1) % n, b1 = (b + m - 1) % m;
    // Neither edge may have an end on the other's line.
    move_off_the_line(p[a1], q[b1], q[b]);
    move_off_the_line(p[a], q[b1], q[b]);
    move_off_the_line(q[b1], p[a1], p[a]);
    move_off_the_line(q[b], p[a1], p[a]);
    const float a_side = edge_side(q[b1], q[b], p[a]);  // > 0: p's vertex inside q's edge
    const float b_side = edge_side(p[a1], p[a], q[b]);
    const phys_point_2d ea = sub2(p[a], p[a1]), eb = sub2(q[b], q[b1]);
    const float turn = cross2(ea, eb);
    const bool parallel = std::fabs(turn) <= clip_tolerance * std::sqrt(length2_squared(ea) * length2_squared(eb));
    phys_point_2d crossing;
    if (phys_edge_intersect_2d(p[a1], p[a], q[b1], q[b], crossing)) {
      if (inside == unknown) advanced_a = advanced_b = 0;  // one full round from the first crossing
      emit(crossing);
      if (a_side > 0.0f)
        inside = p_inside;
      else if (b_side > 0.0f)
        inside = q_inside;
    }
    if (parallel && a_side < 0.0f && b_side < 0.0f) return 0;  // parallel edges facing away: apart
    if (turn >= 0.0f) {
      if (b_side > 0.0f)
        advance_a();
      else
        advance_b();
    } else {
      if (a_side > 0.0f)
        advance_b();
      else
        advance_a();
    }
  } while ((advanced_a < n || advanced_b < m) && advanced_a < 2 * n && advanced_b < 2 * m);
  if (inside == unknown) {
    // The boundaries never crossed: one lies inside the other, or they are
    // apart.
    if (all_inside(p, n, q, m)) {
      for (int32_t i = 0; i < n; ++i) emit(p[i]);
    } else if (all_inside(q, m, p, n)) {
      for (int32_t i = 0; i < m; ++i) emit(q[i]);
    }
  }
  return k;
}

// Drops points that repeat their predecessor (the first counts as the last's
// successor).
int32_t drop_repeats(phys_point_2d* p, int32_t n) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i)
    if (m == 0 || length2_squared(sub2(p[i], p[m - 1])) >= repeat_squared) p[m++] = p[i];
  while (m > 1 && length2_squared(sub2(p[m - 1], p[0])) < repeat_squared) --m;
  return m;
}

// Twice the area of the triangle of a point with its two neighbours.
float corner_area(const phys_point_2d* p, int32_t n, int32_t i) {
  const phys_point_2d& prev = p[(i + n - 1) % n];
  const phys_point_2d& next = p[(i + 1) % n];
  return std::fabs(cross2(sub2(p[i], prev), sub2(next, p[i])));
}

// Keeps five points of a larger polygon: the deepest one (least p . depth)
// and those that span the most area.
int32_t reduce_to_five(phys_point_2d* p, int32_t n, const phys_point_2d& depth) {
  int32_t deepest = 0;
  float least = p[0].x * depth.x + p[0].y * depth.y;
  for (int32_t i = 1; i < n; ++i) {
    const float v = p[i].x * depth.x + p[i].y * depth.y;
    if (v < least) least = v, deepest = i;
  }
  while (n > static_cast<int32_t>(phys_manifold_max_points)) {
    int32_t drop = -1;
    float smallest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      if (i == deepest) continue;
      const float area = corner_area(p, n, i);
      if (drop < 0 || area < smallest) smallest = area, drop = i;
    }
    for (int32_t i = drop; i + 1 < n; ++i) p[i] = p[i + 1];
    if (drop < deepest) --deepest;
    --n;
  }
  return n;
}

// The candidates of a collector as positions (offset + witness).
void to_positions(gjk_contact_candidate** list, int32_t n, const vector4& witness) {
  for (int32_t i = 0; i < n; ++i) list[i]->offset = add3(list[i]->offset, witness);
}

// Starts one shape's gathering.
void begin_feature(phys_contact_feature& f, gjk_candidate_arena* arena, const vector4& witness, const vector4& normal,
                   float threshold, float cone) {
  f.collector.witness = witness;
  f.collector.normal = normal;
  f.collector.plane_threshold = threshold;
  f.collector.cone_limit = cone;
  gjk_contact_collector_begin(f.collector, arena);
  f.face_normal = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  f.points = nullptr;
  f.point_count = 0;
  f.polygon = nullptr;
  f.polygon_count = 0;
}

// Both sides have at least two and not both exactly two: two edges facing
// each other (or anything less) give the single GJK point.
inline bool spans_area(int32_t a, int32_t b) { return a >= 2 && b >= 2 && !(a == 2 && b == 2); }

// The clipped points of a pair whose features span an area in the contact
// plane, in the frame's 2-D coordinates; 0 when none came out (or the arena
// ran out), and the pair gets the single point.
int32_t clip_features(phys_contact_builder& b, const phys_collision_pair& pair, const vector4& n, float t) {
  gjk_candidate_arena& arena = *b.arena;
  phys_contact_feature& fa = b.features[0];
  phys_contact_feature& fb = b.features[1];
  const float threshold = 0.05f + 0.05f * t;
  const float cone = sin2_015_degrees + (sin2_5_degrees - sin2_015_degrees) * t;
  for (phys_contact_feature* f : {&fa, &fb}) {
    f->collector.plane_threshold = threshold;
    f->collector.cone_limit = cone;
    if (!phys_feature_fit_plane(*f, arena)) return 0;
  }
  if (!spans_area(fa.point_count, fb.point_count)) return 0;

  phys_contact_frame(b.frame, n);
  if (!phys_feature_project_2d(fa, b.frame, arena)) return 0;
  // The second feature into the first shape's frame.
  const matrix4x4& second = pair.state->relative;
  for (int32_t i = 0; i < fb.point_count; ++i) fb.points[i]->offset = transform_point(second, fb.points[i]->offset);
  fb.face_normal = rotate_out(second, fb.face_normal);
  if (!phys_feature_project_2d(fb, b.frame, arena)) return 0;
  if (!spans_area(fa.polygon_count, fb.polygon_count)) return 0;

  const int32_t na = fa.polygon_count, nb = fb.polygon_count;
  auto* pa = static_cast<phys_point_2d*>(carve(arena, sizeof(phys_point_2d) * na, 4));
  auto* pb = static_cast<phys_point_2d*>(carve(arena, sizeof(phys_point_2d) * nb, 4));
  auto* out = static_cast<phys_point_2d*>(carve(arena, sizeof(phys_point_2d) * (na + nb), 4));
  auto* scratch = static_cast<phys_point_2d*>(carve(arena, sizeof(phys_point_2d) * (na + nb), 4));
  if (pa == nullptr || pb == nullptr || out == nullptr || scratch == nullptr) return 0;
  for (int32_t i = 0; i < na; ++i) pa[i] = coordinates(fa.polygon[i]);
  for (int32_t i = 0; i < nb; ++i) pb[i] = coordinates(fb.polygon[i]);
  b.clipped = out;
  b.clipped_count = phys_polygon_intersect_2d(pa, na, pb, nb, out, scratch);
  return b.clipped_count;
}

}  // namespace

uint32_t phys_contact_block_size(uint32_t k) { return ((32 * k + 95) & ~15u) + 32 * k; }

phys_contact_block* phys_contact_block_alloc(uint32_t k, phys_byte_buffer* buffer) {
  if (buffer == nullptr || buffer->current == nullptr) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(buffer->current) + 15) & ~uintptr_t(15);
  const uintptr_t end = reinterpret_cast<uintptr_t>(buffer->end);
  const uint32_t size = phys_contact_block_size(k);
  if (at > end || end - at < size) return nullptr;
  buffer->current = reinterpret_cast<uint8_t*>(at + size);
  auto* block = reinterpret_cast<phys_contact_block*>(at);
  uint8_t* base = reinterpret_cast<uint8_t*>(at);
  block->point_count = k;
  block->points_a = reinterpret_cast<vector4*>(base + sizeof(phys_contact_block));
  block->points_b = reinterpret_cast<vector4*>(base + sizeof(phys_contact_block) + 16 * k);
  block->pulses = reinterpret_cast<phys_contact_pulse*>(base + ((32 * k + 95) & ~15u));
  return block;
}

void phys_contact_frame(vector4 frame[3], const vector4& n) {
  vector4 t1 = std::fabs(n.x) < 0.8f ? vector4(1.0f - n.x * n.x, -n.x * n.y, -n.x * n.z, 0.0f)
                                     : vector4(-n.y * n.x, 1.0f - n.y * n.y, -n.y * n.z, 0.0f);
  t1 = scale3(t1, 1.0f / std::sqrt(dot3(t1, t1)));
  frame[0] = cross3(t1, n);
  frame[1] = t1;
  frame[2] = vector4(n.x, n.y, n.z, 0.0f);
}

bool phys_feature_fit_plane(phys_contact_feature& f, gjk_candidate_arena& arena) {
  gjk_contact_point_collector& c = f.collector;
  const int32_t count = c.candidate_count;
  auto** list = static_cast<gjk_contact_candidate**>(carve(arena, sizeof(void*) * count, 4));
  if (list == nullptr && count > 0) return false;
  for (int32_t i = 0; i < count; ++i) list[i] = c.first + i;
  f.points = list;
  const vector4 n = c.normal;
  f.face_normal = vector4(n.x, n.y, n.z, 0.0f);

  if (count == 2) {
    const vector4 d = sub3(list[1]->offset, list[0]->offset);
    const float dd = dot3(d, d);
    if (dd > tiny_squared) {
      const vector4 m = sub3(n, scale3(d, dot3(d, n) / dd));
      if (dot3(m, m) > tiny_squared) f.face_normal = m;
    }
    to_positions(list, 2, c.witness);
    f.point_count = 2;
    return true;
  }

  // Flattest first (ties in arena order, so a run repeats exactly); the
  // points on the witness itself (measure 2) lead and take no part.
  std::sort(list, list + count, [](const gjk_contact_candidate* a, const gjk_contact_candidate* b) {
    return a->in_plane != b->in_plane ? a->in_plane > b->in_plane : a < b;
  });
  int32_t first = 0;
  while (first < count && list[first]->in_plane == 2.0f) ++first;

  // The plane through the witness spanned by two candidates that leans
  // least from the contact normal and has no candidate clearly outside it.
  float best = sin2_20_degrees;
  for (int32_t i = first; i < count && list[i]->in_plane >= best; ++i) {
    for (int32_t j = i + 1; j < count && list[j]->in_plane >= best; ++j) {
      vector4 m = cross3(list[i]->offset, list[j]->offset);
      const float mm = dot3(m, m);
      if (mm <= tiny_squared) continue;
      const float mn = dot3(m, n);
      const float value = mn * mn / mm;
      if (value <= best) continue;
      if (mn < 0.0f) m = scale3(m, -1.0f);
      bool accepted = true;
      for (int32_t k = first; k < count && list[k]->in_plane >= value; ++k) {
        if (k == i || k == j) continue;
        const float s = dot3(m, list[k]->offset);
        const float s2 = s * s / mm;
        if (s < 0.0f && s2 > 1.0000001e-6f && s2 > sin2_015_degrees * list[k]->length_squared) {
          accepted = false;
          break;
        }
      }
      if (accepted) {
        f.face_normal = m;
        best = value;
      }
    }
  }

  const vector4 unit = scale3(f.face_normal, 1.0f / std::sqrt(dot3(f.face_normal, f.face_normal)));
  const float threshold_squared = c.plane_threshold * c.plane_threshold;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    gjk_contact_candidate* p = list[i];
    const float s = dot3(p->offset, unit);
    if (s * s <= threshold_squared || s * s <= c.cone_limit * p->length_squared) {
      p->offset = add3(sub3(p->offset, scale3(unit, s)), c.witness);
      list[kept++] = p;
    }
  }
  f.point_count = kept;
  return true;
}

bool phys_feature_project_2d(phys_contact_feature& f, const vector4 frame[3], gjk_candidate_arena& arena) {
  for (int32_t i = 0; i < f.point_count; ++i) {
    gjk_contact_candidate* p = f.points[i];
    coordinates(p) = {dot3(p->offset, frame[0]), dot3(p->offset, frame[1])};
  }
  // The hull is built at the cursor, which then passes only its vertices.
  uint8_t* const start = arena.cursor;
  auto** out = static_cast<gjk_contact_candidate**>(carve(arena, sizeof(void*) * (2 * f.point_count + 1), 4));
  if (out == nullptr) {
    arena.cursor = start;
    return false;
  }
  int32_t count = phys_hull_2d(f.points, f.point_count, out);
  if (count == 2 && length2_squared(sub2(coordinates(out[0]), coordinates(out[1]))) < short_edge_squared) count = 1;
  arena.cursor = reinterpret_cast<uint8_t*>(out + count);
  f.polygon = out;
  f.polygon_count = count;
  return true;
}

int32_t phys_hull_2d(gjk_contact_candidate** p, int32_t n, gjk_contact_candidate** out) {
  if (n <= 0) return 0;
  std::sort(p, p + n, [](gjk_contact_candidate* a, gjk_contact_candidate* b) {
    const phys_point_2d& pa = coordinates(a);
    const phys_point_2d& pb = coordinates(b);
    if (pa.x != pb.x) return pa.x < pb.x;
    if (pa.y != pb.y) return pa.y < pb.y;
    return a < b;
  });
  if (n == 1) {
    out[0] = p[0];
    return 1;
  }
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    while (k >= 2 && hull_pops(out[k - 2], out[k - 1], p[i])) --k;
    out[k++] = p[i];
  }
  const int32_t lower = k + 1;
  for (int32_t i = n - 2; i >= 0; --i) {
    while (k >= lower && hull_pops(out[k - 2], out[k - 1], p[i])) --k;
    out[k++] = p[i];
  }
  return k - 1;
}

int32_t phys_segment_clip_2d(const phys_point_2d& p0, const phys_point_2d& p1, const phys_point_2d* poly, int32_t n,
                             phys_point_2d* out) {
  const phys_point_2d d = sub2(p1, p0);
  const float length = std::sqrt(length2_squared(d));
  float t0 = 0.0f, t1 = 1.0f;
  for (int32_t i = 0; i < n; ++i) {
    const phys_point_2d& e0 = poly[i];
    const phys_point_2d& e1 = poly[(i + 1) % n];
    const float side = edge_side(e0, e1, p0);  // inside: >= 0
    const phys_point_2d e = sub2(e1, e0);
    const float edge_length = std::sqrt(length2_squared(e));
    if (edge_length <= 0.0f) continue;
    const float rate = cross2(e, d) / edge_length;  // change of side per unit t
    if (length <= 0.0f || std::fabs(rate) < clip_tolerance * length) {
      if (side < -clip_tolerance) return 0;  // parallel and outside
      continue;
    }
    const float t = -side / rate;
    if (rate > 0.0f)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return 0;
  }
  out[0] = {p0.x + d.x * t0, p0.y + d.y * t0};
  out[1] = {p0.x + d.x * t1, p0.y + d.y * t1};
  return length2_squared(sub2(out[1], out[0])) > 0.0f ? 2 : 1;
}

int32_t phys_polygon_intersect_2d(const phys_point_2d* a, int32_t na, const phys_point_2d* b, int32_t nb,
                                  phys_point_2d* out, phys_point_2d* scratch) {
  if (na == 2) return phys_segment_clip_2d(a[0], a[1], b, nb, out);
  if (nb == 2) return phys_segment_clip_2d(b[0], b[1], a, na, out);
  // The walk moves vertices off edge lines: it works on copies.
  phys_point_2d* p = scratch;
  phys_point_2d* q = scratch + na;
  std::memcpy(p, a, sizeof(phys_point_2d) * na);
  std::memcpy(q, b, sizeof(phys_point_2d) * nb);
  const int32_t count = boundary_walk(p, na, q, nb, out, na + nb);
  return drop_repeats(out, count);
}

void phys_contact_warm_start(phys_contact_block& block, const phys_contact_block* previous) {
  for (uint32_t i = 0; i < block.point_count; ++i) {
    float best = 1e7f;
    const phys_contact_pulse* match = nullptr;
    for (const phys_contact_block* old = previous; old != nullptr; old = old->next) {
      const vector4 dn = sub3(old->normal, block.normal);
      const float normal_cost = dot3(dn, dn);
      for (uint32_t j = 0; j < old->point_count; ++j) {
        const vector4 da = sub3(old->points_a[j], block.points_a[i]);
        const vector4 db = sub3(old->points_b[j], block.points_b[i]);
        const float cost = dot3(da, da) + normal_cost + dot3(db, db);
        if (cost < best) best = cost, match = &old->pulses[j];
      }
    }
    if (match != nullptr) {
      block.pulses[i] = *match;
    } else {
      block.pulses[i].normal = {phys_pulse_sum_none, 0.0f};
      block.pulses[i].friction = {phys_pulse_sum_none, 0.0f};
    }
  }
}

bool phys_manifold_compute(phys_contact_builder& b, const phys_collision_pair& pair, phys_manifold_points& out) {
  if (pair.result == nullptr || b.arena == nullptr) return false;
  const phys_gjk_result& r = *pair.result;
  const vector4 n(r.normal.x, r.normal.y, r.normal.z, 0.0f);
  const vector4 qa = sub3(r.point_a, scale3(n, phys_contact_skin));
  const vector4 qb = add3(r.point_b, scale3(n, phys_contact_skin));
  // 0 while the surfaces are 0.05 or more apart, 1 from a penetration of
  // 0.25 on: deeper contacts gather from wider bands.
  const float t = std::clamp(dot3(sub3(qb, qa), n) / 0.3f, 0.0f, 1.0f);

  matrix4x4 identity;
  identity.set_identity();
  const matrix4x4& express_a = pair.contact_pose_a != nullptr ? *pair.contact_pose_a : identity;
  matrix4x4 inverse_b;
  matrix4x4_orthonormal_inverse(inverse_b, pair.contact_pose_b != nullptr ? *pair.contact_pose_b : identity);
  matrix4x4_multiply(b.relative, *pair.pose_a, inverse_b);
  b.clipped = nullptr;
  b.clipped_count = 0;
  b.block = nullptr;

  const float threshold = 0.05f + 0.15f * t;
  const float cone = sin2_10_degrees + (0.5f - sin2_10_degrees) * t;
  phys_contact_feature& fa = b.features[0];
  phys_contact_feature& fb = b.features[1];
  begin_feature(fa, b.arena, r.point_a, n, threshold, cone);
  // With less room than one candidate left at the aligned cursor, every
  // point either gathering offered would be dropped (or none would be kept),
  // and the pair keeps to the GJK point whatever its shapes: once a busy
  // sub-step has filled the arena, its later pairs skip the walk.
  const bool room = gjk_arena_holds_candidate(*b.arena);
  if (room) pair.shape_a->gather_contact_points(fa.collector);
  const matrix4x4& second = pair.state->relative;
  begin_feature(fb, b.arena, inverse_transform_point(second, r.point_b), rotate_in(second, scale3(n, -1.0f)),
                threshold, cone);
  if (room) pair.shape_b->gather_contact_points(fb.collector);

  // A collector that found its arena full saw only part of its shape: its
  // feature would be wrong, so the pair keeps to the GJK point.
  int32_t k = 0;
  if (fa.collector.dropped_count == 0 && fb.collector.dropped_count == 0 &&
      spans_area(fa.collector.candidate_count, fb.collector.candidate_count))
    k = clip_features(b, pair, n, t);

  if (k >= 1) {
    const vector4 m1 = fa.face_normal, m2 = fb.face_normal;
    const float m1n = dot3(m1, n), m2n = dot3(m2, n);
    if (k > static_cast<int32_t>(phys_manifold_max_points)) {
      const vector4 depth = sub3(scale3(m2, 1.0f / m2n), scale3(m1, 1.0f / m1n));
      k = reduce_to_five(b.clipped, k, {dot3(depth, b.frame[0]), dot3(depth, b.frame[1])});
    }
    // Each point lifted along n onto either fitted face, both faces moved
    // in by the skin.
    const float c1 = dot3(m1, qa), c2 = dot3(m2, qb);
    for (int32_t i = 0; i < k; ++i) {
      const vector4 p = add3(scale3(b.frame[0], b.clipped[i].x), scale3(b.frame[1], b.clipped[i].y));
      const vector4 on_a = add3(p, scale3(n, (c1 - dot3(m1, p)) / m1n));
      const vector4 on_b = add3(p, scale3(n, (c2 - dot3(m2, p)) / m2n));
      out.points_a[i] = transform_point(express_a, on_a);
      out.points_b[i] = transform_point(b.relative, on_b);
    }
    out.count = k;
  } else {
    out.points_a[0] = transform_point(express_a, qa);
    out.points_b[0] = transform_point(b.relative, qb);
    out.count = 1;
  }
  return true;
}

void phys_manifold_commit(phys_contact_builder& b, phys_collision_pair& pair, const phys_manifold_points& points) {
  const phys_gjk_result& r = *pair.result;
  const vector4 n(r.normal.x, r.normal.y, r.normal.z, 0.0f);
  const int32_t k = points.count;
  phys_contact_block* block = phys_contact_block_alloc(static_cast<uint32_t>(k), b.pulse_buffer);
  if (block == nullptr) return;
  for (int32_t i = 0; i < k; ++i) {
    block->points_a[i] = points.points_a[i];
    block->points_b[i] = points.points_b[i];
  }
  b.block = block;

  const bool may_fail = pair.settings[phys_pair_setting_may_fail] != 0;
  block->friction = pair.material[0];
  block->restitution = pair.material[1];
  block->max_bounce_speed = phys_contact_max_bounce_speed;
  block->flags = may_fail ? phys_contact_block_may_fail : 0u;
  block->normal = rotate_out(*pair.pose_a, scale3(n, -1.0f));
  block->pair_word = pair.settings[phys_pair_setting_word];
  block->next = nullptr;

  rbc_contact* contact = phys_pool_find_or_alloc_rbc_contact(pair.body_a, pair.body_b, may_fail);
  if (contact == nullptr) return;
  contact->sort_key = pair.settings[phys_pair_setting_sort_key];
  if (contact->a != pair.body_a) {
    block->normal = scale3(block->normal, -1.0f);
    std::swap(block->points_a, block->points_b);
  }
  block->next = contact->current;
  contact->current = block;
  phys_contact_warm_start(*block, contact->previous);
}

void phys_build_contact_manifold(phys_contact_builder& b, phys_collision_pair& pair) {
  phys_manifold_points points;
  if (phys_manifold_compute(b, pair, points)) phys_manifold_commit(b, pair, points);
}
