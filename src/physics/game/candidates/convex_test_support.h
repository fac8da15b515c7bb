#pragma once
// Tests: the kit's hull block (fixtures/physics_data/hull_fixture.h) and
// double-precision distances to the hull.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/physics_data/hull_fixture.h"
#include "fixtures/render_data/mesh_block_writer.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_test_shapes.h"

namespace hull_oracle {

using dv = gjk_test::dvec;
using gjk_test::dot;
using gjk_test::length;
inline dv of(const vector3d& v) { return {v.x, v.y, v.z}; }
inline dv of(const float* v) { return {v[0], v[1], v[2]}; }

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
    const dv q = gjk_test::closest_on_triangle(p, of(h.vertices + 3 * face.vertex[0]), of(h.vertices + 3 * face.vertex[1]),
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
