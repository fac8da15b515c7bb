/*
 * Carries a list of posed convex shape pairs from a finite-pose check to a touch answer, surface
 * points with a normal, and a contact manifold. phys_gjk_query prepares the state and settles the
 * cache, phys_gjk_distance picks a start direction and deals with overlapping cores, and
 * phys_gjk_run does the iteration. They share phys_gjk_state: the used bit set names the live
 * slots of the point arrays, and det holds the weights that turn those slots into a nearest point.
 * Relative pose, radius and tolerance must be set before a run; the used set and its determinants
 * must outlast it, because the surface points are computed from them.
 */
#include "physics/engine/gjk/gjk_query.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "physics/engine/gjk/phys_manifold.h"

// The vertices of a regular icosahedron: the penetration search samples the
// Minkowski difference along them. A constant table, so no query ever races
// another to fill it.
const vector4 phys_penetration_directions[12] = {
    {-0.51530f, 0.44512f, -0.73234f, 0.0f}, {-0.22260f, 0.27598f, 0.93503f, 0.0f},
    {0.49760f, 0.66555f, -0.55626f, 0.0f},  {0.51530f, -0.44512f, 0.73234f, 0.0f},
    {-0.96041f, 0.20435f, 0.18933f, 0.0f},  {-0.67850f, -0.56102f, -0.47423f, 0.0f},
    {0.96041f, -0.20435f, -0.18933f, 0.0f}, {-0.49760f, -0.66555f, 0.55626f, 0.0f},
    {0.22260f, -0.27598f, -0.93503f, 0.0f}, {0.67850f, 0.56102f, 0.47423f, 0.0f},
    {-0.23354f, 0.96241f, 0.13863f, 0.0f},  {0.23354f, -0.96241f, -0.13863f, 0.0f},
};

namespace {

// The icosahedron's twenty faces.
constexpr uint8_t icosahedron_faces[20][3] = {
    {10, 1, 4}, {8, 11, 6}, {0, 10, 4}, {2, 8, 6},  {0, 2, 10}, {2, 0, 8},  {9, 1, 10},
    {9, 2, 6},  {2, 9, 10}, {1, 7, 4},  {5, 11, 8}, {0, 5, 8},  {5, 7, 11}, {5, 0, 4},
    {7, 5, 4},  {7, 3, 11}, {11, 3, 6}, {3, 9, 6},  {9, 3, 1},  {3, 7, 1}};

// Applied to squared lengths: a lower bound above 0.998001 of |v|^2 means the distance is known to
// within 0.1%.
constexpr float relative_error_squared = (1.0f - 0.001f) * (1.0f - 0.001f);
constexpr float right_angle_sine_squared = 6.853876e-6f;  // sin^2(0.15 degrees)
// Also a squared length, so points closer than about 0.001 count as the same point.
constexpr float duplicate_distance_squared = 1.0000001e-6f;
constexpr int32_t max_iterations = 30;
constexpr int max_penetration_passes = 10;
constexpr float penetration_separation = 0.5f;

inline float dot3(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector4 sub3(const vector4& a, const vector4& b) { return vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
inline vector4 add3(const vector4& a, const vector4& b) { return vector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
inline vector4 scale3(const vector4& a, float s) { return vector4(a.x * s, a.y * s, a.z * s, 0.0f); }
inline vector4 neg3(const vector4& a) { return vector4(-a.x, -a.y, -a.z, 0.0f); }
inline vector4 cross3(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// The simplex's slot sets are four bits: a table, where __builtin_popcount
// would be a library call on this target (no popcnt instruction assumed).
inline int popcount4(uint32_t s) {
  static constexpr uint8_t bits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  return bits[s & 15u];
}
// The argument must not be 0, for which __builtin_ctz is undefined. The set loops end at an empty
// set, and no pass of a run starts with all four slots used. Together with r &= r - 1 it visits
// slots in rising order: 0b1010 gives slot 1, then slot 3.
inline int lowest_slot(uint32_t s) { return __builtin_ctz(s); }

// Rows 0-2 of a pose applied to a direction (its frame to the pose's parent).
vector4 rotate_out(const matrix4x4& m, const vector4& d) {
  return vector4(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0], d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                 d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2], 0.0f);
}
// The same direction taken into the pose's frame (its rows are orthonormal).
vector4 rotate_in(const matrix4x4& m, const vector4& d) {
  // Multiplying by the transpose undoes rotate_out only while the rows are orthonormal; a pose
  // with scale in it would come back wrong.
  return vector4(d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2], d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                 d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2], 0.0f);
}
vector4 transform_point(const matrix4x4& m, const vector4& p) {
  const vector4 r = rotate_out(m, p);
  return vector4(r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2], 0.0f);
}

