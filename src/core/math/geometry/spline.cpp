#include "core/math/geometry/spline.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

namespace {

// The four points of the last cubic segment drawn on this thread. Paths are
// followed inside jobs on several threads at once; one shared cache would
// let a segment pick up another thread's points.
thread_local vector3d cubic_cache[4];

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

vector3d mirrored(const vector3d& around, const vector3d& away) {
  return vector3d(2.0f * around.x - away.x, 2.0f * around.y - away.y, 2.0f * around.z - away.z);
}

// The four points of cubic segment i of the n points p: its ends and their
// neighbours, an end's missing neighbour mirrored through it.
void gather_cubic(vector3d* out, const vector3d* p, int32_t n, int32_t i) {
  out[0] = i < 1 ? mirrored(p[i], p[i + 1]) : p[i - 1];
  out[1] = p[i];
  out[2] = p[i + 1];
  out[3] = i >= n - 2 ? mirrored(p[i + 1], p[i]) : p[i + 2];
}

void load_cubic_cache(const std::vector<vector3d>& p, int32_t i) {
  gather_cubic(cubic_cache, p.data(), static_cast<int32_t>(p.size()), i);
}

vector3d blend4(const vector3d* p, float w0, float w1, float w2, float w3, float scale) {
  return vector3d((p[0].x * w0 + p[1].x * w1 + p[2].x * w2 + p[3].x * w3) * scale,
                  (p[0].y * w0 + p[1].y * w1 + p[2].y * w2 + p[3].y * w3) * scale,
                  (p[0].z * w0 + p[1].z * w1 + p[2].z * w2 + p[3].z * w3) * scale);
}

// The four weights of a cubic mode's points at t, and the scale of their sum.
// T is a float, or four parameters in a register: each lane then takes the
// float's operations in the same order and comes out the same to the bit.
template <class T>
struct cubic_weights_of {
  T w[4];
  float scale;
};
using cubic_weights = cubic_weights_of<float>;

template <class T>
cubic_weights_of<T> catmull_rom_weights(T t) {
  const T t2 = t * t;
  const T t3 = t2 * t;
  return {{2.0f * t2 - t3 - t, 3.0f * t3 - 5.0f * t2 + 2.0f, 4.0f * t2 - 3.0f * t3 + t, t3 - t2}, 0.5f};
}

template <class T>
cubic_weights_of<T> b_spline_weights(T t) {
  const T t2 = t * t;
  const T t3 = t2 * t;
  return {{-t3 + 3.0f * t2 - 3.0f * t + 1.0f, 3.0f * t3 - 6.0f * t2 + 4.0f, -3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f, t3},
          0.16666667f};
}

vector3d blend4(const vector3d* p, const cubic_weights& c) { return blend4(p, c.w[0], c.w[1], c.w[2], c.w[3], c.scale); }

vector3d catmull_rom(const vector3d* p, float t) { return blend4(p, catmull_rom_weights(t)); }

vector3d b_spline(const vector3d* p, float t) { return blend4(p, b_spline_weights(t)); }

// Four floats in a register, as the weights' arithmetic takes them.
typedef float float4 __attribute__((vector_size(16)));

// One coordinate of blend4 for four parameters at once, the segment's four
// points' coordinate c broadcast in q: each lane takes blend4's operations in
// blend4's order, so the points come out the same to the bit.
__m128 blend4_lanes(const __m128* q, const cubic_weights_of<float4>& c) {
  __m128 r = _mm_mul_ps(q[0], c.w[0]);
  r = _mm_add_ps(r, _mm_mul_ps(q[1], c.w[1]));
  r = _mm_add_ps(r, _mm_mul_ps(q[2], c.w[2]));
  r = _mm_add_ps(r, _mm_mul_ps(q[3], c.w[3]));
  return _mm_mul_ps(r, _mm_set1_ps(c.scale));
}

// (last, v0, v1, v2): each lane's previous point's coordinate, the first
// lane's being the one drawn before the four.
__m128 after(float last, __m128 v) {
  return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), _mm_set_ss(last));
}

constexpr size_t points_per_bezier_record = 3;

