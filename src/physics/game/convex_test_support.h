#pragma once
// Tests: a convex hull block written by the hull writer, held 16-aligned
// with its arrays turned into addresses as the package fix-ups do, and a
// cg_convex_hull bound to it; double-precision closest points of the hull.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/mesh_block_writer.h"
#include "physics/collision_geometry.h"

struct test_hull {
  explicit test_hull(const std::vector<vector3d>& points) {
    hull_desc d;
    d.points = points;
    bytes = hull_block_write(d, &layout);
    memory = static_cast<uint8_t*>(std::aligned_alloc(16, bytes.empty() ? 16 : (bytes.size() + 15) & ~size_t{15}));
    std::memcpy(memory, bytes.data(), bytes.size());
    block()->vertices = reinterpret_cast<const float*>(memory + layout.vertices);
    block()->faces = reinterpret_cast<const convex_hull_face*>(memory + layout.faces);
    geometry.hull = block();
  }
  ~test_hull() {
    geometry.hull = nullptr;
    std::free(memory);
  }
  test_hull(const test_hull&) = delete;
  test_hull& operator=(const test_hull&) = delete;
  cg_convex_hull_data* block() { return reinterpret_cast<cg_convex_hull_data*>(memory); }

  // The box [-h, h] about c.
  static std::vector<vector3d> box(const vector3d& c, const vector3d& h) {
    std::vector<vector3d> p;
    for (int i = 0; i < 8; ++i)
      p.emplace_back(c.x + (i & 1 ? h.x : -h.x), c.y + (i & 2 ? h.y : -h.y), c.z + (i & 4 ? h.z : -h.z));
    return p;
  }

  std::vector<uint8_t> bytes;
  hull_layout layout;
  uint8_t* memory = nullptr;
  cg_convex_hull geometry;
};

namespace hull_oracle {

struct dv {
  double x, y, z;
};
inline dv operator+(dv a, dv b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline dv operator-(dv a, dv b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline dv operator*(dv a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(dv a, dv b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(dv a) { return std::sqrt(dot(a, a)); }
inline dv of(const vector3d& v) { return {v.x, v.y, v.z}; }
inline dv of(const float* v) { return {v[0], v[1], v[2]}; }

// The point of triangle a, b, c nearest to p (by its Voronoi regions).
inline dv closest_on_triangle(dv p, dv a, dv b, dv c) {
  const dv ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const dv bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const dv cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double denom = 1.0 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Distance from p to the solid hull (0 inside) and the nearest hull point.
inline double distance(const cg_convex_hull_data& h, dv p, dv* nearest = nullptr) {
  bool inside = true;
  for (uint32_t f = 0; f < h.face_count; ++f)
    if (dot(of(h.faces[f].normal), p) - h.faces[f].d > 0) inside = false;
  if (inside) {
    if (nearest) *nearest = p;
    return 0;
  }
  double best = 1e300;
  for (uint32_t f = 0; f < h.face_count; ++f) {
    const convex_hull_face& face = h.faces[f];
    const dv q = closest_on_triangle(p, of(h.vertices + 3 * face.vertex[0]), of(h.vertices + 3 * face.vertex[1]),
                                     of(h.vertices + 3 * face.vertex[2]));
    const double d = length(p - q);
    if (d < best) {
      best = d;
      if (nearest) *nearest = q;
    }
  }
  return best;
}

// The smallest distance from segment a-b to the hull (a convex function of
// the segment parameter) and the parameter where it is reached.
inline double segment_distance(const cg_convex_hull_data& h, dv a, dv b, double* at = nullptr) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (distance(h, a + (b - a) * m1) < distance(h, a + (b - a) * m2))
      hi = m2;
    else
      lo = m1;
  }
  const double t = 0.5 * (lo + hi);
  if (at) *at = t;
  return distance(h, a + (b - a) * t);
}

}  // namespace hull_oracle