// Expresses second's axes and origin in first's frame, so that a point of second goes straight
// into first's frame with one transform_point. With unrotated poses at x = 1 and x = 3 the last
// row becomes (2, 0, 0, 1).
void set_relative_pose(matrix4x4& out, const matrix4x4& first, const matrix4x4& second) {
  for (int row = 0; row < 3; ++row) {
    const vector4 axis(second.m[row][0], second.m[row][1], second.m[row][2], 0.0f);
    const vector4 in_first = rotate_in(first, axis);
    out.m[row][0] = in_first.x, out.m[row][1] = in_first.y, out.m[row][2] = in_first.z, out.m[row][3] = 0.0f;
  }
  const vector4 offset(second.m[3][0] - first.m[3][0], second.m[3][1] - first.m[3][1],
                       second.m[3][2] - first.m[3][2], 0.0f);
  const vector4 in_first = rotate_in(first, offset);
  out.m[3][0] = in_first.x, out.m[3][1] = in_first.y, out.m[3][2] = in_first.z, out.m[3][3] = 1.0f;
}

// The supports of the two shapes in the first's frame; false for an empty
// shape.
bool support_first(const phys_collision_pair& pair, const vector4& direction, vector4& out) {
  // Preset to false, so a support routine that leaves the flag alone counts as having answered.
  bool empty = false;
  pair.shape_a->get_support_point(out, direction, empty);
  return !empty;
}
bool support_second(const phys_gjk_state& state, const phys_collision_pair& pair, const vector4& direction,
                    vector4& local, vector4& out) {
  bool empty = false;
  // The direction goes into the second shape's frame and the point comes back out. The
  // untransformed point is kept too, because it can be placed again once the relative pose has
  // changed.
  pair.shape_b->get_support_point(local, rotate_in(state.relative, direction), empty);
  out = transform_point(state.relative, local);
  return !empty;
}

// ---- Johnson's sub-algorithm ----

// The determinants of subset s, from those of its subsets one smaller.
void compute_determinants(phys_gjk_state& st, uint32_t s) {
  // Each slot's determinant is built from the set without that slot, so the determinants of all
  // sets one smaller must already be current.
  for (uint32_t rest = s; rest != 0; rest &= rest - 1) {
    const int j = lowest_slot(rest);
    const uint32_t t = s & ~(1u << j);
    // A lone point has weight 1, which ends the recurrence.
    if (t == 0) {
      st.det[s][j] = 1.0f;
      continue;
    }
    // Any fixed member of t serves as the reference point k. For w0 = (2, 1, 0) and w1 = (-1, 1,
    // 0) the dots are 5, -1 and 2, so det[3][1] = 5 + 1 = 6 and det[3][0] = 2 + 1 = 3. The
    // weighted mean (3 w0 + 6 w1) / 9 is (0, 1, 0), the segment's nearest point to the origin.
    const int k = lowest_slot(t);
    float sum = 0.0f;
    for (uint32_t ti = t; ti != 0; ti &= ti - 1) {
      const int i = lowest_slot(ti);
      sum += st.det[t][i] * (st.dots[i][k] - st.dots[i][j]);
    }
    st.det[s][j] = sum;
  }
  st.subset_known |= 1u << s;
}

