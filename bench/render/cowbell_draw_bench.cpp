// A material draw's animation state over a loaded 16-node tree (Array{Spin,
// Scale of 8 keys, Tint of 4 keys, TexcoordScroll, TexcoordAnimation,
// PhatOpacity, ArrayByVariation{Adjustments x 4}, BySomething{ByDistance,
// Array{Alpha}}}), started, evaluated and finished with the instance's tint
// and opacity 10^5 times, against the floor: the same start and finish with
// the nodes' samples and writes written inline. Reported: the time per draw of
// each and their ratio. Before timing, one draw of each is compared bit for
// bit, so the floor does the tree's work and no less.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/materials/cowbell_writer.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/key_curves.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/materials/nodes/surface_nodes.h"
#include "render/materials/nodes/transform_nodes.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr int draws = 100000;
using node = cowbell_writer::node;

// The tree's data, shared by the written tree and the inline floor.
constexpr float spin_rate = 0.25f, spin_axis[3] = {0.0f, 1.0f, 0.0f};
constexpr float scale_rate = 0.5f;
const std::vector<float> scale_keys = {1.0f, 1.0f, 1.0f, 1.2f, 1.1f, 1.0f, 1.4f, 1.2f, 1.1f, 1.6f, 1.3f, 1.2f,
                                       1.4f, 1.2f, 1.1f, 1.2f, 1.1f, 1.0f, 1.1f, 1.0f, 0.9f, 0.9f, 0.9f, 0.9f};
constexpr float tint_rate = 0.3f;
const std::vector<float> tint_keys = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f,
                                      0.5f, 1.0f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f};
constexpr float scroll_rate = 0.1f, scroll_direction[3] = {1.0f, 0.5f, 0.0f};
constexpr float sheet_rate = 1.0f, sheet_cells[3] = {4.0f, 4.0f, 1.0f}, sheet_cell[3] = {0.25f, 0.25f, 1.0f};
constexpr int32_t sheet_frames = 16;
constexpr float opacity_rate = 0.2f;
const std::vector<float> opacity_keys = {1.0f, 0.0f, 0.5f, 0.1f, 0.25f, 0.0f, 0.75f, 0.05f};
constexpr float alpha_rate = 0.05f;
const std::vector<float> alpha_keys = {1.0f, 0.8f, 0.6f};
// Four families of two colour matrices each (twelve floats an entry).
std::vector<float> adjustment_entries(int family) {
  std::vector<float> e;
  for (int k = 0; k < 2; ++k) {
    const float a = 0.9f - 0.1f * static_cast<float>(family + k);
    const float m[12] = {a, 0.05f, 0.0f, 0.0f, a, 0.05f, 0.05f, 0.0f, a, 0.01f * family, 0.02f, 0.0f};
    e.insert(e.end(), m, m + 12);
  }
  return e;
}

std::vector<uint8_t> tree_image() {
  cowbell_writer w;
  std::vector<node> families;
  for (int f = 0; f < 4; ++f)
    families.push_back([f](cowbell_writer& c) { c.adjustments(adjustment_entries(f)); });
  const size_t root = w.array({
      [](cowbell_writer& c) { c.axis_node("CowbellSpin", spin_rate, spin_axis[0], spin_axis[1], spin_axis[2]); },
      [](cowbell_writer& c) { c.vector_keyed("CowbellScale", scale_rate, scale_keys); },
      [](cowbell_writer& c) { c.tint(tint_rate, tint_keys); },
      [](cowbell_writer& c) {
        c.texcoord_scroll(scroll_rate, scroll_direction[0], scroll_direction[1], scroll_direction[2]);
      },
      [](cowbell_writer& c) { c.texcoord_animation(sheet_rate, sheet_cells, sheet_cell, sheet_frames, {}); },
      [](cowbell_writer& c) { c.phat("CowbellPhatOpacity", opacity_rate, opacity_keys); },
      [&](cowbell_writer& c) { c.array_by_variation(cowbell_target_variation, families); },
      [](cowbell_writer& c) {
        c.by_something([](cowbell_writer& s) { s.by_distance(); },
                       [](cowbell_writer& s) {
                         s.array({[](cowbell_writer& a) { a.alpha(alpha_rate, alpha_keys); }});
                       });
      },
  });
  return w.finish(root);
}

struct draw_fixture {
  fixture_buffer bytes{tree_image()};
  CowbellFile file{0x99u, nullptr};
  nglMeshInstance instance{};
  nglMesh mesh{};
  uint32_t record[2 + 64] = {};
  float tint[4] = {0.5f, 1.0f, 1.0f, 0.75f};
  // The floor's copies of the key tables, in the shapes the samplers read.
  std::vector<vector3d> scale;
  std::vector<cowbell_colour_key> adjustments[4];
  draw_fixture() {
    bind_material_animation_mash_classes();
    register_mash_classes();
    file.root = mash_fixup_resource<CowbellArray>(bytes.data(), bytes.size());
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = 30.0f;
    instance.mesh = &mesh;
    instance.instance_data = record;
    set(ngl_instance_ids().colour, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tint)));
    set(ngl_instance_ids().opacity, std::bit_cast<uint32_t>(0.5f));
    set(cowbell_instance_params().variation, 0x00020106u);
    cowbell_frame_begin();
    // A time that puts every node part-way along its keys (at 0 each sits
    // on its first key and the spin on its identity).
    cowbell_frame_time = 1.37f;
    for (size_t i = 0; i + 2 < scale_keys.size(); i += 3)
      scale.push_back(vector3d(scale_keys[i], scale_keys[i + 1], scale_keys[i + 2]));
    for (int f = 0; f < 4; ++f) {
      const std::vector<float> e = adjustment_entries(f);
      adjustments[f].resize(e.size() / 12);
      std::memcpy(adjustments[f].data(), e.data(), e.size() * sizeof(float));
    }
  }
  void set(uint32_t id, uint32_t value) {
    record[id >> 5] |= 1u << (id & 31);
    record[2 + id] = value;
  }
};

