// The pixel side of phat-family draws on the stand-in device, runs of eight
// nodes of one kind over two materials of group 17 (every channel) lit by
// the fullest variant (horizon, four lights, gobo, two shadow maps):
// - "phat_draw/ruvade": phat_render_section per node;
// - "phat_draw/floor": what such a draw cannot skip, in its cheapest form:
//   the same device calls (shader, textures and states where they change,
//   one upload per constant register, the draw) issued directly from values
//   worked out before the loop.
// Both give ns per draw and device calls per draw. Then the time of the
// 357 creations of the set ("phat_create").
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_d3d9_device.h"
#include "bench_ratio.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "render/city/passes/shadows.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/phat/phat_render_section.h"
#include "win32/user/user_control.h"

namespace {

constexpr int run_length = 8;

// Everything a draw needs, built afresh at the start of each benchmark function. The constructor
// points process-wide state (nglDevice, the shadow targets, the logging switch) at this object and
// the destructor undoes that, so two of these must not be alive at once.
struct bench_device {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* d3d_textures[12] = {};
  nglTexture textures[12] = {};
  IDirect3DVertexBuffer9* d3d_buffer = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  nglVertexFormat format{};
  nglMeshSection section{};
  object_lighting lighting;
  material_animation_context contexts[2] = {};
  uint32_t words[2][qn_words::phat::count] = {};
  matrix4x4 local_to_world;
  // Set only by the constructor's last step. An early return leaves it false, and callers must
  // test it before drawing.
  bool ok = false;

  bench_device() {
    device = bench_d3d9_device(d3d);
    if (!device) return;
    static const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                                 D3DDECL_END()};
    // Slots by use: 0 and 1 shadow depth, 2 the gobo, 3 and 4 the diffuse map of material 0 and 1,
    // 5 to 9 the five words from opacity_texture on, 10 normal, 11 environment.
    for (int i = 0; i < 12; ++i) {
      if (device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &d3d_textures[i], nullptr) != D3D_OK)
        return;
      textures[i].d3d_texture = d3d_textures[i];
      textures[i].width = textures[i].height = 64;
      textures[i].format = 0x35545844u;  // DXT5
    }
    if (device->CreateVertexBuffer(4096, 0, 0, D3DPOOL_MANAGED, &d3d_buffer, nullptr) != D3D_OK) return;
    if (device->CreateVertexDeclaration(elements, &declaration) != D3D_OK) return;
    // The stride of 12 bytes is one position of three floats. The floor passes the same 12 to
    // SetStreamSource.
    format = {12, elements, declaration};
    section.primitive_type = D3DPT_TRIANGLELIST;
    section.vertex_count = 3;
    section.vertex_buffer = d3d_buffer;
    section.vertex_format = &format;
    nglDevice = device;
    phat_create_pixel_shaders();
    g_shadow_targets.depth[0] = &textures[0];
    g_shadow_targets.depth[1] = &textures[1];
    g_shadow_cascades[0].far_distance = 20.0f;
    g_shadow_cascades[1].far_distance = 114.8f;
    // The zeroing has to come before the field writes below, which it would otherwise erase.
    std::memset(static_cast<void*>(&lighting), 0, sizeof lighting);
    lighting.gobo_light = 1;
    lighting.gobo_texture = &textures[2];
    for (int r = 0; r < 4; ++r) {
      lighting.special_effects_matrix[r] = {1, 1, 1, 1};
      lighting.light_color[r] = {1, 0.5f, 0.25f, 0};
      for (int c = 0; c < 4; ++c) local_to_world.m[r][c] = float(r == c);
    }
    namespace w = qn_words::phat;
    // The two materials differ only in their diffuse texture, so a change of material leaves the
    // group and the other textures as they were.
    for (int m = 0; m < 2; ++m) {
      contexts[m].mip_filter = D3DTEXF_LINEAR;
      contexts[m].diffuse_texture = &textures[3 + m];
      // Relies on the five texture words being adjacent. Each word holds an address in 32 bits, so
      // the addresses must fit.
      for (int i = 0; i < 5; ++i)
        words[m][w::opacity_texture + i] = uint32_t(reinterpret_cast<uintptr_t>(&textures[5 + i]));
      words[m][w::normal_texture] = uint32_t(reinterpret_cast<uintptr_t>(&textures[10]));
      words[m][w::environment_texture] = uint32_t(reinterpret_cast<uintptr_t>(&textures[11]));
      words[m][w::group] = 17;
    }
    // Logging is off for the timed loops; report() needs only the running total of calls.
    d3d9_control_set_logging(false);
    ok = true;
  }
  ~bench_device() {
    ngl_release_start_up_device_objects();
    // These globals point into this object's textures and must not outlive it.
    g_shadow_targets.depth[0] = g_shadow_targets.depth[1] = nullptr;
    nglDevice = nullptr;
    // Entries left from this device could match the next one's objects and suppress calls it
    // needs.
    nglStateCache = {};
    d3d9_control_set_logging(true);
    // The null checks cover a constructor that returned part way.
    for (auto* t : d3d_textures)
      if (t) t->Release();
    if (d3d_buffer) d3d_buffer->Release();
    if (declaration) declaration->Release();
    if (device) device->Release();
    if (d3d) d3d->Release();
    user_control_reset();
  }
};