// The determinants of every subset of `all` that holds slot n, smaller
// subsets first; the full four-point set is left until it is needed.
void update_determinants(phys_gjk_state& st, uint32_t all, int n) {
  // Sets without n keep their values, since none of their points changed. That also leaves the
  // used set's determinants intact while a candidate is being tried.
  for (int size = 1; size <= 3; ++size) {
    for (uint32_t s = 1; s < 16; ++s) {
      if ((s & ~all) != 0 || !(s & (1u << n)) || popcount4(s) != size) continue;
      compute_determinants(st, s);
    }
  }
  // The four-point set contains the replaced slot, so its stored determinants are out of date and
  // must be recomputed on the next request.
  st.subset_known &= ~(1u << 15);
}

// Goes down one level only: the sets one smaller than s must be current already, which
// update_determinants sees to.
void ensure_determinants(phys_gjk_state& st, uint32_t s) {
  if (!(st.subset_known & (1u << s))) compute_determinants(st, s);
}

bool determinants_positive(const phys_gjk_state& st, uint32_t s) {
  // Written as a negated comparison so that a NaN determinant fails just as zero and negative ones
  // do.
  for (uint32_t r = s; r != 0; r &= r - 1)
    if (!(st.det[s][lowest_slot(r)] > 0.0f)) return false;
  return true;
}

// All determinants of s positive, and adding any other point of `all` gives
// it a non-positive one: the origin's nearest point of the simplex lies in
// the interior of s.
bool subset_valid(phys_gjk_state& st, uint32_t s, uint32_t all) {
  // With w0 = (2, 1, 0) and w1 = (-1, 1, 0), slot 0 alone fails because det[3][1] = 6 is positive:
  // adding w1 brings the nearest point closer. Slot 1 alone fails through det[3][0] = 3, and the
  // pair passes.
  if (!determinants_positive(st, s)) return false;
  for (uint32_t r = all & ~s; r != 0; r &= r - 1) {
    const int j = lowest_slot(r);
    const uint32_t bigger = s | (1u << j);
    ensure_determinants(st, bigger);
    if (st.det[bigger][j] > 0.0f) return false;
  }
  return true;
}

// The barycentric combination of the subset's w; false when its
// determinants sum to nothing.
bool closest_vector(const phys_gjk_state& st, uint32_t s, vector4& v) {
  float sum = 0.0f;
  vector4 acc(0.0f, 0.0f, 0.0f, 0.0f);
  for (uint32_t r = s; r != 0; r &= r - 1) {
    const int i = lowest_slot(r);
    const float d = st.det[s][i];
    sum += d;
    acc = add3(acc, scale3(st.w[i], d));
  }
  // On failure v is left untouched, so the caller's previous vector stands.
  if (!(sum > 0.0f)) return false;
  v = scale3(acc, 1.0f / sum);
  return true;
}

