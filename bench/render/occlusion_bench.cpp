// The occlusion state's sort and sphere query against references in the same
// run: sort_floats against std::sort of the same keys, and is_sphere_culled
// against a brute-force test of the same spheres against every occluder
// quad; and the render-data job's occlusion steps on a generated city view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occluder_selection.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occlusion_test_support.h"
#include "render/city/render_data/render_data_descriptor.h"

namespace {

constexpr int sphere_count = 10000;

// The keys of a frame's 300 quads: negated scores, most of them small.
std::vector<float> frame_keys() {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> exponent(-4.6f, 2.0f);
  std::vector<float> keys(occluder_quad_capacity);
  for (float& k : keys) k = -std::exp(exponent(random));
  return keys;
}

void sort_ruvade(benchmark::State& state) {
  const std::vector<float> keys = frame_keys();
  for (auto _ : state) benchmark::DoNotOptimize(sort_floats(keys.data(), static_cast<uint32_t>(keys.size())));
}

void sort_reference(benchmark::State& state) {
  const std::vector<float> keys = frame_keys();
  std::vector<float> sorted(keys.size());
  for (auto _ : state) {
    std::copy(keys.begin(), keys.end(), sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}

// A 30 x 30 block city of turned boxes with the eye in a street, and the
// frame's occlusion state built for it.
struct city_view {
  std::vector<occluder_box_record> boxes;
  render_data_descriptor descriptor;
  std::vector<vector3d> centres;
  std::vector<float> radii;

  explicit city_view(float eye_height = 1.8f, float pitch = 0.02f) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> half(6, 14), height(8, 70), turn(-0.3f, 0.3f), unit(0, 1);
    for (int i = 0; i < 30; ++i)
      for (int j = 0; j < 30; ++j) {
        const float a = turn(random), h = height(random), w = half(random), d = half(random);
        const float c = std::cos(a), s = std::sin(a);
        boxes.push_back(occluder_box_record{vector4(40.0f * i, h * 0.5f, 40.0f * j, 0),
                                            vector4(w * c, 0, w * s, 0), vector4(0, h * 0.5f, 0, 0),
                                            vector4(-d * s, 0, d * c, 0)});
      }
    descriptor = occlusion_test::plain_descriptor();
    const float eye[3] = {20.0f + 40.0f * 14, eye_height, 40.0f * 3};
    occlusion_test::set_view(descriptor, eye, occlusion_test::turned(0.35f, pitch), 1.0f, 0.75f);
    descriptor.occluder_boxes = {boxes.data(), static_cast<uint32_t>(boxes.size())};
    const matrix4x4& m = descriptor.camera;
    for (int n = 0; n < sphere_count; ++n) {
      const float u = 2 * unit(random) - 1, v = 0.75f * (2 * unit(random) - 1), depth = 5 + 600 * unit(random);
      float p[3];
      for (int k = 0; k < 3; ++k) p[k] = eye[k] + depth * (u * m.m[0][k] + v * m.m[1][k] + m.m[2][k]);
      centres.emplace_back(p[0], p[1], p[2]);
      radii.push_back(0.3f + 8 * unit(random));
    }
  }
};

city_view& city() {
  static city_view view;
  return view;
}

void culled_ruvade(benchmark::State& state) {
  city_view& view = city();
  render_data_descriptor copy = view.descriptor;
  build_render_data_occluders(copy);
  int culled = 0;
  for (auto _ : state) {
    culled = 0;
    for (int i = 0; i < sphere_count; ++i) culled += is_sphere_culled(view.centres[i], view.radii[i]) ? 1 : 0;
    benchmark::DoNotOptimize(culled);
  }
  state.counters["culled"] = culled;
  state.counters["per_sphere"] = benchmark::Counter(sphere_count, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

// Each occluder quad's wedge: four planes through the eye and its edges and
// its own plane, all facing out of the hidden volume. A sphere behind all
// five of some quad's planes is hidden.
void culled_brute_force(benchmark::State& state) {
  city_view& view = city();
  render_data_descriptor copy = view.descriptor;
  build_render_data_occluders(copy);
  const vector4 eye = g_occlusion_view.eye;
  std::vector<vector4> wedges;
  for (uint32_t q = 0; q < g_occluder_quads.added; ++q) {
    const vector4(&c)[4] = g_occluder_quads.quads[q];
    const vector4 mean((c[0].x + c[1].x + c[2].x + c[3].x) * 0.25f, (c[0].y + c[1].y + c[2].y + c[3].y) * 0.25f,
                       (c[0].z + c[1].z + c[2].z + c[3].z) * 0.25f, 1.0f);
    auto plane = [&](float ax, float ay, float az, float bx, float by, float bz, const vector4& through,
                     const vector4& inside) {
      float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= length, ny /= length, nz /= length;
      vector4 p(nx, ny, nz, -(nx * through.x + ny * through.y + nz * through.z));
      if (occlusion_dot(p, inside) > 0) p = vector4(-p.x, -p.y, -p.z, -p.w);
      return p;
    };
    for (int i = 0; i < 4; ++i) {
      const vector4& a = c[i];
      const vector4& b = c[(i + 1) & 3];
      wedges.push_back(plane(a.x - eye.x, a.y - eye.y, a.z - eye.z, b.x - eye.x, b.y - eye.y, b.z - eye.z, eye, mean));
    }
    // The own plane faces the eye: the hidden side is negative.
    vector4 own = plane(c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z, c[2].x - c[0].x, c[2].y - c[0].y,
                        c[2].z - c[0].z, c[0], eye);
    own = vector4(-own.x, -own.y, -own.z, -own.w);
    wedges.push_back(own);
  }
  int culled = 0;
  for (auto _ : state) {
    culled = 0;
    for (int i = 0; i < sphere_count; ++i) {
      const vector3d& c = view.centres[i];
      const float r = view.radii[i];
      bool hidden = !sphere_in_view(c, r);
      const vector4 p(c.x, c.y, c.z, 1.0f);
      for (size_t q = 0; !hidden && q < wedges.size(); q += 5) {
        hidden = true;
        for (size_t k = 0; k < 5 && hidden; ++k) hidden = occlusion_dot(wedges[q + k], p) < -r;
      }
      culled += hidden ? 1 : 0;
    }
    benchmark::DoNotOptimize(culled);
  }
  state.counters["culled"] = culled;
  state.counters["per_sphere"] = benchmark::Counter(sphere_count, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

// Seen from above the roofs, with many more faces in view.
city_view& city_from_above() {
  static city_view view(120.0f, -0.9f);
  return view;
}

// The job's own steps for the city view (no legos, no sections to thin):
// face selection over 900 boxes, the tree and the grid.
void occluders_ruvade(benchmark::State& state) {
  city_view& view = state.range(0) != 0 ? city_from_above() : city();
  for (auto _ : state) {
    render_data_descriptor copy = view.descriptor;
    render_data_job_run(copy);
    benchmark::DoNotOptimize(g_occlusion_grid.cells[0]);
  }
  state.counters["quads"] = g_occluder_quads.added;
  state.counters["planes"] = g_occluder_tree.plane_count;
  state.counters["nodes"] = g_occluder_tree.node_count;
}

}  // namespace

BENCHMARK(sort_ruvade)->Name("sort_floats/ruvade/300")->Unit(benchmark::kMicrosecond);
BENCHMARK(sort_reference)->Name("sort_floats/std_sort/300")->Unit(benchmark::kMicrosecond);
BENCHMARK(culled_ruvade)->Name("is_sphere_culled/ruvade/10000")->Unit(benchmark::kMicrosecond);
BENCHMARK(culled_brute_force)->Name("is_sphere_culled/brute_force/10000")->Unit(benchmark::kMicrosecond);
BENCHMARK(occluders_ruvade)->Name("render_data_job/occlusion/city_30x30/street")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(occluders_ruvade)->Name("render_data_job/occlusion/city_30x30/above")->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"std_sort", "brute_force"}); }