// Segment i of a Bezier spline at its own parameter s; false when the spline
// holds no knot of record i + 1 to end it (the last record needs no control
// points).
bool bezier_point(const spline& sp, int32_t i, float s, vector3d& out) {
  if (i < 0) return false;
  const size_t next_knot_index = (static_cast<size_t>(i) + 1) * points_per_bezier_record;
  if (next_knot_index >= sp.control_points.size()) return false;
  const vector3d* r = &sp.control_points[static_cast<size_t>(i) * points_per_bezier_record];
  const vector3d& next_knot = r[points_per_bezier_record];
  const float u = 1.0f - s;
  const vector3d p[4] = {r[0], r[1], r[2], next_knot};
  out = blend4(p, u * u * u, 3.0f * s * u * u, 3.0f * s * s * u, s * s * s, 1.0f);
  return true;
}

}  // namespace

void spline_eval_segment(const spline& s, int32_t i, float t, vector3d& out, bool reuse, uint32_t mode) {
  if (mode == 0) mode = s.mode;
  if (mode == spline_mode_bezier) {
    // The segment's own parameter goes straight in: t is already local here.
    bezier_point(s, i, t, out);
    return;
  }
  if (mode < spline_mode_linear || mode > spline_mode_b_spline) return;
  const std::vector<vector3d>& p = s.control_points;
  if (i < 0 || static_cast<size_t>(i) + 1 >= p.size()) return;
  if (mode == spline_mode_linear) {
    out = lerp(p[i], p[i + 1], t);
    return;
  }
  if (!reuse) load_cubic_cache(p, i);
  out = mode == spline_mode_catmull_rom ? catmull_rom(cubic_cache, t) : b_spline(cubic_cache, t);
}

void spline_bezier_segment(const spline& s, int32_t i, float t, vector3d& out) {
  bezier_point(s, i, t - static_cast<float>(i), out);
}

float spline_knot_distance(const spline& s, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= s.knot_distances.size()) return -1.0f;
  return s.knot_distances[index];
}

void spline::rebuild_knot_distances() {
  const size_t n = control_points.size();
  // The entries are appended as they are found: a path rebuilt at every
  // activation keeps its storage and zeroes nothing it then overwrites.
  knot_distances.clear();
  knot_distances.reserve(n);
  if (n > 1) {
    // The running sums go in the table's own slots before they are made
    // fractions of the total.
    knot_distances.push_back(0.0f);
    float total = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) {
      const vector3d& a = control_points[i];
      const vector3d& b = control_points[i + 1];
      total += vector3d(b.x - a.x, b.y - a.y, b.z - a.z).length();
      knot_distances.push_back(total);
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      // A polygon of coincident points has no length: every knot sits at 0
      // until the last, rather than dividing by zero.
      float f = total > 0.0f ? knot_distances[i + 1] / total : 0.0f;
      knot_distances[i + 1] = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    }
    knot_distances[n - 1] = 1.0f;
  } else if (n == 1) {
    knot_distances.push_back(1.0f);
  }
  table_dirty = false;
}

void spline::get_point_by_arc(float t, vector3d& out, bool reuse, uint32_t mode_override) {
  const size_t n = control_points.size();
  if (table_dirty || knot_distances.size() != n) rebuild_knot_distances();
  if (n == 0) return;
  if (n == 1) {
    out = control_points[0];
    return;
  }
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // A NaN compares false with everything above; it stays in the first segment.
  size_t i = 0;
  while (i + 2 < n && t > knot_distances[i + 1]) ++i;
  const float span = knot_distances[i + 1] - knot_distances[i];
  const float u = span > 0.0f ? (t - knot_distances[i]) / span : 0.0f;
  spline_eval_segment(*this, static_cast<int32_t>(i), u, out, reuse, mode_override);
}

void spline_get_point(spline& s, vector3d& out, float t, uint32_t mode_override) {
  s.get_point_by_arc(t, out, false, mode_override);
}

namespace {

// get_point_by_arc for a walk along the spline whose t never decreases, in
// one of the single-point modes: the segment search goes on from where the
// last point left it and a cubic segment's four points are gathered once
// rather than at every point. The arithmetic is get_point_by_arc's, in its
// order, so the points come out the same to the bit.
template <uint32_t mode>
struct arc_walk {
  const vector3d* p;
  const float* knots;
  size_t n;
  size_t segment = 0;
  size_t loaded = static_cast<size_t>(-1);
  size_t broadcast = static_cast<size_t>(-1);
  vector3d cubic[4];  // as gathered: filled before it is read
  __m128 held[3][4];  // as broadcast: filled before it is read

  arc_walk(const vector3d* points, const float* knot_table, size_t count) : p(points), knots(knot_table), n(count) {}