// The new used set once slot n joined `all`; 0 when no subset serves.
uint32_t johnson(phys_gjk_state& st, uint32_t all, int n) {
  // Only sets holding the new point are tried, smallest first, and the first valid one wins. The
  // very first point of a run is always accepted here, as there is no other point to test it
  // against.
  const uint32_t bit = 1u << n;
  const uint32_t old = all & ~bit;
  if (subset_valid(st, bit, all)) return bit;
  for (uint32_t r = old; r != 0; r &= r - 1) {
    const uint32_t s = bit | (1u << lowest_slot(r));
    if (subset_valid(st, s, all)) return s;
  }
  for (uint32_t r1 = old; r1 != 0; r1 &= r1 - 1) {
    // Starting above r1's slot visits each pair of old points once.
    for (uint32_t r2 = r1 & (r1 - 1); r2 != 0; r2 &= r2 - 1) {
      const uint32_t s = bit | (1u << lowest_slot(r1)) | (1u << lowest_slot(r2));
      if (subset_valid(st, s, all)) return s;
    }
  }
  // Four positive weights mean that the origin lies inside the tetrahedron, so the cores overlap.
  if (popcount4(all) == 4) {
    ensure_determinants(st, all);
    if (determinants_positive(st, all)) return all;
  }
  // Rounding left no subset valid: take the nearest of the sets that drop
  // one old point and whose determinants are all positive.
  uint32_t best = 0;
  float best_length = FLT_MAX;
  for (uint32_t r = old; r != 0; r &= r - 1) {
    const uint32_t s = all & ~(1u << lowest_slot(r));
    ensure_determinants(st, s);
    vector4 v;
    if (!determinants_positive(st, s) || !closest_vector(st, s, v)) continue;
    const float length = dot3(v, v);
    // The strict comparison keeps the earlier set on a tie and never picks a NaN length.
    if (length < best_length) best_length = length, best = s;
  }
  return best;
}

// The set must include n itself, because the recurrence also needs the squared length of the new
// point. Both halves of the table are written, as it is read in either index order.
void set_dots(phys_gjk_state& st, uint32_t all, int n) {
  for (uint32_t r = all; r != 0; r &= r - 1) {
    const int j = lowest_slot(r);
    st.dots[n][j] = st.dots[j][n] = dot3(st.w[n], st.w[j]);
  }
}

// The weighted core points of the used set.
void core_points(const phys_gjk_state& st, vector4& a, vector4& b) {
  // Uses the same weights as closest_vector, so a - b plus the offset equals st.v. The used set
  // must be one that closest_vector accepted; otherwise the sum could be zero and the division
  // below would fail.
  const uint32_t s = st.used;
  float sum = 0.0f;
  a = b = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  for (uint32_t r = s; r != 0; r &= r - 1) {
    const int i = lowest_slot(r);
    const float d = st.det[s][i];
    sum += d;
    a = add3(a, scale3(st.a[i], d));
    b = add3(b, scale3(st.b[i], d));
  }
  const float inverse = 1.0f / sum;
  a = scale3(a, inverse);
  b = scale3(b, inverse);
}

void cache_drop(gjk_pair_cache* cache) {
  if (cache == nullptr) return;
  cache->flags = (cache->flags | gjk_cache_used) & ~(gjk_cache_direction | gjk_cache_simplex);
}

void cache_direction(gjk_pair_cache* cache, const matrix4x4& pose_a, const vector4& v) {
  if (cache == nullptr) return;
  // The simplex flag is cleared because the stored witness points are not refreshed here and may
  // no longer belong to this direction.
  cache->flags = (cache->flags | gjk_cache_used | gjk_cache_direction) & ~gjk_cache_simplex;
  // Kept in world axes, so it stays usable as a start after the first shape has turned.
  cache->direction = rotate_out(pose_a, v);
}

}  // namespace

