// The particle frame's draw: efx_draw over 32 instances of 96 camera-facing
// sprites each, 3072 quads, each with an atlas frame of its own, written
// into the stand-in device's locked buffers with the instance sort, the
// dispatch, the per-particle view test, batching and one render-list entry
// per instance. 3072 is every record of the particle pool, and the pool is
// shared by all instances: more instances bring no more particles, so the
// buffers' limit of 4000 quads cannot be reached by sprites alone, and the
// figures are compared per quad.
// Beside it, the floor (what a sprite needs, in a plain loop into flat
// arrays; BM_floor says exactly what it holds) and a memcpy of the same
// vertex and index bytes. efx_draw should come within 1.5x of the floor.
// Figures: ns per quad.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/simulation/efx_random_table.h"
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

// The particles' records as the floor reads them: emission index, birth
// time and local position.
struct flat_particle {
  uint32_t emission;
  int32_t birth_ms;
  float position[3];
};

// The floor: per quad, what drawing a sprite cannot do without, each in
// its plainest form. The random index from the emission, birth time and the
// instance's offset (mod 479); the life (the element's minimum, its range
// being 0) and the age, normalized; the visual interval and its fraction;
// width and height interpolated between two samples with their random
// entries (r + 26, r + 27); the colour's two words blended by r + 23,
// interpolated, scaled to 0..255, held and packed alpha-high (the byte
// fractions of the sample words are constants of the element, taken once);
// the random first atlas frame (r + 22) and its cell; the camera-facing
// corners (an angle of zero, as the element's rotation terms are); the
// quad's six indices. Not in it: the view test, the frame, the distance
// fade, the bounds, the room checks, the instance sort, the lists and the
// batching.
void BM_floor(benchmark::State& bench) {
  sprite_effect effect(nullptr);
  const float* s0 = effect.visual[0];
  const float* s1 = effect.visual[1];
  std::vector<flat_particle> particles(quads);
  for (int i = 0; i < quads; ++i) {
    particles[i] = {static_cast<uint32_t>(i), -static_cast<int32_t>(i % 50),
                    {static_cast<float>(i % 64), static_cast<float>(i / 64), 0.0f}};
  }
  std::vector<efx_vertex> vertices(4 * quads);
  std::vector<uint16_t> indices(6 * quads);
  const float axis_a[3] = {1, 0, 0}, axis_b[3] = {0, 1, 0};
  const uint32_t offset = 123;
  const int32_t now = 40;
  const float life = static_cast<float>(effect.element.life_min);
  const float intervals = static_cast<float>(effect.element.visual_interval_count);
  // Each sample's two colours as fractions, red first.
  float colour_a[2][4], colour_b[2][4];
  for (int n = 0; n < 2; ++n) {
    uint32_t a, b;
    std::memcpy(&a, &effect.visual[n][0], 4);
    std::memcpy(&b, &effect.visual[n][6], 4);
    for (int k = 0; k < 4; ++k) {
      colour_a[n][k] = static_cast<float>((a >> (24 - 8 * k)) & 0xFF) / 255.0f;
      colour_b[n][k] = static_cast<float>((b >> (24 - 8 * k)) & 0xFF) / 255.0f;
    }
  }
  for (auto _ : bench) {
    for (int i = 0; i < quads; ++i) {
      const flat_particle& p = particles[i];
      const uint32_t r = (p.emission * 296u + offset + static_cast<uint32_t>(now - p.birth_ms)) %
                         efx_random_table_values;
      const float age = static_cast<float>(now - p.birth_ms);
      const float t = std::min(std::max(age / life, 0.0f), 1.0f);
      const float at = intervals * t;
      const float fraction = at - std::trunc(at);
      const float rest = 1.0f - fraction;
      const float width = rest * (s0[3] + efx_random_table[r + 26] * s0[9]) +
                          fraction * (s1[3] + efx_random_table[r + 26] * s1[9]);
      const float height = rest * (s0[4] + efx_random_table[r + 27] * s0[10]) +
                           fraction * (s1[4] + efx_random_table[r + 27] * s1[10]);
      const float q = efx_random_table[r + 23];
      uint32_t c[4];
      for (int k = 0; k < 4; ++k) {
        const float x = rest * ((1.0f - q) * colour_a[0][k] + q * colour_b[0][k]) +
                        fraction * ((1.0f - q) * colour_a[1][k] + q * colour_b[1][k]);
        c[k] = static_cast<uint32_t>(std::min(std::max(x * 255.0f, 0.0f), 255.0f));
      }
      const uint32_t colour = (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
      const uint32_t frame = (efx_random_fraction(r + 22) * 16u) >> 16;
      const float ou = static_cast<float>(frame & 3u) * 0.25f, ov = static_cast<float>(frame >> 2) * 0.25f;
      float pp[3], qq[3];
      for (int k = 0; k < 3; ++k) {
        pp[k] = axis_a[k] * width;
        qq[k] = -axis_b[k] * height;
      }
      efx_vertex* v = &vertices[4 * i];
      const float sp[4] = {-1, -1, 1, 1}, sq[4] = {1, -1, -1, 1};
      const float tu[4] = {0, 0, 0.25f, 0.25f}, tv[4] = {0.25f, 0, 0, 0.25f};
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 3; ++k) v[j].position[k] = p.position[k] + sp[j] * pp[k] + sq[j] * qq[k];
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
