// The particle frame's draw: efx_draw over 32 instances of 96 camera-facing
// sprites each, 3072 quads (every record of the particle pool; the buffers'
// limit of 4000 quads is more than the pool can hold), each with an atlas
// frame of its own, written into the stand-in device's locked buffers with
// the instance sort, the dispatch, the per-particle view test, batching and
// one render-list entry per instance.
// Beside it, the floor: the same corners, colour conversion, atlas texture
// coordinates and indices for the same quads in one plain loop into flat
// arrays (no draw state, tests, sort or batching), and a memcpy of the same
// vertex and index bytes. efx_draw should come within 1.5x of the floor.
// Figures: ns per quad.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_material.h"
#include "win32/user/user_test_window.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/efx_definition.h"
#include "world/effects/particles/efx_draw.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/efx_random_table.h"
#include "world/effects/particles/efx_state.h"

namespace {

constexpr int instances = 32;
constexpr int per_instance = 96;
constexpr int quads = instances * per_instance;

struct sprite_effect {
  FxEffect effect;
  FxElement element;
  float visual[2][12];

  explicit sprite_effect(nglMaterial* material) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    effect.name = "bench_sprites";
    effect.hash = 0xD7A3u;
    effect.group_b = 1;
    effect.elements = &element;
    element.rate = per_instance;
    element.life_min = 1 << 30;
    element.visual_count = 1;
    element.visuals.pointer = material;
    element.visual_interval_count = 1;
    element.visual_samples = visual[0];
    // 16 atlas frames in 4 x 4, the first chosen at random.
    element.atlas_frame_count = 16;
    element.atlas_column_bits = 2;
    element.atlas_row_bits = 2;
    element.atlas_flags = 1;
    element.flags = fx_element_flags::separate_height;
    for (auto& s : visual) {
      s[3] = 0.5f;
      s[4] = 0.75f;
      const uint32_t rgba = 0x80C0FFFFu;
      std::memcpy(&s[0], &rgba, 4);
      std::memcpy(&s[6], &rgba, 4);
    }
  }
};

// A device of the stand-in as the renderer's, and the runtime on it.
struct draw_scene {
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  nglMaterial material;
  std::vector<FxInstance*> spawned;

  bool make(sprite_effect& effect) {
    material.shader = nullptr;
    window = platform::create_test_render_window(10, "");
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr) return false;
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 32;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                          &device) != D3D_OK)
      return false;
    nglDevice = device;
    ngl_set_recording(false);
    efx_init();
    efx_state* state = efx_get_state();
    if (state == nullptr) return false;
    for (efx_view* v : {&state->pending_view, &state->current_view}) {
      v->camera.set_identity();
      v->camera.m[3][2] = -50.0f;
      v->valid = 1;
    }
    effect.element.visuals.pointer = &material;
    for (int i = 0; i < instances; ++i) {
      matrix4x4 at;
      at.set_identity();
      at.m[3][0] = static_cast<float>(i % 8) * 3.0f;
      at.m[3][1] = static_cast<float>(i / 8) * 3.0f;
      FxInstance* instance = efx_spawn_instance(state, &effect.effect, 0, at, efx_no_parent);
      if (instance == nullptr) return false;
      spawned.push_back(instance);
    }
    return state->particles_in_use == quads;
  }
  void begin_frame() {
    ngl_reset_frame();
    nglScene* scene = nglListBeginScene(0);
    if (scene == nullptr) return;
    ngl_scene_refresh(scene);
    const vector4 planes[6] = {{1, 0, 0, -1000}, {-1, 0, 0, -1000}, {0, 1, 0, -1000},
                               {0, -1, 0, -1000}, {0, 0, 1, -1000}, {0, 0, -1, -1000}};
    for (int i = 0; i < 6; ++i) scene->frustum[i] = planes[i];
  }
  void release() {
    efx_shutdown();
    ngl_reset_frame();
    ngl_set_recording(true);
    nglDevice = nullptr;
    if (device != nullptr) device->Release();
    if (d3d != nullptr) d3d->Release();
  }
};

