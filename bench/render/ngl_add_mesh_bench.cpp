// Node creation of the material kinds through nglListAddMesh: 1,000
// instances of one mesh of 100 sections (100,000 sections a frame), the
// sections' materials of eight kinds (three of them keeping a per-node
// material context), half the sections outside the scene's frustum and a
// fifth of them small (radius below 30, so the kinds that cull test them
// against the six planes):
// - "add_mesh/ruvade": the frame's sections through nglListAddMesh;
// - "add_mesh/floor": the steps node creation cannot skip, in their
//   cheapest form inline: per instance one arena bump and the matrix copy,
//   per section the sphere and plane tests of a small section, the arena
//   bumps of the node (and of its context, copied in 16-byte moves from a
//   defaults block with a few fields set), the node's writes, its key and
//   the list push.
// Both give ns per section (the reporter prints ours against the floor).

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words_test_support.h"

namespace {

constexpr int instance_count = 1000;
constexpr int sections_per_mesh = 100;
constexpr uint32_t sections_per_frame = instance_count * sections_per_mesh;

// The kinds of the mix, by section index modulo 8.
const char* const kind_names[8] = {"qn_phatchar", "qn_phat",     "qn_bush",        "qn_decal",
                                   "qn_road",     "qn_babyphat", "qn_phatnormal", "qn_retrofit"};
enum class floor_kind : uint8_t { standard, phat, context };

struct bench_world {
  std::vector<uint8_t> arena_block = std::vector<uint8_t>(64u << 20);
  phat_material_words materials[8];
  retrofit_palette_words<4> palette;
  std::vector<nglMeshSection> sections = std::vector<nglMeshSection>(sections_per_mesh);
  std::vector<nglMeshSectionSlot> slots = std::vector<nglMeshSectionSlot>(sections_per_mesh);
  std::vector<floor_kind> floor_kinds = std::vector<floor_kind>(sections_per_mesh);
  std::vector<uint8_t> culls = std::vector<uint8_t>(sections_per_mesh);
  nglMesh mesh;
  std::vector<matrix4x4> placements = std::vector<matrix4x4>(instance_count);
  uint32_t shader_ids[8] = {};

  bench_world() {
    ngl_set_recording(false);
    ngl_frame_arena_set(arena_block.data(), static_cast<uint32_t>(arena_block.size()));
    ngl_shader_modules_init();
    ngl_run_init_list();
    for (int k = 0; k < 8; ++k) {
      nglShader* shader = nglFindShader(ngl_shader_registry, named_hash(kind_names[k]));
      materials[k].set_pointer(qn_words::shader, shader);
      shader_ids[k] = shader != nullptr ? shader->id : 0;
    }
    // The retrofit material's palette (words 6 and 11 of its layout).
    materials[7].set_pointer(qn_words::retrofit::param, palette.param);
    materials[7].set(qn_words::retrofit::palette_index, 5);
    materials[1].uv_scale(1.0f, 1.0f).uv_frames(4.0f, 0.0f);
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    mesh.name.text = const_cast<char*>("bench_mesh");
    mesh.section_count = sections_per_mesh;
    mesh.sections = slots.data();
    mesh.sphere = {0.0f, 0.0f, 0.0f, 1000.0f};  // the instance itself is always in view
    mesh.last_frame = -1;
    for (int i = 0; i < sections_per_mesh; ++i) {
      nglMeshSection& s = sections[i];
      std::memset(static_cast<void*>(&s), 0, sizeof s);
      const int k = i % 8;
      const bool outside = (i / 8) % 2 == 1;
      const bool small = i % 5 == 0;
      s.sphere = {outside ? 400.0f : static_cast<float>(i % 7) * 5.0f, static_cast<float>(i % 3), 0.0f,
                  small ? 10.0f : 40.0f};
      s.material = materials[k].material();
      slots[i] = {0, &s};
      floor_kinds[i] = k == 1 ? floor_kind::phat : (k == 5 || k == 7) ? floor_kind::context : floor_kind::standard;
      culls[i] = k != 1 && k != 5;
    }
    for (int n = 0; n < instance_count; ++n) {
      placements[n].set_identity();
      placements[n].m[3][2] = static_cast<float>(n % 50);
    }
  }

