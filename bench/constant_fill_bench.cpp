// One draw's constants and projected textures of a character kind
// (qn_phatchar's layout), the draws alternating between two gobo textures so
// that every draw sends one SetTexture:
// - "character_fill/ruvade": the fillers and binders: graded ambient ramps,
//   gobo matrix, vertex fog, both shadow texture matrices; graded lights
//   and horizon, fog colours, ambient direction and irradiance, special
//   effects; the gobo and both shadow maps bound with shadow_distance;
// - "character_fill/floor": the same slot values precomputed once and
//   stored by plain assignments, and the one SetTexture a draw needs issued
//   to the device directly.
// Both give ns per draw (the reporter prints ours against the floor).

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_ngl_renderer.h"
#include "bench_ratio.h"
#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/fillers/texture_binders.h"

namespace {

struct draw_inputs {
  object_lighting lighting[2];
  nglTexture gobos[2];
  matrix4x4 ambient_m, light_m, object_to_world;
  bool ready = false;
};

draw_inputs& inputs() {
  static draw_inputs in;
  if (in.ready) return in;
  in.ready = true;
  shadow_targets_setup();
  for (int k = 0; k < 2; ++k) {
    in.gobos[k] = nglTexture{};
    IDirect3DTexture9* t = nullptr;
    nglDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    in.gobos[k].d3d_texture = t;
    auto* words = reinterpret_cast<float*>(&in.lighting[k].horizon_map_matrix_u);
    const size_t count = (reinterpret_cast<char*>(&in.lighting[k].gobo_texture) - reinterpret_cast<char*>(words)) / 4;
    for (size_t i = 0; i < count; ++i) words[i] = 0.001f * static_cast<float>(i + 7 * k) + 0.1f;
    for (int i = 0; i < 9; ++i) in.lighting[k].diffuse_irradiance[i] = vector4(0.1f * i, 0.2f, 0.3f, 0.0f);
    in.lighting[k].gobo_texture = &in.gobos[k];
  }
  for (int i = 0; i < 16; ++i) {
    const float v = 0.013f * static_cast<float>(i * i % 17) + 0.2f;
    in.ambient_m.m[i / 4][i % 4] = v;
    in.light_m.m[i / 4][i % 4] = v * 0.9f;
    in.object_to_world.m[i / 4][i % 4] = v * 3.0f;
    shadow_matrices[0].m[i / 4][i % 4] = v - 0.1f;
    shadow_matrices[1].m[i / 4][i % 4] = 0.5f - v;
  }
  shadow_cascades_set_ranges(20.0f, 114.8f, 16.4f, 94.136f, nullptr);
  return in;
}

void fill(const draw_inputs& in, const object_lighting& l, kind_images::qn_phatchar_vs& vs,
          kind_images::qn_phatchar_ps& ps) {
  lighting_context_put_tinted_ambient_char_vs192(l, vs, in.ambient_m);
  lighting_context_put_gobo_matrix_vs220(l, vs);
  lighting_context_put_fog_volume_vs226(l, vs);
  lighting_context_put_tinted_lights_ps13(l, ps, in.light_m, 4);
  lighting_context_put_tinted_horizon_ps47(l, ps, in.ambient_m, in.light_m);
  lighting_context_put_fog_colors_ps43(l, ps);
  lighting_context_put_ambient_direction_ps38(l, ps);
  lighting_context_put_special_effects_matrix(l, ps);
  lighting_context_bind_gobo(l, ps, 4);
  bind_shadow_cascades_ps42(ps, 1, 2);
  shadow_put_cascade_matrices_vs212(vs, in.object_to_world);
}

void character_fill_ruvade(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  const draw_inputs& in = inputs();
  kind_images::qn_phatchar_vs vs{};
  kind_images::qn_phatchar_ps ps{};
  unsigned draw = 0;
  for (auto _ : state) {
    fill(in, in.lighting[draw++ & 1], vs, ps);
    benchmark::DoNotOptimize(vs);
    benchmark::DoNotOptimize(ps);
    benchmark::ClobberMemory();
  }
}

// The written slots of a draw, precomputed: (first slot, count) runs.
struct slot_run {
  uint32_t first, count;
};
constexpr slot_run vertex_runs[] = {{192, 16}, {212, 8}, {220, 4}, {224, 1}, {226, 5}};
constexpr slot_run pixel_runs[] = {{0, 13}, {13, 16}, {38, 1}, {42, 1}, {43, 3}, {47, 7}};

void character_fill_floor(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  const draw_inputs& in = inputs();
  kind_images::qn_phatchar_vs vs_done[2];
  kind_images::qn_phatchar_ps ps_done[2];
  for (int k = 0; k < 2; ++k) fill(in, in.lighting[k], vs_done[k], ps_done[k]);
  kind_images::qn_phatchar_vs vs{};
  kind_images::qn_phatchar_ps ps{};
  unsigned draw = 0;
  for (auto _ : state) {
    const unsigned k = draw++ & 1;
    for (const slot_run& r : vertex_runs)
      for (uint32_t s = r.first; s < r.first + r.count; ++s) vs.slot[s] = vs_done[k].slot[s];
    for (const slot_run& r : pixel_runs)
      for (uint32_t s = r.first; s < r.first + r.count; ++s) ps.slot[s] = ps_done[k].slot[s];
    ps.slot[54].x = ps_done[k].slot[54].x;  // of the bounce ratio only x
    ps.slot[55] = ps_done[k].slot[55];
    nglDevice->SetTexture(4, in.gobos[k].d3d_texture);
    benchmark::DoNotOptimize(vs);
    benchmark::DoNotOptimize(ps);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(character_fill_ruvade)->Name("character_fill/ruvade")->Unit(benchmark::kNanosecond);
BENCHMARK(character_fill_floor)->Name("character_fill/floor")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