  // The segment that t falls in (from the last one on) and t within it.
  float local(float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    size_t i = segment;
    while (i + 2 < n && t > knots[i + 1]) ++i;
    segment = i;
    const float span = knots[i + 1] - knots[i];
    return span > 0.0f ? (t - knots[i]) / span : 0.0f;
  }

  // The linear mode's point.
  vector3d point(float t) {
    const float u = local(t);
    return lerp(p[segment], p[segment + 1], u);
  }

  // Segment i's four points, gathered once a segment.
  void gather(size_t i) {
    if (loaded == i) return;
    gather_cubic(cubic, p, static_cast<int32_t>(n), static_cast<int32_t>(i));
    loaded = i;
  }

  // The same points with each coordinate broadcast to four lanes: [c][k] is
  // coordinate c of point k.
  void hold(size_t i) {
    gather(i);
    if (broadcast == i) return;
    for (int k = 0; k < 4; ++k) {
      held[0][k] = _mm_set1_ps(cubic[k].x);
      held[1][k] = _mm_set1_ps(cubic[k].y);
      held[2][k] = _mm_set1_ps(cubic[k].z);
    }
    broadcast = i;
  }
};

// The cubic modes' chords, drawn four points at a time: the points of a
// batch share one segment, and a batch is cut short where the walk enters
// the next. Every lane's point and chord (sqrt((x x + y y) + z z)) takes the
// single point's operations in order, and the chords are summed one by one
// in the walk's order, so the total is the same to the bit.
template <uint32_t mode>
struct cubic_chords {
  arc_walk<mode>& walk;
  float total = 0.0f;
  float last[3] = {0.0f, 0.0f, 0.0f};  // the point drawn last
  float ts[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // the batch's parameters over the whole spline
  int count = 0;
  bool first = true;  // the batch starts with the walk's first point, which ends no chord
  // The segment the batch is in, and its knots as arc_walk::local reads them.
  size_t segment = 0;
  float base = 0.0f;
  float next = 0.0f;
  float span = 0.0f;

  explicit cubic_chords(arc_walk<mode>& w) : walk(w) { enter(0); }

  void enter(size_t i) {
    segment = i;
    base = walk.knots[i];
    next = walk.knots[i + 1];
    span = next - base;
  }

  // arc_walk::local's segment search for the walk's t, which never leaves
  // [0, 1] and never decreases: it moves on only when t passes the
  // segment's end. The parameter within the segment is worked out for the
  // whole batch when it is drawn.
  void add(float t) {
    if (t > next && segment + 2 < walk.n) {
      if (count > 0) flush();
      size_t i = segment;
      while (i + 2 < walk.n && t > walk.knots[i + 1]) ++i;
      enter(i);
    }
    ts[count++] = t;
    if (count == 4) flush();
  }

  void flush() {
    if (count == 0) return;
    if (count == 1) {
      // A batch of one point (a short segment's, or a segment's last) is
      // drawn on its own.
      walk.gather(segment);
      const float u = span > 0.0f ? (ts[0] - base) / span : 0.0f;
      const cubic_weights c = mode == spline_mode_catmull_rom ? catmull_rom_weights(u) : b_spline_weights(u);
      const vector3d q = blend4(walk.cubic, c);
      if (!first) total += vector3d(q.x - last[0], q.y - last[1], q.z - last[2]).length();
      last[0] = q.x;
      last[1] = q.y;
      last[2] = q.z;
      first = false;
      count = 0;
      return;
    }
    walk.hold(segment);
    // Each lane's t within the segment, as arc_walk::local divides it: the
    // batch shares one segment and so one span.
    const float4 lanes = span > 0.0f ? _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(ts), _mm_set1_ps(base)), _mm_set1_ps(span))
                                     : _mm_setzero_ps();
    const cubic_weights_of<float4> w =
        mode == spline_mode_catmull_rom ? catmull_rom_weights(lanes) : b_spline_weights(lanes);
    alignas(16) float c[4];
    const __m128 x = blend4_lanes(walk.held[0], w);
    const __m128 y = blend4_lanes(walk.held[1], w);
    const __m128 z = blend4_lanes(walk.held[2], w);
    const __m128 dx = _mm_sub_ps(x, after(last[0], x));
    const __m128 dy = _mm_sub_ps(y, after(last[1], y));
    const __m128 dz = _mm_sub_ps(z, after(last[2], z));
    const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    _mm_store_ps(c, _mm_sqrt_ps(sq));
    for (int k = first ? 1 : 0; k < count; ++k) total += c[k];
    alignas(16) float px[4], py[4], pz[4];
    _mm_store_ps(px, x);
    _mm_store_ps(py, y);
    _mm_store_ps(pz, z);
    last[0] = px[count - 1];
    last[1] = py[count - 1];
    last[2] = pz[count - 1];
    first = false;
    count = 0;
  }
};

