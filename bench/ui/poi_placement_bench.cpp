// Point-of-interest placement: 192 points occlusion-tested and projected per
// frame for 1,000 frames (the range test, the frustum and occluder tests
// through is_sphere_culled, the two matrix projections, then the safe
// rectangle, the far arc and the edge pinning), against the floor in the
// same run: the two projections and the same is_sphere_culled calls for the
// same points, written plainly. Ours takes the frame's view terms once a
// frame, as the tracker update does.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/math/vector4.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"
#include "ui/radar/poi_placement.h"

namespace {

constexpr int points_per_frame = 192;
constexpr int frames = 1000;

struct scene {
  std::vector<vector3d> points;
  vector3d viewer{0.0f, 10.0f, -50.0f};

  scene() {
    // The camera at the viewer looking down +z, a 640 x 480 projection.
    look_at_matrix(g_world_view.view, viewer, vector3d(0.0f, 10.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f));
    matrix4x4& p = g_world_view.projection_to_screen;
    std::memset(&p, 0, sizeof p);
    p.m[0][0] = 320.0f / std::tan(0.6f);
    p.m[2][0] = 320.0f;
    p.m[1][1] = -320.0f / std::tan(0.6f);
    p.m[2][1] = 240.0f;
    p.m[2][2] = 1.0f;
    p.m[2][3] = 1.0f;
    g_world_view.frustum.count = 0;
    // Points all round the viewer, near and far, in front and behind.
    uint32_t seed = 192;
    auto next = [&seed](float half) {
      seed = seed * 1664525u + 1013904223u;
      return (static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f) * half;
    };
    for (int i = 0; i < points_per_frame; ++i) points.emplace_back(next(300.0f), next(40.0f), next(300.0f));
  }
};

scene* g_scene = nullptr;

void BM_placement(benchmark::State& state) {
  scene& s = *g_scene;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int f = 0; f < frames; ++f) {
      // The tracker update takes the frame's view terms once.
      const poi_view view = poi_current_view();
      for (const vector3d& p : s.points) {
        poi_edge_flags flags;
        poi_occlusion_check(1000.0f, p, s.viewer);
        const vector3d at = hud_project_point(view, p, g_poi_occluded != 0, flags);
        sum += at.x + at.y + flags.off_left;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_floor(benchmark::State& state) {
  scene& s = *g_scene;
  const matrix4x4& view = g_world_view.view;
  const matrix4x4& projection = g_world_view.projection_to_screen;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int f = 0; f < frames; ++f)
      for (const vector3d& p : s.points) {
        const bool culled = is_sphere_culled(p, 3.0f);
        const vector4 v = vector4_transform(vector4(p.x, p.y, p.z, 1.0f), view);
        const vector4 c = vector4_transform(vector4(v.x, v.y, v.z, 1.0f), projection);
        const float inv = c.w != 0.0f ? 1.0f / c.w : 0.0f;
        sum += c.x * inv + c.y * inv + (culled ? 1.0f : 0.0f);
      }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_placement)->Name("poi_placement/ruvade/192_points_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("poi_placement/floor/192_points_1000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  const int result = bench_ratio_interleaved_main(argc, argv, {"floor"});
  g_scene = nullptr;
  return result;
}