int32_t phys_gjk_run(phys_gjk_state& st, phys_collision_pair& pair, const vector4& initial_direction, bool retry) {
  // A bound holds for one offset only, so each run starts afresh; -1 lets the first bound found
  // replace it.
  st.delta = -1.0f;
  int loaded = 0;
  if (retry) {
    // Packs the used slots down to 0, 1, 2 in place. The target never passes the source, so
    // nothing is overwritten before it is read: slots 1 and 3 move to 0 and 1.
    for (uint32_t r = st.used; r != 0; r &= r - 1) {
      const int i = lowest_slot(r);
      st.a[loaded] = st.a[i];
      st.b[loaded] = st.b[i];
      st.b_local[loaded] = st.b_local[i];
      ++loaded;
    }
  } else if (pair.cache != nullptr && (pair.cache->flags & gjk_cache_simplex)) {
    loaded = pair.cache->point_count;
    if (loaded < 0) loaded = 0;
    if (loaded > 3) loaded = 3;
    for (int i = 0; i < loaded; ++i) {
      st.a[i] = pair.cache->points_a[i];
      st.b_local[i] = pair.cache->points_b[i];
      // The second shape's cached points are placed with the current relative pose; the first
      // shape's are already in the working frame.
      st.b[i] = transform_point(st.relative, st.b_local[i]);
    }
  }
  // Cleared only now, since the retry branch above still reads the old set.
  st.used = 0;
  st.previous_used = 0;
  st.subset_known = 0;
  st.iterations = 0;
  if (loaded > 0) {
    const uint32_t all = (1u << loaded) - 1;
    for (int i = 0; i < loaded; ++i) st.w[i] = add3(sub3(st.a[i], st.b[i]), st.offset);
    // Points join one at a time, with sets 1, 3 and 7, so that each step finds the smaller subsets
    // it builds on.
    for (int i = 0; i < loaded; ++i) {
      set_dots(st, (1u << (i + 1)) - 1, i);
      update_determinants(st, (1u << (i + 1)) - 1, i);
    }
    uint32_t chosen = 0;
    for (int i = 0; i < loaded && chosen == 0; ++i)
      if (subset_valid(st, 1u << i, all)) chosen = 1u << i;
    if (chosen == 0 && loaded == 2) chosen = 3;
    if (chosen == 0 && loaded == 3) {
      for (uint32_t edge : {3u, 5u, 6u})
        if (chosen == 0 && subset_valid(st, edge, all)) chosen = edge;
      if (chosen == 0) chosen = 7;
    }
    vector4 v;
    // The pair or triangle taken above for want of anything smaller is checked here. If it fails,
    // used stays 0 and the run starts cold from the initial direction.
    if (chosen != 0 && subset_valid(st, chosen, all) && closest_vector(st, chosen, v)) {
      st.used = chosen;
      st.v = v;
      // Marks st.v as a real point of the difference, which turns on the stopping tests for the
      // first support. An unmoved cached pair can thus finish at once.
      st.iterations = 1;
    }
  }
  if (st.used == 0) st.v = initial_direction;

  const bool margin_mode = (st.flags & gjk_state_margin_mode) != 0;
  const float radius_squared = st.radius * st.radius;
  for (;;) {
    const float v2 = dot3(st.v, st.v);
    st.v_length_squared = v2;
    // Skipped at iteration 0, when v is merely a direction and its length says nothing about
    // distance.
    if (st.iterations != 0 && v2 < st.tolerance) return phys_gjk_overlap;

    // The new point goes into a free slot, so any early return below leaves the used set and its
    // weights whole.
    const int i = lowest_slot(~st.used & 15u);
    if (!support_first(pair, neg3(st.v), st.a[i])) return phys_gjk_no_answer;
    if (!support_second(st, pair, st.v, st.b_local[i], st.b[i])) return phys_gjk_no_answer;
    const vector4 w = add3(sub3(st.a[i], st.b[i]), st.offset);
    st.w[i] = w;

    const float vw = dot3(st.v, w);
    // The plane through w across v bounds the distance from below by v.w / |v|. For v = (2, 0, 0)
    // and w = (1.5, 1, 0) the squared bound is 9 / 4 = 2.25. A negative v.w proves no separation,
    // and squaring would hide its sign.
    if (vw > 0.0f && v2 > 0.0f) {
      const float bound = vw * vw / v2;
      if (bound > st.delta) {
        st.delta = bound;
        if (margin_mode && st.delta > radius_squared) return phys_gjk_apart;
      }
    }
    if (st.iterations != 0) {
      if (st.delta > relative_error_squared * v2) return phys_gjk_closest;
      const vector4 step = sub3(st.v, w);
      const float along = dot3(st.v, step);
      // Compares the squared cosine between v and v - w with the limit. Near a right angle the new
      // point brings the simplex hardly any closer, so v is taken as final.
      if (v2 * dot3(step, step) * right_angle_sine_squared >= along * along) return phys_gjk_closest;
    }
    // A near copy of a used point would add nothing but determinants close to zero.
    for (uint32_t r = st.used; r != 0; r &= r - 1) {
      const vector4 gap = sub3(w, st.w[lowest_slot(r)]);
      if (dot3(gap, gap) < duplicate_distance_squared) return phys_gjk_closest;
    }

    const uint32_t all = st.used | (1u << i);
    set_dots(st, all, i);
    update_determinants(st, all, i);
    const uint32_t next = johnson(st, all, i);
    // A positive delta has already proved the cores apart, so a tetrahedron around the origin can
    // then only come from rounding; the last good set and v are kept as the answer.
    if (next == 0 || (next == 15 && st.delta > 0.0f)) return phys_gjk_closest;
    if (next == 15) {
      st.previous_used = st.used;
      st.used = 15;
      return phys_gjk_overlap;
    }
    vector4 v;
    if (!closest_vector(st, next, v)) return phys_gjk_closest;
    st.previous_used = st.used;
    st.used = next;
    st.v = v;
    // Running out of iterations still answers with the current set and v, which match each other.
    if (++st.iterations > max_iterations) return phys_gjk_closest;
  }
}

