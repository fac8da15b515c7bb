// The building facades per frame over a synthetic district of 2,000
// buildings (a 50 x 40 grid, 40 units apart, towers of 4 to 19 rows), the
// eye in the middle at street height: building_lego_submit with each added
// instance kept in a plain array, against the floor in the same run: the
// same distance, frustum and facing tests and the same instance and range
// records written by straight-line code, with no parameter blocks, lock or
// frame arena. Reported in µs a frame with the instances and ranges made.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fixtures/city/city_writer.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/scene_nodes/facades.h"
#include "render/scene_nodes/quad_set.h"

namespace {

struct kept_instance {
  const nglMesh* mesh;
  float position[3];
};
std::vector<kept_instance> kept;

nglMeshInstance* keep(nglMesh* mesh, const matrix4x4& m, const mesh_instance_record*, uint32_t* const*, uint32_t) {
  kept.push_back({mesh, {m.m[3][0], m.m[3][1], m.m[3][2]}});
  return nullptr;
}

struct district {
  std::vector<std::vector<uint8_t>> legos;
  std::vector<matrix4x4> matrices;
  building_quad_set set{};
  nglMesh meshes[3]{};
  alignas(16) nglScene scene{};
};

district& the_district() {
  static district d = [] {
    district out;
    for (int i = 0; i < 2000; ++i) {
      building_lego_desc b;
      b.width = static_cast<uint8_t>(8 + 2 * (i % 5));
      b.depth = static_cast<uint8_t>(8 + 2 * (i % 3));
      b.height = static_cast<uint8_t>(8 + 2 * (i % 16));
      b.position = vector3d(-1000.0f + 40.0f * (i % 50), 0.0f, -800.0f + 40.0f * (i / 50));
      b.yaw = (i % 7 == 0) ? 0.3f : 0.0f;
      b.flags = building_lego_radius_valid;
      b.radius = 10.0f;
      out.legos.push_back(building_lego_writer(b));
      matrix4x4 m;
      building_lego_matrix(out.legos.back().data(), m);
      out.matrices.push_back(m);
    }
    out.set.styles[0] = {nullptr, nullptr, &out.meshes[2], nullptr, &out.meshes[0], &out.meshes[1]};
    out.set.styles[1] = out.set.styles[0];
    // Side planes of a 90-degree view down +z from the eye; no near plane.
    out.scene.frustum[0] = vector4(0.7071f, 0, 0.7071f, 14.14f);
    out.scene.frustum[1] = vector4(-0.7071f, 0, 0.7071f, -14.14f);
    for (int p = 2; p < 6; ++p) out.scene.frustum[p] = vector4(0, 0, 0, -1);
    matrix4x4& c = out.scene.camera_to_world;
    c.set_identity();
    c.m[3][0] = 10.0f, c.m[3][1] = 2.0f, c.m[3][2] = 10.0f, c.m[3][3] = 1.0f;
    return out;
  }();
  return d;
}

void BM_FacadesFrame(benchmark::State& state) {
  district& d = the_district();
  building_quad_set* saved_set = g_building_quad_set;
  building_add_mesh_fn saved_add = building_facade_add_mesh;
  g_building_quad_set = &d.set;
  building_facade_add_mesh = keep;
  kept.reserve(100000);
  size_t instances = 0;
  for (auto _ : state) {
    kept.clear();
    ngl_frame_arena_reset();
    for (size_t i = 0; i < d.legos.size(); ++i)
      building_lego_submit(d.legos[i].data(), &d.scene, d.matrices[i], nullptr, nullptr, 0);
    instances = kept.size();
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["instances"] = static_cast<double>(instances);
  g_building_quad_set = saved_set;
  building_facade_add_mesh = saved_add;
}
BENCHMARK(BM_FacadesFrame)->Name("facades/ruvade")->Unit(benchmark::kMicrosecond);

// The floor: the required steps alone, far faces only counted as whole
// quads and near cells as instances, records into plain arrays.
void BM_FacadesFloor(benchmark::State& state) {
  district& d = the_district();
  struct record {
    float position[3];
    int32_t ranges[41];
  };
  std::vector<record> out(20000);
  size_t made = 0;
  const vector4 eye = vector4(10.0f, 2.0f, 10.0f, 0.0f);
  for (auto _ : state) {
    made = 0;
    for (size_t i = 0; i < d.legos.size(); ++i) {
      const uint8_t* b = d.legos[i].data();
      const matrix4x4& m = d.matrices[i];
      const float hx = b[11] * 1.25f, hz = b[10] * 1.25f, h = b[12] * 2.5f;
      const float dx = m.m[3][0] - eye.x, dy = m.m[3][1] - eye.y, dz = m.m[3][2] - eye.z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) - (m.m[3][1] + h) > 600.0f) continue;
      bool inside = true;
      for (int p = 0; p < 2 && inside; ++p) {
        const vector4& pl = d.scene.frustum[p];
        bool any_in = false;
        for (int k = 0; k < 8 && !any_in; ++k) {
          const float x = m.m[3][0] + ((k & 4) ? hx : -hx), z = m.m[3][2] + ((k & 1) ? hz : -hz);
          any_in = pl.x * x + pl.z * z >= pl.w;
        }
        inside = any_in;
      }
      if (!inside) continue;
      const float px = -dx * m.m[0][0] - dz * m.m[0][2], pz = -dx * m.m[2][0] - dz * m.m[2][2];
      const bool faces[4] = {px > hx, pz > hz, px < -hx, pz < -hz};
      for (int f = 0; f < 4; ++f) {
        if (!faces[f]) continue;
        record& r = out[made++ % out.size()];
        r.position[0] = m.m[3][0], r.position[1] = m.m[3][1], r.position[2] = m.m[3][2];
        const int cols = (f & 1) ? b[11] / 2 : b[10] / 2, rows = b[12] / 2;
        for (int c = 0; c < cols; ++c) r.ranges[2 * c] = 6 * (61 * (c + 1) - rows), r.ranges[2 * c + 1] = 6 * rows;
        r.ranges[2 * cols] = -1;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["instances"] = static_cast<double>(made);
}
BENCHMARK(BM_FacadesFloor)->Name("facades/floor")->Unit(benchmark::kMicrosecond);

}  // namespace
