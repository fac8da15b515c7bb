// One draw's constants and projected textures of a character kind
// (qn_phatchar's layout), the draws alternating between two gobo textures so
// that every draw sends one SetTexture:
// - "character_fill/ruvade": the fillers and binders: graded ambient ramps,
//   gobo matrix, vertex fog, both shadow texture matrices; graded lights
//   and horizon, fog colours, ambient direction and irradiance, special
//   effects; the gobo and both shadow maps bound with shadow_distance;
// - "character_fill/required": the arithmetic a draw cannot skip written
//   out by hand in its cheapest form, no filler between: every graded
//   colour and both shadow texture matrices formed in double and rounded
//   once, the same products rounded before they feed the next, the copies
//   stored straight, and the one SetTexture a draw needs issued to the
//   device directly;
// - "character_fill/floor": the same slot values precomputed once and
//   stored by plain assignments, and the same SetTexture.
// All give ns per draw (the reporter prints ours against both); the
// required floor checks once that it writes what the fillers write.

#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <cstring>

#include "core/math/matrix4x4.h"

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

// The required arithmetic of one draw, by hand, in its cheapest form: the
// colour matrices, S and the bias widened to double once a draw, two
// elements at a time in packed doubles (each lane summed in the scalar
// order, so the bits are the same), nothing stored between the products.
struct wide_row {
  __m128d lo, hi;
};
[[gnu::always_inline]] inline wide_row wide(const float* four) {
  const __m128 v = _mm_loadu_ps(four);
  return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
[[gnu::always_inline]] inline __m128 times(const __m128& row, const wide_row (&m)[4], bool add_row3) {
  const __m128d l = _mm_cvtps_pd(row), h = _mm_cvtps_pd(_mm_movehl_ps(row, row));
  const __m128d a0 = _mm_unpacklo_pd(l, l), a1 = _mm_unpackhi_pd(l, l), a2 = _mm_unpacklo_pd(h, h);
  __m128d lo = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, m[0].lo), _mm_mul_pd(a1, m[1].lo)), _mm_mul_pd(a2, m[2].lo));
  __m128d hi = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, m[0].hi), _mm_mul_pd(a1, m[1].hi)), _mm_mul_pd(a2, m[2].hi));
  if (add_row3) {  // a colour: the point (r, g, b, 1)
    lo = _mm_add_pd(lo, m[3].lo);
    hi = _mm_add_pd(hi, m[3].hi);
  } else {
    const __m128d a3 = _mm_unpackhi_pd(h, h);
    lo = _mm_add_pd(lo, _mm_mul_pd(a3, m[3].lo));
    hi = _mm_add_pd(hi, _mm_mul_pd(a3, m[3].hi));
  }
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}
[[gnu::always_inline]] inline void graded(vector4& out, const vector4& c, const wide_row (&m)[4]) {
  const __m128 g = _mm_max_ps(_mm_setzero_ps(), times(_mm_load_ps(&c.x), m, true));
  _mm_store_ps(&out.x, _mm_shuffle_ps(g, _mm_unpackhi_ps(g, _mm_set1_ps(1.0f)), _MM_SHUFFLE(1, 0, 1, 0)));
}

[[gnu::always_inline]] inline vector4 xyz0(const vector4& v) { return vector4(v.x, v.y, v.z, 0.0f); }

