// The building facades per frame over a synthetic district of 2,000
// buildings (a 50 x 40 grid, 40 units apart, towers of 4 to 19 rows), the
// eye in the middle at street height: building_lego_submit with each added
// instance kept in a plain array, against the floor in the same run (the
// required steps alone, in their cheapest form, with no parameter blocks,
// lock or frame arena; below). Reported in µs a frame with the instances
// made, which must agree.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The floor: the required steps alone, in their cheapest form, into plain
// arrays: the distance test; the five planes' test on the eight corners
// (each plane's distance formed once from the centre and three half-axes,
// the corners by adds, a face in view when every plane has one of its
// corners inside, the building dropped at the first plane with none); the
// facing test; per drawn face the four corner samples
// and, when they reach the near band, the same cell walk (the depth linear
// in column and row, added up in float); each near cell's instance (the
// face's rows through M once a face, its position row per cell); the
// column ranges from the first-row table; the quad instance's matrix,
// record and sphere.
struct floor_frame {
  float u[3], v[3], n[3], origin[3];  // origin in hx, h, hz units
};
constexpr floor_frame floor_frames[5] = {
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}},   {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 1}},
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {-1, 0, -1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, -1}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-1, 1, 1}},
};
constexpr uint32_t floor_face_bits[5] = {0xF0, 0xAA, 0x0F, 0x55, 0xCC};

struct floor_near {
  float matrix[16];
  const nglMesh* mesh;
};
struct floor_quad {
  float matrix[16];
  int32_t ranges[41];
  int32_t id;
  uint32_t face;
  float sphere[4];
  const nglMesh* mesh;
};