  // A fresh frame with one scene whose frustum is the box |x|, |y|, |z| <= 200.
  nglScene* begin_frame() {
    ngl_reset_frame();
    nglScene* scene = nglListBeginScene(0);
    ngl_scene_refresh(scene);
    const vector4 planes[6] = {{1, 0, 0, -200}, {-1, 0, 0, -200}, {0, 1, 0, -200},
                               {0, -1, 0, -200}, {0, 0, 1, -200}, {0, 0, -1, -200}};
    for (int i = 0; i < 6; ++i) scene->frustum[i] = planes[i];
    return scene;
  }
};

bench_world& world() {
  static bench_world w;
  return w;
}

// Nodes made per frame, and the time per section of the frame.
void report_sections(benchmark::State& state, uint64_t nodes) {
  state.counters["nodes_per_frame"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
  state.counters["ns_per_section"] = benchmark::Counter(static_cast<double>(sections_per_frame),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * sections_per_frame);
}

void add_mesh_ruvade(benchmark::State& state) {
  bench_world& w = world();
  uint64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nglScene* scene = w.begin_frame();
    state.ResumeTiming();
    for (const matrix4x4& placement : w.placements) nglListAddMesh(&w.mesh, placement, nullptr, nullptr, 0);
    state.PauseTiming();
    nodes += scene->opaque.count + scene->transparent.count;
    state.ResumeTiming();
  }
  report_sections(state, nodes);
}

// ---- the floor ----

struct floor_node {
  const void* vtable;
  floor_node* next;
  uint32_t key;
  const void* instance;
  const nglMeshSection* section;
  const nglMaterial* material;
  const void* word;
  material_animation_context* context;
};

struct floor_list {
  floor_node* head = nullptr;
  uint32_t count = 0;
};

struct floor_arena {
  uint8_t* base;
  uint32_t size, cursor;
  void* take(uint32_t bytes, uint32_t alignment) {
    const uint32_t at = (cursor + alignment - 1) & ~(alignment - 1);
    if (at + bytes > size) return nullptr;
    cursor = at + bytes;
    return base + at;
  }
};

void add_mesh_floor(benchmark::State& state) {
  bench_world& w = world();
  material_animation_context defaults;
  std::memset(static_cast<void*>(&defaults), 0, sizeof defaults);
  static const int vtable = 0;
  const vector4 planes[6] = {{1, 0, 0, -200}, {-1, 0, 0, -200}, {0, 1, 0, -200},
                             {0, -1, 0, -200}, {0, 0, 1, -200}, {0, 0, -1, -200}};
  floor_arena arena{w.arena_block.data(), static_cast<uint32_t>(w.arena_block.size()), 0};
  uint64_t nodes = 0;
  for (auto _ : state) {
    arena.cursor = 0;
    floor_list opaque;
    for (const matrix4x4& placement : w.placements) {
      auto* instance = static_cast<nglMeshInstance*>(arena.take(sizeof(nglMeshInstance), 64));
      instance->local_to_world = placement;
      const matrix4x4& m = instance->local_to_world;
      for (int i = 0; i < sections_per_mesh; ++i) {
        const nglMeshSection* s = &w.sections[i];
        if (w.culls[i] && s->sphere.w < 30.0f) {
          float p[3];
          for (int c = 0; c < 3; ++c)
            p[c] = s->sphere.x * m.m[0][c] + s->sphere.y * m.m[1][c] + s->sphere.z * m.m[2][c] + m.m[3][c];
          bool out = false;
          for (const vector4& q : planes) out |= q.x * p[0] + q.y * p[1] + q.z * p[2] - q.w + s->sphere.w < 0.0f;
          if (out) continue;
        }
        auto* node = static_cast<floor_node*>(arena.take(sizeof(floor_node), 16));
        node->vtable = &vtable;
        node->instance = instance;
        node->section = s;
        node->material = s->material;
        node->word = nullptr;
        node->context = nullptr;
        const uint32_t id = w.shader_ids[i % 8] & 63u;
        const uint32_t section_bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s)) & 0xFFC0u;
        if (w.floor_kinds[i] != floor_kind::standard) {
          auto* c = static_cast<material_animation_context*>(arena.take(sizeof(material_animation_context), 16));
          const auto* from = reinterpret_cast<const __m128*>(&defaults);
          for (size_t k = 0; k < sizeof defaults / sizeof(__m128); ++k)
            _mm_store_ps(reinterpret_cast<float*>(c) + 4 * k, from[k]);
          c->local_to_world = m;
          c->texture_vectors[0] = {1.0f, 1.0f, 1.0f, 1.0f};
          c->texture_vectors[2] = {1.0f, 1.0f, 1.0f, 1.0f};
          node->context = c;
        }
        node->key = w.floor_kinds[i] == floor_kind::phat ? ((((id << 5) << 2) << 16 | section_bits) << 2) | 0xFFu
                                                          : ((id << 16 | section_bits) << 9) | 0x7FFFu;
        node->next = opaque.head;
        opaque.head = node;
        ++opaque.count;
      }
    }
    nodes += opaque.count;
    benchmark::DoNotOptimize(opaque.head);
  }
  report_sections(state, nodes);
}

BENCHMARK(add_mesh_ruvade)->Name("add_mesh/ruvade")->Unit(benchmark::kMillisecond);
BENCHMARK(add_mesh_floor)->Name("add_mesh/floor")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