// The count covers the whole loop, so calls made only at a change of material are averaged in: one
// call per run of eight adds 0.125 per draw.
void report(benchmark::State& state, uint64_t calls_before, uint64_t draws) {
  state.counters["device_calls_per_draw"] =
      static_cast<double>(d3d9_control_total_calls() - calls_before) / static_cast<double>(draws);
  state.SetItemsProcessed(static_cast<int64_t>(draws));
}

void phat_draw_ruvade(benchmark::State& state) {
  bench_device b;
  if (!b.ok) {
    state.SkipWithError("no device");
    return;
  }
  // Starts from an empty cache, so the first draw pays for its states. The count is read after the
  // set-up, whose calls are thereby left out.
  nglStateCache = {};
  uint64_t before = d3d9_control_total_calls(), draws = 0;
  int in_run = 0, m = 0;
  for (auto _ : state) {
    // The last value is 0 for the first draw of a run and 1 for the other seven.
    phat_draw_params params{&b.local_to_world, &b.textures[2], b.words[m], 1.0f, 1.0f, uint8_t(in_run != 0)};
    phat_variant_flags flags{1, 4, 1, 2};
    phat_render_section(&b.words[m][qn_words::phat::group], params, b.lighting, b.contexts[m], flags, &b.section);
    // Draws 0 to 7 use material 0, draws 8 to 15 material 1, and draw 16 is back at material 0.
    if (++in_run == run_length) in_run = 0, m ^= 1;
    ++draws;
  }
  report(state, before, draws);
}

// The uploads of one draw, worked out once: register and value.
struct upload {
  UINT reg;
  vector4 value;
};

void phat_draw_floor(benchmark::State& state) {
  bench_device b;
  if (!b.ok) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice9* d = b.device;
  // Has to name the same group and variant that phat_draw_ruvade draws, or the two results are not
  // comparable.
  const phat_variant_record& record = phat_variant_records[phat_pair_index(17, 20)];
  std::vector<upload> uploads;
  for (int c = 0; c < phat_constant_count; ++c) {
    const int32_t r = record.registers[c];
    // A negative register marks a constant with nothing to upload for this variant.
    if (r < 0) continue;
    // A range test, so it depends on the light constants being consecutive in their enumeration.
    // Each takes one register per light: with four lights, one starting at register 20 would fill
    // 20 to 23.
    const bool lights = c >= phat_light_position && c <= phat_light_falloff;
    const int count = c == phat_diffuse_irradiance ? 9 : lights ? record.light_count : 1;
    for (int i = 0; i < count; ++i) uploads.push_back({UINT(r + i), {1, 0.5f, 0.25f, 0}});
  }
  alignas(16) float diffuse_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const UINT diffuse_register = UINT(record.registers[phat_diffuse_matrix]);
  // Both materials share the pair's shader and the stream; only the diffuse
  // map differs between them.
  d->SetPixelShader(*record.shader);
  d->SetVertexDeclaration(b.declaration);
  d->SetStreamSource(0, b.d3d_buffer, 0, 12);
  uint64_t before = d3d9_control_total_calls(), draws = 0;
  int in_run = 0, m = 0;
  for (auto _ : state) {
    if (in_run == 0) d->SetTexture(4, b.d3d_textures[3 + m]);
    // The list also holds a one-register entry for the diffuse matrix. It is skipped here because
    // the matrix goes up whole, four registers in one call.
    for (const upload& u : uploads)
      if (u.reg != diffuse_register) d->SetPixelShaderConstantF(u.reg, &u.value.x, 1);
    d->SetPixelShaderConstantF(diffuse_register, diffuse_matrix, 4);
    d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    if (++in_run == run_length) in_run = 0, m ^= 1;
    ++draws;
  }
  report(state, before, draws);
}

// The set's 357 creations, released between iterations.
void phat_create(benchmark::State& state) {
  bench_device b;
  if (!b.ok) {
    state.SkipWithError("no device");
    return;
  }
  // Drops the set made by the constructor, so the first timed iteration also creates from nothing.
  ngl_release_start_up_device_objects();
  for (auto _ : state) {
    phat_create_pixel_shaders();
    // Only creation is timed. The last pass leaves the set released, and the destructor then calls
    // the release once more.
    state.PauseTiming();
    ngl_release_start_up_device_objects();
    state.ResumeTiming();
  }
}

BENCHMARK(phat_draw_ruvade)->Name("phat_draw/ruvade");
BENCHMARK(phat_draw_floor)->Name("phat_draw/floor");
BENCHMARK(phat_create)->Name("phat_create")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
