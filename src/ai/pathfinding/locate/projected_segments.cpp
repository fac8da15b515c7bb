/*
 * Solves the crossing of two lines in two coordinates, grades where it falls on each segment, and
 * builds the result from the edge's own 3D points, so the dropped coordinate is the edge's too.
 */
#include "ai/pathfinding/locate/projected_segments.h"

#include <cmath>

#include "ai/pathfinding/navmesh/cell_geometry.h"

namespace {

struct plane_axes {
  int32_t u, v;
  explicit plane_axes(int32_t dropped) : u(dropped == 0 ? 1 : 0), v(dropped == 2 ? 1 : 2) {}
};

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

}  // namespace

void segment_crossing_projected(vector3d* out, const vector3d& p0, const vector3d& p1, const vector3d& e0,
                                const vector3d& e1, int32_t axis, int32_t* code_segment, int32_t* code_edge) {
  const plane_axes pl(axis);
  const float ru = vector_axis_component(p1, pl.u) - vector_axis_component(p0, pl.u);
  const float rv = vector_axis_component(p1, pl.v) - vector_axis_component(p0, pl.v);
  const float su = vector_axis_component(e1, pl.u) - vector_axis_component(e0, pl.u);
  const float sv = vector_axis_component(e1, pl.v) - vector_axis_component(e0, pl.v);
  const float wu = vector_axis_component(e0, pl.u) - vector_axis_component(p0, pl.u);
  const float wv = vector_axis_component(e0, pl.v) - vector_axis_component(p0, pl.v);
  const float denominator = ru * sv - rv * su;
  if (std::fabs(denominator) < 1e-12f) {
    // The tested product is zero when e0 lies on the line through p0 and p1. A zero-length p0-p1
    // makes it zero as well and so reads as collinear.
    const bool same_line = std::fabs(wu * rv - wv * ru) < 1e-6f;
    *code_segment = *code_edge = same_line ? projected_collinear : projected_parallel;
    *out = e0;
    return;
  }
  // With y dropped, p0 (0,0,0), p1 (4,0,0), e0 (1,0,-1) and e1 (1,0,3) give denominator 16 and t =
  // s = 4 / 16: both codes are within and the point is (1,0,0).
  const float t = (wu * sv - wv * su) / denominator;  // along p0-p1
  const float s = (wu * rv - wv * ru) / denominator;  // along e0-e1
  *code_segment = (t >= 0.0f && t <= 1.0f) ? projected_within : projected_outside;
  *code_edge = (s >= 0.0f && s <= 1.0f) ? projected_within : projected_outside;
  *out = lerp(e0, e1, s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s));
}