vector4 phys_penetration_direction_search(phys_gjk_state& st, const phys_collision_pair& pair) {
  vector4 p[12];
  vector4 centre(0.0f, 0.0f, 0.0f, 0.0f);
  // Each sample is the farthest point of a - b along one direction, hence the negated direction
  // for the second shape. The offset is left out, since the unshifted overlap is what counts. Both
  // shapes must be non-empty, as the support results are not checked.
  for (int k = 0; k < 12; ++k) {
    vector4 a, b, b_local;
    support_first(pair, phys_penetration_directions[k], a);
    support_second(st, pair, neg3(phys_penetration_directions[k]), b_local, b);
    p[k] = sub3(a, b);
    centre = add3(centre, p[k]);
  }
  centre = scale3(centre, 1.0f / 12.0f);

  float best = -FLT_MAX;
  bool found = false;
  vector4 best_normal(0.0f, 0.0f, 0.0f, 0.0f);
  // Keeps the largest signed value. A NaN is refused both as the first offer and as a later one.
  auto offer = [&](float value, const vector4& normal) {
    if (found && !(value > best)) return;
    if (!found && !(value >= -FLT_MAX)) return;
    best = value, best_normal = normal, found = true;
  };
  for (const auto& face : icosahedron_faces) {
    const vector4& pa = p[face[0]];
    const vector4& pb = p[face[1]];
    const vector4& pc = p[face[2]];
    vector4 n = cross3(sub3(pb, pa), sub3(pc, pa));
    // Turns the normal away from the centre, so the sign of the value below tells on which side of
    // the face the origin lies.
    if (dot3(n, sub3(centre, pa)) > 0.0f) n = neg3(n);
    const float n2 = dot3(n, n);
    if (n2 >= 1e-8f) {
      // Gives the origin's squared distance from the face plane, negative when the origin is on
      // the inner side. For n = (0, 0, 2) and pa = (0, 0, 0.5), along is -1 and the offer is
      // -0.25. A face only 0.1 away offers -0.01 and wins, being the shallower way out.
      const float along = dot3(n, neg3(pa));
      const float value = along * along / n2;
      offer(along < 0.0f ? -value : value, n);
      continue;
    }
    // A face too small to give a normal offers its edges' nearest points.
    const vector4* edges[3][2] = {{&pa, &pb}, {&pa, &pc}, {&pb, &pc}};
    for (const auto& edge : edges) {
      const vector4& e0 = *edge[0];
      const vector4& e1 = *edge[1];
      const vector4 along = sub3(e1, e0);
      const float length = dot3(along, along);
      vector4 q = e1;
      if (length > 0.001f) {
        // The origin's projection onto the edge, clamped to its ends. Edges too short to divide by
        // keep the end point e1.
        float t = -dot3(e0, along) / length;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        q = add3(e0, scale3(along, t));
      }
      // When q points back towards the centre the origin lies beyond it, so the outward direction
      // is -q and the value is positive; otherwise the origin is inside and q itself points
      // outward.
      if (dot3(q, sub3(q, centre)) < 0.0f)
        offer(dot3(q, q), neg3(q));
      else
        offer(-dot3(q, q), q);
    }
  }
  // Negated because the run's vectors point from the second shape towards the first, against the
  // outward normal of a - b.
  return found ? neg3(best_normal) : vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

int32_t phys_gjk_distance(phys_gjk_state& st, phys_collision_pair& pair) {
  st.flags |= gjk_state_margin_mode;
  st.offset = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  gjk_pair_cache* cache = pair.cache;

  vector4 initial;
  if (cache != nullptr && (cache->flags & gjk_cache_direction)) {
    initial = rotate_in(*pair.pose_a, cache->direction);
  } else {
    // The difference of the centres points from the second shape to the first, the same sense as
    // v.
    vector4 ca, cb;
    pair.shape_a->get_centre(ca);
    pair.shape_b->get_centre(cb);
    initial = sub3(ca, transform_point(st.relative, cb));
  }

  int32_t r = phys_gjk_run(st, pair, initial, false);
  if (r != phys_gjk_overlap) return r;
  if (st.flags & gjk_state_penetration_only) return phys_gjk_overlap;

  // A cached direction spares the sampling and keeps the search near the previous step's answer.
  vector4 d = cache != nullptr && (cache->flags & gjk_cache_direction) ? initial
                                                                       : phys_penetration_direction_search(st, pair);
  // The direction is normalised below, so one of almost no length has to be replaced or given up.
  if (dot3(d, d) < 1e-8f) {
    d = initial;
    if (dot3(d, d) < 1e-8f) return phys_gjk_no_answer;
  }

  // The passes below hold the cores 0.5 apart on purpose; with the mode on, a radius below 0.5
  // would end them as apart.
  st.flags &= ~gjk_state_margin_mode;
  for (int k = 1;; ++k) {
    vector4 a, b, b_local;
    support_first(pair, neg3(d), a);
    support_second(st, pair, d, b_local, b);
    const vector4 s = sub3(a, b);
    // Example: if the deepest points overlap by 0.3 along d, dot3(s, unit) is -0.3 and the second
    // shape is shifted by 0.8.
    const vector4 unit = scale3(d, 1.0f / std::sqrt(dot3(d, d)));
    // Shift the second shape so that the two lie exactly this far apart
    // along d: if GJK then finds them no farther apart, d is the direction
    // of least penetration.
    st.offset = scale3(unit, penetration_separation - dot3(s, unit));
    r = phys_gjk_run(st, pair, d, k > 1);
    // The shift should leave a gap, so an overlap on the first pass puts the cached simplex in
    // doubt; it is dropped and the run repeated cold.
    if (r == phys_gjk_overlap && k == 1 && cache != nullptr && (cache->flags & gjk_cache_simplex)) {
      cache->flags &= ~gjk_cache_simplex;
      r = phys_gjk_run(st, pair, d, false);
    }
    if (r == phys_gjk_overlap || r == phys_gjk_no_answer) return phys_gjk_no_answer;
    d = st.v;
    // Ends when the squared bound is below about 0.2505, so the distance found is practically the
    // 0.5 set up along d. A larger distance means that st.v is a shallower direction, and it
    // starts the next pass.
    if (penetration_separation * penetration_separation > relative_error_squared * st.delta ||
        k >= max_penetration_passes)
      return phys_gjk_overlap;
  }
}

bool phys_gjk_query(phys_gjk_state& st, phys_collision_pair& pair, float margin, bool penetration_only) {
  st.flags = 0;
  set_relative_pose(st.relative, *pair.pose_a, *pair.pose_b);
  pair.result = penetration_only ? nullptr : &st.result;
  st.radius = pair.shape_a->get_margin() + pair.shape_b->get_margin() + margin;
  if (penetration_only) {
    st.flags |= gjk_state_penetration_only;
    // In the touch test the run already answers overlap once v is shorter than the summed margins,
    // so no closest point needs refining.
    st.tolerance = st.radius * st.radius;
  } else {
    st.tolerance = 0.0001f;
  }

  const int32_t r = phys_gjk_distance(st, pair);
  gjk_pair_cache* cache = pair.cache;
  if (r == phys_gjk_no_answer) {
    cache_drop(cache);
    return false;
  }
  if (r == phys_gjk_apart) {
    cache_direction(cache, *pair.pose_a, st.v);
    return false;
  }
  if (st.used == 15 || st.used == 0) {
    cache_drop(cache);
    return false;
  }
  if (penetration_only) {
    cache_direction(cache, *pair.pose_a, st.v);
    return true;
  }

  vector4 core_a, core_b;
  core_points(st, core_a, core_b);
  const float length = vector3d(st.v.x, st.v.y, st.v.z).norm();
  const vector4 normal(st.v.x / length, st.v.y / length, st.v.z / length, 0.0f);
  st.result.normal = normal;
  // The normal points from the second shape to the first, so the first's point moves against it
  // and the second's along it. Cores at x = 0 and x = 2.05 with margins of 1 give the normal (-1,
  // 0, 0) and surface points at x = 1 and x = 1.05.
  st.result.point_a = sub3(core_a, scale3(normal, pair.shape_a->get_margin()));
  st.result.point_b = add3(core_b, scale3(normal, pair.shape_b->get_margin()));
  if (cache != nullptr) {
    cache->flags |= gjk_cache_used | gjk_cache_direction | gjk_cache_simplex;
    cache->direction = rotate_out(*pair.pose_a, normal);
    int count = 0;
    // Packs the used slots to the front, as the next run loads points 0 to point_count - 1. At
    // most three are in use here, so they fit the record.
    for (uint32_t r = st.used; r != 0; r &= r - 1, ++count) {
      const int i = lowest_slot(r);
      cache->points_a[count] = st.a[i];
      cache->points_b[count] = st.b_local[i];
    }
    cache->point_count = count;
  }
  return true;
}

namespace {

bool pose_finite(const matrix4x4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

}  // namespace

bool phys_collide_pair_query(phys_collision_pair& pair) {
  // A body that blew up must not spread its NaNs into contacts with the
  // bodies it touches.
  if (!pose_finite(*pair.pose_a) || !pose_finite(*pair.pose_b)) return false;
  // pair.state must be set, as it is dereferenced unchecked. Surfaces up to 0.1 apart already
  // count as touching.
  return phys_gjk_query(*pair.state, pair, 0.1f, false);
}

void phys_collide_pairs(phys_collision_pair* first) {
  // The filter is asked after the query, so it can read the fresh result. The next link is read
  // after the manifold is built, so the filter and the builder must leave the pair in place.
  for (phys_collision_pair* pair = first; pair != nullptr; pair = pair->next) {
    if (!phys_collide_pair_query(*pair)) continue;
    if (pair->filter != nullptr && !pair->filter->accept(*pair)) continue;
    phys_build_contact_manifold(*pair);
  }
}

void phys_build_contact_manifold(phys_collision_pair& pair) {
  if (pair.contact_context == nullptr) return;
  // The cast from void* makes no pointer adjustment, so the context must have been stored as a
  // phys_contact_builder pointer.
  phys_build_contact_manifold(*static_cast<phys_contact_builder*>(pair.contact_context), pair);
}