draw_fixture& fixture() {
  static draw_fixture f;
  return f;
}

// Seconds per draw, shown beside each figure.
void per_draw(benchmark::State& state) {
  state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * draws,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void tree_draw(draw_fixture& f, CowbellState& s, uint32_t seed) {
  cowbell_state_begin_draw(s, &f.instance, seed);
  apply_material_animation(&f.file, &f.instance, s);
}

// The floor: the draw's own start and finish (begin_draw, and apply without
// a file), with each node's sample and write inline between them.
inline void floor_draw(draw_fixture& f, CowbellState& s, uint32_t seed) {
  using namespace key_curves_detail;
  constexpr float two_pi = 6.2831854820251465f;
  cowbell_state_begin_draw(s, &f.instance, seed);
  cowbell_matrix_rotate(s.object_matrix, spin_axis, cowbell_phase_of(s.time * spin_rate) * two_pi);
  vector4 v(1, 1, 1, 0);
  cubic_loop_sample_vector(v, f.scale.data(), static_cast<int32_t>(f.scale.size()),
                           cowbell_phase_of(s.time * scale_rate));
  cowbell_matrix_scale(s.object_matrix, v);
  float t[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  linear_loop(t, tint_keys.data(), static_cast<int32_t>(tint_keys.size() / 4), 4, cowbell_phase_of(s.time * tint_rate));
  for (auto& row : s.diffuse_colour_matrix.m) {
    row[0] *= t[0];
    row[1] *= t[1];
    row[2] *= t[2];
    row[3] *= 0.0f;
  }
  const float ps = cowbell_phase_of(s.time * scroll_rate);
  matrix4x4_translate(s.texture_transform,
                      vector4(ps * scroll_direction[0], ps * scroll_direction[1], ps * scroll_direction[2], 0.0f));
  const float pa = cowbell_phase_of(s.time * sheet_rate);
  const int32_t frame = static_cast<int32_t>(std::trunc(static_cast<double>(static_cast<float>(sheet_frames)) * pa));
  const int32_t c = static_cast<int32_t>(sheet_cells[0]), r = static_cast<int32_t>(sheet_cells[1]),
                pg = static_cast<int32_t>(sheet_cells[2]);
  matrix4x4_translate(s.texture_transform, vector4(static_cast<float>(frame % c), static_cast<float>((frame / c) % r),
                                                   static_cast<float>((frame / c / r) % pg), 0.0f));
  cowbell_matrix_scale(s.texture_transform, vector4(sheet_cell[0], sheet_cell[1], sheet_cell[2], 0.0f));
  float pair[2] = {1.0f, 0.0f};
  cubic_loop(pair, opacity_keys.data(), static_cast<int32_t>(opacity_keys.size() / 2), 2,
             cowbell_phase_of(s.time * opacity_rate));
  s.texture_vectors[2].x = pair[0];
  s.texture_vectors[3].x = pair[1];
  const std::vector<cowbell_colour_key>& family = f.adjustments[s.variation % 4u];
  cowbell_colour_matrix_apply(s.diffuse_colour_matrix, family[s.variation % family.size()]);
  const vector3d eye = camera_position();
  const float dx = s.local_to_world.m[3][0] - eye.x, dy = s.local_to_world.m[3][1] - eye.y,
              dz = s.local_to_world.m[3][2] - eye.z;
  float a = 1.0f;
  cubic_loop(&a, alpha_keys.data(), static_cast<int32_t>(alpha_keys.size()), 1,
             cowbell_phase_of(std::sqrt(dx * dx + dy * dy + dz * dz) * alpha_rate));
  s.texture_vectors[2].x *= a;
  s.texture_vectors[3].x *= a;
  apply_material_animation(nullptr, &f.instance, s);
}

// The floor must leave the very state the tree does, or the ratio means
// nothing.
void check_floor(draw_fixture& f) {
  alignas(16) CowbellState a, b;
  for (uint32_t seed : {0u, 64u, 6400u}) {
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    tree_draw(f, a, seed);
    floor_draw(f, b, seed);
    b.animation_file = a.animation_file;
    if (std::memcmp(&a, &b, sizeof a) != 0) {
      std::fprintf(stderr, "cowbell_draw_bench: the inline floor's state differs from the tree's\n");
      std::exit(1);
    }
  }
}

void cowbell_draw_ruvade(benchmark::State& state) {
  draw_fixture& f = fixture();
  alignas(16) CowbellState s;
  for (auto _ : state) {
    for (int i = 0; i < draws; ++i) {
      tree_draw(f, s, static_cast<uint32_t>(i) * 64u);
      benchmark::DoNotOptimize(&s);
    }
    benchmark::ClobberMemory();
  }
  per_draw(state);
}

void cowbell_draw_floor(benchmark::State& state) {
  draw_fixture& f = fixture();
  alignas(16) CowbellState s;
  for (auto _ : state) {
    for (int i = 0; i < draws; ++i) {
      floor_draw(f, s, static_cast<uint32_t>(i) * 64u);
      benchmark::DoNotOptimize(&s);
    }
    benchmark::ClobberMemory();
  }
  per_draw(state);
}

}  // namespace

BENCHMARK(cowbell_draw_ruvade)->Name("cowbell_draw/ruvade/1e5_draws")->Unit(benchmark::kMillisecond);
BENCHMARK(cowbell_draw_floor)->Name("cowbell_draw/floor/1e5_draws")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  check_floor(fixture());
  return bench_ratio_main(argc, argv, {"floor"});
}
