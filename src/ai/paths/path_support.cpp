/*
 * Geometry and choice helpers for path following: crossing and projecting segments in a plane,
 * classifying surface kinds, drawing from weights, screening a leap and searching a sorted table.
 * The segment functions flatten their inputs by ignoring one axis, yet interpolate the answer on
 * the full 3D segment, so the ignored coordinate still comes out right for that segment. The
 * nearer-end and clamping variants run the basic crossing or projection first and replace its
 * point according to the code it reports. Results go to a caller's reference, which is usually
 * returned as well.
 */
#include "ai/paths/path_support.h"

#include <cmath>

#include "ai/framework/actor_core/info_node.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "core/math/matrix4x4.h"
#include "core/math/matrix_builders.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"

namespace {

float component(const vector3d& v, int32_t axis) { return vector_axis_component(v, axis); }

// The two kept axes of a dropped one.
void kept_axes(int32_t dropped, int32_t* i, int32_t* j) {
  switch (dropped) {
    case 0: *i = 1, *j = 2; break;
    case 1: *i = 0, *j = 2; break;
    // Any value other than 0 or 1 drops axis 2.
    default: *i = 0, *j = 1; break;
  }
}

// Inclusive at both ends, and the bounds may come in either order.
bool between(float v, float a, float b) { return a <= b ? a <= v && v <= b : b <= v && v <= a; }

vector3d lerp3(const vector3d& a, const vector3d& b, float s) {
  return vector3d(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

float distance_squared(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Lets callers pass null for a code they don't need.
void put(uint32_t* code, uint32_t value) {
  if (code != nullptr) *code = value;
}

}  // namespace

// Solves a0 + t·da = b0 + u·db in the two kept axes and answers with a point on b, never on a. The
// result is cleared before the endpoints are read, so out must not be one of them.
vector3d& segment_cross_2d(vector3d& out, const vector3d& a0, const vector3d& a1, const vector3d& b0,
                           const vector3d& b1, int32_t dropped_axis, uint32_t* code_a, uint32_t* code_b) {
  int32_t i, j;
  kept_axes(dropped_axis, &i, &j);
  out = vector3d(0.0f, 0.0f, 0.0f);
  const float dai = component(a1, i) - component(a0, i), daj = component(a1, j) - component(a0, j);
  const float dbi = component(b1, i) - component(b0, i), dbj = component(b1, j) - component(b0, j);
  const float wi = component(a0, i) - component(b0, i), wj = component(a0, j) - component(b0, j);
  const float den = dai * dbj - daj * dbi;
  const float nt = dbi * wj - dbj * wi;
  const float nu = dai * wj - daj * wi;
  if (den == 0.0f) {
    // This is one of the kept axes (0 gives 1, 1 gives 2, 2 gives 0); collinear segments are
    // compared along it alone.
    const int32_t k = (dropped_axis + 1) % 3;
    const bool overlapping = nt == 0.0f && nu == 0.0f &&
                             (between(component(b0, k), component(a0, k), component(a1, k)) ||
                              between(component(b1, k), component(a0, k), component(a1, k)));
    const uint32_t code = overlapping ? segment_cross_on_line : segment_cross_parallel;
    put(code_a, code);
    put(code_b, code);
    // Parallel lines have no single crossing, so the middle of b stands in and the division by den
    // is avoided.
    out = lerp3(b0, b1, 0.5f);
    return out;
  }
  const float t = nt / den;
  float u = nu / den;
  // Each code tests its own segment's full range but only the near side of the other. With t = 0.5
  // and u = 1.5, a reports inside, b reports outside, and the point is clamped to b1.
  put(code_a, (0.0f <= t && t <= 1.0f && u >= 0.0f) ? segment_cross_inside : segment_cross_outside);
  put(code_b, (0.0f <= u && u <= 1.0f && t >= 0.0f) ? segment_cross_inside : segment_cross_outside);
  // A crossing beyond b's ends is clamped to an end. When it also lies behind a0 (t negative) the
  // ends swap: u = -0.2 gives b0 for t = 0.5 but b1 for t = -0.5.
  if (u < 0.0f)
    u = t >= 0.0f ? 0.0f : 1.0f;
  else if (u > 1.0f)
    u = t >= 0.0f ? 1.0f : 0.0f;
  out = lerp3(b0, b1, u);
  return out;
}

vector3d& segment_cross_or_nearer_end(vector3d& out, const vector3d& a0, const vector3d& a1, const vector3d& b0,
                                      const vector3d& b1, int32_t dropped_axis) {
  uint32_t code_b = 0;
  segment_cross_2d(out, a0, a1, b0, b1, dropped_axis, nullptr, &code_b);
  if (code_b == segment_cross_inside) return out;
  // The clamped point is discarded here; the end of b with the smaller sum of squared 3D distances
  // to both ends of a wins, and a tie goes to b1.
  const float to_b0 = distance_squared(a1, b0) + distance_squared(a0, b0);
  const float to_b1 = distance_squared(a1, b1) + distance_squared(a0, b1);
  out = to_b0 < to_b1 ? b0 : b1;
  return out;
}

// The point is not clamped: code 1 means before a, 2 past b, 0 between. For a = (0,0,0), b =
// (4,2,0), p = (6,0,0) with axis 1 dropped, t = 24/16 = 1.5, so the code is 2 and the point is
// (6,3,0).
vector3d& project_on_segment_2d(vector3d& out, const vector3d& a, const vector3d& b, const vector3d& p,
                                int32_t dropped_axis, uint32_t* code) {
  vector3d fa = a, fb = b, fp = p;
  set_vector_axis_component(fa, dropped_axis, 0.0f);
  set_vector_axis_component(fb, dropped_axis, 0.0f);
  set_vector_axis_component(fp, dropped_axis, 0.0f);
  int32_t i, j;
  kept_axes(dropped_axis, &i, &j);
  const float di = component(fb, i) - component(fa, i), dj = component(fb, j) - component(fa, j);
  const float len_sq = di * di + dj * dj;
  const float len = std::sqrt(len_sq);
  // A segment without planar length has no parameter to give: its end.
  if (!(len > 0.0f)) {
    put(code, 2);
    out = b;
    return out;
  }
  const float t = ((component(fp, i) - component(fa, i)) * di + (component(fp, j) - component(fa, j)) * dj) / len_sq;
  const uint32_t c = t < 0.0f ? 1u : t > 1.0f ? 2u : 0u;
  put(code, c);
  const float pi = t * di, pj = t * dj;  // the planar point less a'
  // A ratio of lengths loses its sign, so points before a get it back on the next line.
  float s = std::sqrt(pi * pi + pj * pj) / len;
  if (c == 1) s = -s;
  out = lerp3(a, b, s);
  return out;
}

// a and b are read again after out has been written, so out must not refer to either.
vector3d& clamp_on_segment_2d(vector3d& out, const vector3d& a, const vector3d& b, const vector3d& p,
                              int32_t dropped_axis, uint32_t* code) {
  uint32_t c = 0;
  project_on_segment_2d(out, a, b, p, dropped_axis, &c);
  if (c == 1) out = a;
  if (c == 2) out = b;
  put(code, c);
  return out;
}

void shrink_segment(vector3d& a, vector3d& b, float margin) {
  const vector3d ab = vector3d_sub(b, a);
  const float length = ab.length();
  // Caps the margin so that at least the middle third remains and the ends cannot cross: length 6
  // with margin 5 moves each end by 2.
  if (3.0f * margin > length) margin = length / 3.0f;
  const vector3d unit = vector3d_unit(ab);
  a = vector3d_add_scaled(a, unit, margin);
  b = vector3d_add_scaled(b, unit, -margin);
}

// Shares no kind with the second group; 0, 10 and anything above 14 belong to neither.
bool surface_kind_in_first_group(uint32_t kind) {
  switch (kind) {
    case 3: case 4: case 6: case 9: case 11: case 12: return true;
    default: return false;
  }
}

bool surface_kind_in_second_group(uint32_t kind) {
  switch (kind) {
    case 1: case 2: case 5: case 7: case 8: case 13: case 14: return true;
    default: return false;
  }
}

// Cuts across the other two: 3 is in the first group, 2 and 14 in the second.
bool surface_kind_in_third_group(uint32_t kind) { return kind == 2 || kind == 3 || kind == 14; }

vector3d& surface_up_direction(vector3d& out, const vector3d& fallback, const vector3d& normal, uint32_t kind) {
  switch (kind) {
    case 1: case 9: case 13: out = vector3d(0.0f, 1.0f, 0.0f); break;
    case 2: case 5: case 7: case 14: out = normal; break;
    case 3: case 6: case 11: case 12: out = vector3d(-normal.x, -normal.y, -normal.z); break;
    case 4: case 8: out = vector3d(0.0f, -1.0f, 0.0f); break;
    default: out = fallback; break;
  }
  return out;
}

// Removes the part of p to q that runs along the normal, which must have unit length for this to
// work. A step of (3,4,0) over normal (0,1,0) leaves (3,0,0).
vector3d& planar_direction(vector3d& out, const vector3d& p, const vector3d& q, const vector3d& normal,
                           bool normalise) {
  const vector3d d(q.x - p.x, q.y - p.y, q.z - p.z);
  const float along = d.x * normal.x + d.y * normal.y + d.z * normal.z;
  out = vector3d(d.x - normal.x * along, d.y - normal.y * along, d.z - normal.z * along);
  if (normalise) out.normalize();
  return out;
}

// For unit vectors this means within about 45.6 degrees; longer or shorter inputs shift that
// limit.
bool direction_within_cone(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z >= 0.7f; }

matrix4x4& rotation_about_down(matrix4x4& out, float angle) {
  return matrix_axis_rotation(out, vector3d(0.0f, -1.0f, 0.0f), std::cos(angle), std::sin(angle));
}

// Returns an index into the whole array, not one relative to start, or -1 when the range is
// invalid or holds no positive weight.
int32_t weighted_random_index(const float* weights, int32_t end, int32_t start) {
  if (weights == nullptr || start >= end || start < 0 || end < 1) return -1;
  float sum = 0.0f;
  for (int32_t k = start; k < end; ++k)
    if (weights[k] > 0.0f) sum += weights[k];
  if (!(sum > 0.0f)) return -1;
  const float r = random_float(sum);
  float running = 0.0f;
  int32_t last_positive = -1;
  for (int32_t k = start; k < end; ++k) {
    // Must skip the same entries as the sum above. With weights 2, 0, 3, a draw of 2.5 passes
    // index 0 and lands on 2.
    if (!(weights[k] > 0.0f)) continue;
    running += weights[k];
    last_positive = k;
    if (running >= r) return k;
  }
  // Rounding left the running sum below the draw (a draw of exactly the
  // sum): the last choice that could have been drawn.
  return last_positive;
}

// Zero means no objection. Facing the surface is answered alone, before distances are looked at;
// the other two flags can add up.
uint32_t superleap_check(const vector3d& actor_position, const vector3d& target_position, const vector3d& direction,
                         const vector3d& surface_normal, const info_node* crawl_layer) {
  if (direction.x * surface_normal.x + direction.y * surface_normal.y + direction.z * surface_normal.z >= 0.1f)
    return superleap_facing_surface;
  static const uint32_t min_name = compute_string_hash("superleap_min_horiz_distance");
  static const uint32_t max_name = compute_string_hash("superleap_max_vert_distance");
  const float min_horizontal =
      crawl_layer != nullptr ? crawl_layer->params().get_float(min_name, 10.0f, nullptr) : 10.0f;
  const float max_vertical = crawl_layer != nullptr ? crawl_layer->params().get_float(max_name, 30.0f, nullptr) : 30.0f;
  const float dx = target_position.x - actor_position.x, dz = target_position.z - actor_position.z;
  uint32_t answer = 0;
  if (std::sqrt(dx * dx + dz * dz) < min_horizontal) answer += superleap_too_near;
  // The height difference is signed, so a target far below is not rejected by this test.
  if (target_position.y - actor_position.y > max_vertical) answer += superleap_too_high;
  return answer;
}

// Records must ascend by their first word. Among equal keys, whichever the halving meets first is
// reported, not necessarily the first one.
bool sorted_record_find(const uint32_t* key, const uint32_t (*records)[4], uint32_t count, uint32_t* index) {
  const uint32_t k = *key;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint32_t at = records[mid][0];
    if (k < at) {
      hi = mid;
    } else if (k > at) {
      lo = mid + 1;
    } else {
      if (index != nullptr) *index = mid;
      return true;
    }
  }
  // On a miss the index is where the key would be inserted: for keys 10, 20, 30, looking up 25
  // gives 2 and 40 gives 3, one past the end. An empty table gives 0.
  if (index != nullptr) *index = (count != 0 && hi == count - 1 && k > records[hi][0]) ? hi + 1 : hi;
  return false;
}