// The chord sum of spline::length over a walk in one mode.
template <uint32_t mode>
float walked_length(const std::vector<vector3d>& points, const std::vector<float>& knots, float step) {
  arc_walk<mode> walk(points.data(), knots.data(), points.size());
  float total = 0.0f;
  float t = 0.0f;
  if constexpr (mode == spline_mode_linear) {
    vector3d previous = walk.point(0.0f);
    do {
      t += step;
      if (t > 1.0f) t = 1.0f;
      const vector3d p = walk.point(t);
      total += vector3d(p.x - previous.x, p.y - previous.y, p.z - previous.z).length();
      previous = p;
    } while (t < 0.9999f);
  } else {
    cubic_chords<mode> chords(walk);
    chords.add(0.0f);
    do {
      t += step;
      if (t > 1.0f) t = 1.0f;
      chords.add(t);
    } while (t < 0.9999f);
    chords.flush();
    // The per-thread cache is left as the last point drawn leaves it, for a
    // caller that goes on with reuse: the walk holds those four points.
    walk.gather(chords.segment);
    for (int k = 0; k < 4; ++k) cubic_cache[k] = walk.cubic[k];
    return chords.total;
  }
  return total;
}

}  // namespace

float spline::length(float step) {
  const size_t n = control_points.size();
  if (n < 2) return 0.0f;
  if (step < 0.0001f || !(step < 1.0f)) {
    // Without samples per segment the step would be infinite: take the one
    // straight step from end to end that it amounts to.
    const float samples = static_cast<float>(samples_per_segment) * static_cast<float>(n);
    step = samples > 0.0f ? 1.0f / samples : 1.0f;
  }
  if (mode >= spline_mode_linear && mode <= spline_mode_b_spline) {
    // The paths the states build are measured at every activation: walk the
    // segments in order instead of searching and gathering at every step.
    if (table_dirty || knot_distances.size() != n) rebuild_knot_distances();
    if (mode == spline_mode_linear) return walked_length<spline_mode_linear>(control_points, knot_distances, step);
    if (mode == spline_mode_catmull_rom)
      return walked_length<spline_mode_catmull_rom>(control_points, knot_distances, step);
    return walked_length<spline_mode_b_spline>(control_points, knot_distances, step);
  }
  vector3d previous(0.0f, 0.0f, 0.0f);
  get_point_by_arc(0.0f, previous, false, 0);
  float total = 0.0f;
  float t = 0.0f;
  do {
    t += step;
    if (t > 1.0f) t = 1.0f;
    vector3d p = previous;
    get_point_by_arc(t, p, false, 0);
    total += vector3d(p.x - previous.x, p.y - previous.y, p.z - previous.z).length();
    previous = p;
  } while (t < 0.9999f);
  return total;
}

vector3d spline_get_point(spline& s, float t, uint32_t mode_override) {
  vector3d out(0.0f, 0.0f, 0.0f);
  s.get_point_by_arc(t, out, false, mode_override);
  return out;
}

float spline_length(spline& s, float step) { return s.length(step); }

void spline_path::clear_points() {
  std::vector<vector3d>().swap(control_points);
  std::vector<float>().swap(knot_distances);
  table_dirty = true;
}

void spline_path::reset() {
  control_points.clear();
  knot_distances.clear();
  samples_per_segment = 5;
  mode = spline_mode_b_spline;
  table_dirty = second_dirty = third_dirty = true;
}

void spline_path::add_point(const vector3d& point) {
  control_points.push_back(point);
  table_dirty = true;
  second_dirty = true;
}

void spline_path::set_kind(uint32_t kind) {
  if (kind != mode) table_dirty = true;
  mode = kind;
}

float spline_path::get_fraction(int32_t index) {
  if (table_dirty || knot_distances.size() != control_points.size()) rebuild_knot_distances();
  if (index < 0 || static_cast<size_t>(index) >= knot_distances.size()) return -1.0f;
  return knot_distances[static_cast<size_t>(index)];
}