void BM_FacadesFloor(benchmark::State& state) {
  district& d = the_district();
  std::vector<floor_quad> quads(20000);
  std::vector<floor_near> nears(100000);
  size_t quad_count = 0, near_count = 0;
  const matrix4x4& cam = d.scene.camera_to_world;
  const float eye[3] = {cam.m[3][0], cam.m[3][1], cam.m[3][2]};
  const float fwd[3] = {cam.m[2][0], cam.m[2][1], cam.m[2][2]};
  const building_style_slot& slot = d.set.styles[0];
  auto dot3 = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  for (auto _ : state) {
    quad_count = near_count = 0;
    for (size_t i = 0; i < d.legos.size(); ++i) {
      const uint8_t* b = d.legos[i].data();
      const matrix4x4& m = d.matrices[i];
      const float hx = b[11] * 1.25f, hz = b[10] * 1.25f, h = b[12] * 2.5f;
      const float* o = m.m[3];
      const float to_eye[3] = {o[0] - eye[0], o[1] - eye[1], o[2] - eye[2]};
      if (std::sqrt(dot3(to_eye, to_eye)) - (o[1] + h) > 600.0f) continue;
      uint32_t planes_seen[5];
      bool none = false;
      for (int p = 0; p < 5 && !none; ++p) {
        const float* pl = &d.scene.frustum[p].x;
        const float c = pl[3] - dot3(pl, o), ax = hx * dot3(pl, m.m[0]), ay = h * dot3(pl, m.m[1]),
                    az = hz * dot3(pl, m.m[2]);
        uint32_t bits = 0;
        for (int k = 0; k < 8; ++k)
          bits |= (c - ((k & 4) ? ax : -ax) - ((k & 2) ? ay : 0.0f) - ((k & 1) ? az : -az) <= 0.0f ? 1u : 0u) << k;
        planes_seen[p] = bits;
        none = bits == 0;  // every corner outside one plane: no face in view
      }
      if (none) continue;
      const float pe[3] = {-dot3(to_eye, m.m[0]), -dot3(to_eye, m.m[1]), -dot3(to_eye, m.m[2])};
      const bool facing[5] = {pe[0] > hx, pe[2] > hz, pe[0] < -hx, pe[2] < -hz, pe[1] > h};
      const int a_cells = b[10] / 2, b_cells = b[11] / 2, c_cells = b[12] / 2;
      const int face_cols[5] = {a_cells, b_cells, a_cells, b_cells, b_cells};
      const int face_rows[5] = {c_cells, c_cells, c_cells, c_cells, a_cells};
      const float face_depth[5] = {b[11] * 0.25f, b[10] * 0.25f, b[11] * 0.25f, b[10] * 0.25f, b[12] * 0.25f};
      for (int f = 0; f < 5; ++f) {
        if (((b[4] >> f) & 1u) == 0 || !facing[f]) continue;
        bool in_view = true;
        for (int p = 0; p < 5 && in_view; ++p) in_view = (planes_seen[p] & floor_face_bits[f]) != 0;
        if (!in_view) continue;
        const floor_frame& fr = floor_frames[f];
        const int cols = std::min(face_cols[f], 20), rows = std::min(face_rows[f], 61);
        const float origin[3] = {fr.origin[0] * hx, fr.origin[1] * h, fr.origin[2] * hz};
        // The face's rows through M, once.
        float rm[3][3];
        const float* axes[3] = {fr.u, fr.v, fr.n};
        for (int r = 0; r < 3; ++r)
          for (int j = 0; j < 3; ++j)
            rm[r][j] = axes[r][0] * m.m[0][j] + axes[r][1] * m.m[1][j] + axes[r][2] * m.m[2][j];
        auto world = [&](const float* local, float* out) {
          for (int j = 0; j < 3; ++j)
            out[j] = local[0] * m.m[0][j] + local[1] * m.m[1][j] + local[2] * m.m[2][j] + o[j];
        };
        float base_local[3], base_world[3];
        for (int j = 0; j < 3; ++j) base_local[j] = origin[j] + 2.0f * (fr.u[j] + fr.v[j]);
        world(base_local, base_world);
        const float rel[3] = {base_world[0] - eye[0], base_world[1] - eye[1], base_world[2] - eye[2]};
        const float d0 = dot3(rel, fwd), dc = 5.0f * dot3(rm[0], fwd), dr = 5.0f * dot3(rm[1], fwd);
        auto cls = [](float depth) { return depth > -5.0f && depth < 50.0f ? 0 : (depth <= -5.0f ? 1 : 2); };
        bool per_cell = false, behind = false, far = false;
        for (int ci = 0; ci < 2 && !per_cell; ++ci)
          for (int rj = 0; rj < 2 && !per_cell; ++rj) {
            const int k = cls(d0 + (ci * std::max(cols - 1, 0)) * dc + (rj * std::max(rows - 1, 0)) * dr);
            per_cell = k == 0;
            behind = behind || k == 1;
            far = far || k == 2;
          }
        per_cell = per_cell || (behind && far);
        floor_quad& q = quads[quad_count % quads.size()];
        const uint8_t* first_rows = b + 19 + 20 * f;
        int ranges = 0;
        for (int c = 0; c < cols; ++c) {
          const int r0 = first_rows[cols - 1 - c];
          int min_row = 61, max_row = -1;
          if (per_cell) {
            if (r0 >= rows) continue;
            float depth = d0 + c * dc + r0 * dr;
            for (int r = r0; r < rows; ++r, depth += dr) {
              const int k = cls(depth);
              if (k == 2) {
                min_row = std::min(min_row, r), max_row = std::max(max_row, r + 1);
              } else if (k == 0) {
                floor_near& n = nears[near_count++ % nears.size()];
                for (int rr = 0; rr < 3; ++rr) {
                  n.matrix[4 * rr] = rm[rr][0], n.matrix[4 * rr + 1] = rm[rr][1], n.matrix[4 * rr + 2] = rm[rr][2];
                  n.matrix[4 * rr + 3] = 0.0f;
                }
                float centre[3];
                for (int j = 0; j < 3; ++j) centre[j] = origin[j] + 5.0f * ((c + 0.5f) * fr.u[j] + (r + 0.5f) * fr.v[j]);
                world(centre, &n.matrix[12]);
                n.matrix[15] = 0.0f;
                n.mesh = r == rows - 1 ? slot.top_mesh : slot.mid_mesh;
              }
            }
          } else {
            min_row = r0, max_row = rows;
          }
          if (max_row > 0 && max_row > min_row) {
            q.ranges[2 * ranges] = 6 * (61 * (c + 1) - rows + min_row);
            q.ranges[2 * ranges + 1] = 6 * (max_row - min_row);
            ++ranges;
          }
        }
        q.ranges[2 * ranges] = -1;
        if (ranges == 0) continue;
        int16_t id;
        std::memcpy(&id, b + 2, 2);
        q.id = id, q.face = static_cast<uint32_t>(f);
        float radius;
        std::memcpy(&radius, b + 140, 4);
        for (int j = 0; j < 3; ++j)
          q.sphere[j] = cols * 2.5f * fr.u[j] + (122 - rows) * 2.5f * fr.v[j] - face_depth[f] * 5.0f * fr.n[j];
        q.sphere[3] = radius;
        for (int rr = 0; rr < 3; ++rr) {
          q.matrix[4 * rr] = rm[rr][0], q.matrix[4 * rr + 1] = rm[rr][1], q.matrix[4 * rr + 2] = rm[rr][2];
          q.matrix[4 * rr + 3] = 0.0f;
        }
        float at[3];
        for (int j = 0; j < 3; ++j) at[j] = origin[j] - 5.0f * (61 - rows) * fr.v[j];
        world(at, &q.matrix[12]);
        q.matrix[15] = 0.0f;
        q.mesh = slot.quad_mesh;
        ++quad_count;
      }
    }
    benchmark::DoNotOptimize(quads.data());
    benchmark::DoNotOptimize(nears.data());
  }
  state.counters["instances"] = static_cast<double>(quad_count + near_count);
}
BENCHMARK(BM_FacadesFloor)->Name("facades/floor")->Unit(benchmark::kMicrosecond);

}  // namespace
