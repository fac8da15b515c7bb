// One draw's constants and projected textures of a character kind
// (qn_phatchar's layout), the draws alternating between two gobo textures so
// that every draw sends one SetTexture:
// - "character_fill/ruvade": the fillers and binders: graded ambient ramps,
//   gobo matrix, vertex fog, both shadow texture matrices; graded lights
//   and horizon, fog colours, ambient direction and irradiance, special
//   effects; the gobo and both shadow maps bound with shadow_distance;
// - "character_fill/required": the arithmetic a draw cannot skip written
//   out by hand, no filler between: every graded colour and both shadow
//   texture matrices formed in double and rounded once, the same products
//   rounded before they feed the next, the copies stored straight, and the
//   one SetTexture a draw needs issued to the device directly;
// - "character_fill/floor": the same slot values precomputed once and
//   stored by plain assignments, and the same SetTexture.
// All give ns per draw (the reporter prints ours against both); the
// required floor checks once that it writes what the fillers write.

#include <benchmark/benchmark.h>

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

// Fills the vertex and pixel constant images of one draw in three ways and times each. A benchmark
// first brings the renderer up, then takes the shared inputs, which are built on first use and
// create their textures on the device. Draws alternate between two lightings, and the images
// persist from draw to draw. The hand-written fill must match the fillers bit for bit, so its
// order of operations and its roundings are part of the contract. The slot runs serve both that
// comparison and the floor's copy loop.
struct draw_inputs {
  object_lighting lighting[2];
  nglTexture gobos[2];
  matrix4x4 ambient_m, light_m, object_to_world;
  bool ready = false;
};

// Built once per process and returned by reference. Each lighting points at a gobo inside this
// same static object, so a copy would still point back here. The device must exist before the
// first call.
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
    // Counts the 4-byte words from the first matrix member up to the gobo pointer, so it relies on
    // the member order of object_lighting. The 7 * k offset makes the two lightings differ: word 0
    // is 0.1 in the first and 0.107 in the second.
    const size_t count = (reinterpret_cast<char*>(&in.lighting[k].gobo_texture) - reinterpret_cast<char*>(words)) / 4;
    for (size_t i = 0; i < count; ++i) words[i] = 0.001f * static_cast<float>(i + 7 * k) + 0.1f;
    for (int i = 0; i < 9; ++i) in.lighting[k].diffuse_irradiance[i] = vector4(0.1f * i, 0.2f, 0.3f, 0.0f);
    in.lighting[k].gobo_texture = &in.gobos[k];
  }
  for (int i = 0; i < 16; ++i) {
    // The remainder is taken of i * i, so i = 5 gives 25 % 17 = 8 and v = 0.304. v stays between
    // 0.2 and 0.408, which keeps every entry of the five matrices above zero.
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

// Where a filler's name ends in a number, that is the first slot fill_by_hand writes for the same
// block. A filler added here needs its counterpart there and its slots in the runs below.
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
    // The low bit of the counter picks the lighting: 0, 1, 0, 1. Consecutive draws therefore never
    // share a gobo, and unsigned wrap-around keeps the alternation.
    fill(in, in.lighting[draw++ & 1], vs, ps);
    benchmark::DoNotOptimize(vs);
    benchmark::DoNotOptimize(ps);
    benchmark::ClobberMemory();
  }
}

// The required arithmetic of one draw, by hand.
[[gnu::always_inline]] inline vector4 graded(const vector4& c, const matrix4x4& m) {
  float g[3];
  for (int j = 0; j < 3; ++j) {
    // A row vector times the matrix with w taken as 1: row 3 is added whole and c.w is ignored.
    // Products of two floats are exact in double, so only the additions and the final conversion
    // round.
    g[j] = static_cast<float>(static_cast<double>(c.x) * m.m[0][j] + static_cast<double>(c.y) * m.m[1][j] +
                              static_cast<double>(c.z) * m.m[2][j] + static_cast<double>(m.m[3][j]));
    // Negative results become zero and there is no upper limit: -0.2 gives 0, 1.7 stays. A
    // negative zero passes through unchanged, which matters to a bytewise comparison.
    if (0.0f > g[j]) g[j] = 0.0f;
  }
  return vector4(g[0], g[1], g[2], 1.0f);
}

// out must not overlap a or b, because its entries are written while the inputs are still being
// read.
[[gnu::always_inline]] inline void product_rounded(const float (&a)[4][4], const float (&b)[4][4], float (&out)[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j)
      out[r][j] = static_cast<float>(static_cast<double>(a[r][0]) * b[0][j] + static_cast<double>(a[r][1]) * b[1][j] +
                                     static_cast<double>(a[r][2]) * b[2][j] + static_cast<double>(a[r][3]) * b[3][j]);
}

