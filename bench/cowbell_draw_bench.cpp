// A material draw's animation state over a loaded tree of the steering
// nodes (16 nodes: Array{RandomDelay, RandomSpeed, ArrayByVariation{Mode x 4},
// BySomething{ByDistance, Array{RandomDelay}}, Pivot{FourFamilies},
// TexcoordPivot{EightFamilies}, CowbellCowbell}), started, evaluated and
// finished with the instance's tint and opacity 10^5 times, against the
// floor: the same start and finish with the nodes' steps written inline. Reported: the
// time per draw of each and their ratio.
//
// TODO(render): the transform, texture-coordinate, surface and phat nodes
// join the tree as they are built.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/cowbell_writer.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/nodes/cowbell_steering.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

constexpr int draws = 100000;
using node = cowbell_writer::node;

std::vector<uint8_t> tree_image() {
  cowbell_writer w;
  const auto mode = [](uint32_t v) { return node([v](cowbell_writer& c) { c.mode(v); }); };
  const size_t root = w.array({
      [](cowbell_writer& c) { c.random_delay(0.0f, 2.0f); },
      [](cowbell_writer& c) { c.random_speed(0.5f, 1.5f); },
      [&](cowbell_writer& c) { c.array_by_variation(0, {mode(1), mode(2), mode(3), mode(4)}); },
      [](cowbell_writer& c) {
        c.by_something([](cowbell_writer& s) { s.by_distance(); },
                       [](cowbell_writer& s) { s.array({[](cowbell_writer& a) { a.random_delay(-1.0f, 1.0f); }}); });
      },
      [](cowbell_writer& c) { c.pivot(1.0f, 2.0f, 3.0f, [](cowbell_writer& p) { p.four_families(1); }); },
      [](cowbell_writer& c) { c.texcoord_pivot(0.5f, 0.5f, 0.0f, [](cowbell_writer& p) { p.eight_families(2); }); },
      [](cowbell_writer& c) { c.cowbell(0x1234u); },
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
  draw_fixture() {
    bind_material_animation_mash_classes();
    register_mash_classes();
    file.root = mash_fixup_resource<CowbellArray>(bytes.data(), bytes.size());
    instance.local_to_world.set_identity();
    instance.local_to_world.m[3][0] = 30.0f;
    instance.mesh = &mesh;
    instance.instance_data = record;
    set(ngl_instance_ids.colour, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tint)));
    set(ngl_instance_ids.opacity, std::bit_cast<uint32_t>(0.5f));
    set(cowbell_instance_params.variation, 0x00020106u);
    cowbell_frame_begin();
  }
  void set(uint32_t id, uint32_t value) {
    record[id >> 5] |= 1u << (id & 31);
    record[2 + id] = value;
  }
};

// Seconds per draw, shown beside each figure.
void per_draw(benchmark::State& state) {
  state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * draws,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

draw_fixture& fixture() {
  static draw_fixture f;
  return f;
}

void cowbell_draw_ruvade(benchmark::State& state) {
  draw_fixture& f = fixture();
  alignas(16) CowbellState s;
  for (auto _ : state) {
    for (int i = 0; i < draws; ++i) {
      cowbell_state_begin_draw(s, &f.instance, static_cast<uint32_t>(i) * 64u);
      apply_material_animation(&f.file, &f.instance, s);
      benchmark::DoNotOptimize(&s);
    }
    benchmark::ClobberMemory();
  }
  per_draw(state);
}

// The floor: the draw's own start and finish (begin_draw, and apply without
// a file), with each node's draw and write inline between them.
void cowbell_draw_floor(benchmark::State& state) {
  draw_fixture& f = fixture();
  alignas(16) CowbellState s;
  for (auto _ : state) {
    for (int i = 0; i < draws; ++i) {
      cowbell_state_begin_draw(s, &f.instance, static_cast<uint32_t>(i) * 64u);
      s.time += cowbell_random_range(s.seed, 0.0f, 2.0f);
      s.time *= cowbell_random_range(s.seed, 0.5f, 1.5f);
      s.mode = 1u + s.variation % 4u;
      const float saved = s.time;
      const vector3d eye = camera_position();
      const float dx = s.local_to_world.m[3][0] - eye.x, dy = s.local_to_world.m[3][1] - eye.y,
                  dz = s.local_to_world.m[3][2] - eye.z;
      s.time = std::sqrt(dx * dx + dy * dy + dz * dz);
      s.time += cowbell_random_range(s.seed, -1.0f, 1.0f);
      s.time = saved;
      s.variation = (s.variation >> 8) & 255u;
      s.variation = (s.variation >> 8) & 15u;
      apply_material_animation(nullptr, &f.instance, s);
      benchmark::DoNotOptimize(&s);
    }
    benchmark::ClobberMemory();
  }
  per_draw(state);
}

}  // namespace

BENCHMARK(cowbell_draw_ruvade)->Name("cowbell_draw/ruvade/1e5_draws")->Unit(benchmark::kMillisecond);
BENCHMARK(cowbell_draw_floor)->Name("cowbell_draw/floor/1e5_draws")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor"}); }