void BM_efx_draw(benchmark::State& bench) {
  sprite_effect effect(nullptr);
  draw_scene scene;
  if (!scene.make(effect)) {
    bench.SkipWithError("the scene could not be built");
    scene.release();
    return;
  }
  for (auto _ : bench) {
    scene.begin_frame();
    efx_draw();
    if (efx_render_data().vertices_used != 4u * quads) {
      bench.SkipWithError("not every quad was drawn");
      break;
    }
  }
  scene.release();
  bench.counters["ns_per_quad"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * quads, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_efx_draw)->Name("efx_draw/ruvade")->Unit(benchmark::kMicrosecond);

// The particles' records as the floor reads them: position, random index.
struct flat_particle {
  float position[3];
  uint32_t r;
};

void BM_floor(benchmark::State& bench) {
  std::vector<flat_particle> particles(quads);
  for (int i = 0; i < quads; ++i) {
    particles[i] = {{static_cast<float>(i % 64), static_cast<float>(i / 64), 0.0f},
                    static_cast<uint32_t>(i * 37 % efx_random_table_values)};
  }
  std::vector<efx_vertex> vertices(4 * quads);
  std::vector<uint16_t> indices(6 * quads);
  const float axis_a[3] = {1, 0, 0}, axis_b[3] = {0, 1, 0};
  const float width = 0.5f, height = 0.75f;
  const uint32_t rgba = 0x80C0FFFFu;
  for (auto _ : bench) {
    for (int i = 0; i < quads; ++i) {
      const flat_particle& p = particles[i];
      // Colour: red-high to alpha-high through the fractions, as drawn.
      uint32_t c[4];
      for (int k = 0; k < 4; ++k) {
        const float f = static_cast<float>((rgba >> (24 - 8 * k)) & 0xFF) / 255.0f;
        c[k] = static_cast<uint32_t>(f * 255.0f);
      }
      const uint32_t colour = (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
      const uint32_t frame = (efx_random_fraction(p.r + 22) * 16u) >> 16;
      const float ou = static_cast<float>(frame & 3u) * 0.25f, ov = static_cast<float>(frame >> 2) * 0.25f;
      float pp[3], q[3];
      for (int k = 0; k < 3; ++k) {
        pp[k] = axis_a[k] * width;
        q[k] = -axis_b[k] * height;
      }
      efx_vertex* v = &vertices[4 * i];
      const float sp[4] = {-1, -1, 1, 1}, sq[4] = {1, -1, -1, 1};
      const float tu[4] = {0, 0, 0.25f, 0.25f}, tv[4] = {0.25f, 0, 0, 0.25f};
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 3; ++k) v[j].position[k] = p.position[k] + sp[j] * pp[k] + sq[j] * q[k];
        v[j].colour = colour;
        v[j].u = ou + tu[j];
        v[j].v = ov + tv[j];
      }
      const uint16_t f = static_cast<uint16_t>(4 * i);
      uint16_t* ix = &indices[6 * i];
      ix[0] = f;
      ix[1] = static_cast<uint16_t>(f + 1);
      ix[2] = static_cast<uint16_t>(f + 2);
      ix[3] = static_cast<uint16_t>(f + 2);
      ix[4] = static_cast<uint16_t>(f + 3);
      ix[5] = f;
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
  }
  bench.counters["ns_per_quad"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * quads, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_floor)->Name("efx_draw/floor")->Unit(benchmark::kMicrosecond);

void BM_memcpy(benchmark::State& bench) {
  std::vector<efx_vertex> vertices(4 * quads), vertex_copy(4 * quads);
  std::vector<uint16_t> indices(6 * quads), index_copy(6 * quads);
  for (auto _ : bench) {
    std::memcpy(vertex_copy.data(), vertices.data(), vertices.size() * sizeof(efx_vertex));
    std::memcpy(index_copy.data(), indices.data(), indices.size() * sizeof(uint16_t));
    benchmark::ClobberMemory();
  }
  bench.counters["ns_per_quad"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * quads, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_memcpy)->Name("efx_draw/memcpy")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor", "memcpy"}); }