void fill_by_hand(const matrix4x4& ambient_m, const matrix4x4& light_m, const matrix4x4& object_to_world,
                  const object_lighting& l, kind_images::qn_phatchar_vs& vs, kind_images::qn_phatchar_ps& ps) {
  wide_row ambient[4], light[4];
  for (int k = 0; k < 4; ++k) ambient[k] = wide(ambient_m.m[k]), light[k] = wide(light_m.m[k]);
  for (int i = 0; i < 8; ++i) {
    graded(vs.slot[192 + i], l.ambient_color_lo[i], ambient);
    graded(vs.slot[200 + i], l.ambient_color_hi[i], ambient);
  }
  vs.slot[224] = l.local_to_ambient;
  for (int r = 0; r < 4; ++r) {
    const vector4& g = l.gobo_matrix[r];
    vs.slot[220 + r] = vector4(g.x * 0.5f, g.y, g.z * 0.5f, g.w);
  }
  vs.slot[226] = l.fog_eye_to_local;
  vs.slot[227] = l.fog_normal;
  vs.slot[228] = l.fog_position0;
  vs.slot[229] = l.fog_position1;
  vs.slot[230] = l.fogs_per_meter;
  for (int i = 0; i < 4; ++i) {
    ps.slot[13 + i] = xyz0(l.light_position[i]);
    ps.slot[17 + i] = l.light_direction[i];
    graded(ps.slot[21 + i], l.light_color[i], light);
    ps.slot[25 + i] = l.light_falloff[i];
  }
  graded(ps.slot[47], l.sky_color, ambient);
  ps.slot[48] = xyz0(l.sky_direction);
  graded(ps.slot[49], l.sun_color, light);
  ps.slot[50] = l.sun_direction;
  ps.slot[51] = l.sun_angles;
  ps.slot[52] = xyz0(l.bounce_direction);
  ps.slot[53] = l.bounce_angles;
  ps.slot[54].x = l.bounce_ratio.x;
  graded(ps.slot[55], l.night_color, light);
  ps.slot[43] = l.depthfog_color;
  ps.slot[44] = l.depthfog_control;
  ps.slot[45] = l.fog_color;
  ps.slot[38] = xyz0(l.ambient_direction);
  for (int k = 0; k < 9; ++k) ps.slot[k] = xyz0(l.diffuse_irradiance[k]);
  for (int r = 0; r < 4; ++r) ps.slot[9 + r] = l.special_effects_matrix[r];
  nglDevice->SetTexture(4, l.gobo_texture->d3d_texture);
  ps.slot[42] = vector4(static_cast<float>(static_cast<double>(g_shadow_cascades[0].far_distance) * 0.75),
                        g_shadow_cascades[1].far_distance, 0.0f, 0.0f);
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int c = 0; c < 2; ++c) {
    wide_row s[4], bias[4];
    for (int k = 0; k < 4; ++k) s[k] = wide(shadow_matrices[c].m[k]), bias[k] = wide(shadow_bias_matrices[c].m[k]);
    for (int r = 0; r < 4; ++r) {
      __m128 w = _mm_and_ps(_mm_loadu_ps(object_to_world.m[r]), xyz);  // W': w column (0, 0, 0, 1)
      if (r == 3) w = _mm_or_ps(w, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
      _mm_store_ps(&vs.slot[212 + 4 * c + r].x, times(times(w, s, false), bias, false));
    }
  }
}

// The slots a draw writes: (first slot, count) runs.
struct slot_run {
  uint32_t first, count;
};
constexpr slot_run vertex_runs[] = {{192, 16}, {212, 8}, {220, 4}, {224, 1}, {226, 5}};
constexpr slot_run pixel_runs[] = {{0, 13}, {13, 16}, {38, 1}, {42, 1}, {43, 3}, {47, 7}};

template <class Image, size_t N>
bool same_slots(const Image& a, const Image& b, const slot_run (&runs)[N]) {
  for (const slot_run& r : runs)
    if (std::memcmp(&a.slot[r.first], &b.slot[r.first], r.count * sizeof(vector4)) != 0) return false;
  return true;
}

bool same_draw(const kind_images::qn_phatchar_vs& vs_a, const kind_images::qn_phatchar_ps& ps_a,
               const kind_images::qn_phatchar_vs& vs_b, const kind_images::qn_phatchar_ps& ps_b) {
  return same_slots(vs_a, vs_b, vertex_runs) && same_slots(ps_a, ps_b, pixel_runs) &&
         std::memcmp(&ps_a.slot[54].x, &ps_b.slot[54].x, sizeof(float)) == 0 &&
         std::memcmp(&ps_a.slot[55], &ps_b.slot[55], sizeof(vector4)) == 0;
}

void character_fill_required(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  const draw_inputs& in = inputs();
  for (int k = 0; k < 2; ++k) {
    kind_images::qn_phatchar_vs vs_a{}, vs_b{};
    kind_images::qn_phatchar_ps ps_a{}, ps_b{};
    fill(in, in.lighting[k], vs_a, ps_a);
    fill_by_hand(in.ambient_m, in.light_m, in.object_to_world, in.lighting[k], vs_b, ps_b);
    if (!same_draw(vs_a, ps_a, vs_b, ps_b)) {
      state.SkipWithError("the hand-written fill differs from the fillers'");
      return;
    }
  }
  kind_images::qn_phatchar_vs vs{};
  kind_images::qn_phatchar_ps ps{};
  unsigned draw = 0;
  for (auto _ : state) {
    fill_by_hand(in.ambient_m, in.light_m, in.object_to_world, in.lighting[draw++ & 1], vs, ps);
    benchmark::DoNotOptimize(vs);
    benchmark::DoNotOptimize(ps);
    benchmark::ClobberMemory();
  }
}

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
BENCHMARK(character_fill_required)->Name("character_fill/required")->Unit(benchmark::kNanosecond);
BENCHMARK(character_fill_floor)->Name("character_fill/floor")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"required", "floor"}); }