[[gnu::always_inline]] inline vector4 xyz0(const vector4& v) { return vector4(v.x, v.y, v.z, 0.0f); }

void fill_by_hand(const matrix4x4& ambient_m, const matrix4x4& light_m, const matrix4x4& object_to_world,
                  const object_lighting& l, kind_images::qn_phatchar_vs& vs, kind_images::qn_phatchar_ps& ps) {
  for (int i = 0; i < 8; ++i) {
    vs.slot[192 + i] = graded(l.ambient_color_lo[i], ambient_m);
    vs.slot[200 + i] = graded(l.ambient_color_hi[i], ambient_m);
  }
  vs.slot[224] = l.local_to_ambient;
  for (int r = 0; r < 4; ++r) {
    const vector4& g = l.gobo_matrix[r];
    // Only x and z are halved: a row (0.4, 0.2, 0.6, 1) is stored as (0.2, 0.2, 0.3, 1).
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
    ps.slot[21 + i] = graded(l.light_color[i], light_m);
    ps.slot[25 + i] = l.light_falloff[i];
  }
  // The sky colour is graded with the ambient matrix, while the sun and night colours below use
  // the light matrix.
  ps.slot[47] = graded(l.sky_color, ambient_m);
  ps.slot[48] = xyz0(l.sky_direction);
  ps.slot[49] = graded(l.sun_color, light_m);
  ps.slot[50] = l.sun_direction;
  ps.slot[51] = l.sun_angles;
  ps.slot[52] = xyz0(l.bounce_direction);
  ps.slot[53] = l.bounce_angles;
  // Only x is stored, so y, z and w of slot 54 keep what they held. That is why the slot stays out
  // of the runs and is compared and copied by its x alone.
  ps.slot[54].x = l.bounce_ratio.x;
  ps.slot[55] = graded(l.night_color, light_m);
  ps.slot[43] = l.depthfog_color;
  ps.slot[44] = l.depthfog_control;
  ps.slot[45] = l.fog_color;
  ps.slot[38] = xyz0(l.ambient_direction);
  for (int k = 0; k < 9; ++k) ps.slot[k] = xyz0(l.diffuse_irradiance[k]);
  for (int r = 0; r < 4; ++r) ps.slot[9 + r] = l.special_effects_matrix[r];
  nglDevice->SetTexture(4, l.gobo_texture->d3d_texture);
  // The first cascade's distance is scaled by 0.75 and the second's is stored as it is: 20 would
  // become 15.
  ps.slot[42] = vector4(static_cast<float>(static_cast<double>(g_shadow_cascades[0].far_distance) * 0.75),
                        g_shadow_cascades[1].far_distance, 0.0f, 0.0f);
  float w[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < 3; ++j) w[r][j] = object_to_world.m[r][j];
    // The fourth column is forced to 0, 0, 0, 1. The benchmark's object_to_world holds other
    // values there, so copying it whole would change both products.
    w[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  for (int c = 0; c < 2; ++c) {
    float ws[4][4];
    // ws is rounded to float before the bias matrix is applied. Carrying doubles through both
    // products could change the last bits and fail the comparison. Cascade 1, row 2 lands in slot
    // 212 + 4 + 2 = 218.
    product_rounded(w, shadow_matrices[c].m, ws);
    float t[4][4];
    product_rounded(ws, shadow_bias_matrices[c].m, t);
    for (int r = 0; r < 4; ++r) vs.slot[212 + 4 * c + r] = vector4(t[r][0], t[r][1], t[r][2], t[r][3]);
  }
}

// The slots a draw writes: (first slot, count) runs.
struct slot_run {
  uint32_t first, count;
};
constexpr slot_run vertex_runs[] = {{192, 16}, {212, 8}, {220, 4}, {224, 1}, {226, 5}};
// The last run covers 47 to 53 and stops before the partly written slot 54; slot 55 is handled
// separately for the same reason. A slot missing here is neither checked nor copied by the floor.
constexpr slot_run pixel_runs[] = {{0, 13}, {13, 16}, {38, 1}, {42, 1}, {43, 3}, {47, 7}};

template <class Image, size_t N>
bool same_slots(const Image& a, const Image& b, const slot_run (&runs)[N]) {
  // Bytes are compared, not values, so 0 and -0 count as different and there is no tolerance.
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
  // Both lightings are checked before timing starts. All four images begin zeroed, so a slot that
  // only one side writes shows up as a difference unless the value written is itself zero.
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
  // The finished images are not zeroed beforehand, so the timed loop may read only slots that fill
  // has written.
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

// The two strings match the name parts after the slash in the registrations above; renaming a
// benchmark means changing them together.
int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"required", "floor"}); }
