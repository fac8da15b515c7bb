// The per-object parameters of one effect node, on a 40-parameter effect
// (transforms, the lighting blocks and vectors, shadow, fog and constant
// values, the point lights and the instance's defaults):
// - "fx_parameters/ruvade": set_fx_parameters, the lighting record made and
//   gathered, the node-level list walked and every value written;
// - "fx_parameters/floor": the same values for that effect computed and
//   stored by straight-line code into the same blocks (the lighting record
//   made the same way, the products in double as the fillers form them).
// Both give ns per node (the reporter prints ours against the floor).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "core/math/matrix4x4.h"
#include "render/city/passes/shadows.h"
#include "render/render_game_services.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "render/shaders/instance_light_selection.h"
#include "render/shaders/kinds/render_body_functions.h"

namespace {

// The order matters: inputs() creates the effect's parameters in this order, so entry i belongs to
// v[i] in the floor. For example, entry 16 is semantic 61, which the floor writes through v[16].
// Inserting or moving an entry shifts each later v index.
constexpr uint32_t semantics[40] = {31, 32, 33, 34, 43, 44, 45, 46, 51, 53, 55, 56, 57, 58,
                                    59, 60, 61, 62, 64, 65, 66, 68, 69, 71, 75, 77, 78, 79,
                                    80, 81, 82, 85, 86, 87, 92, 93, 107, 108, 111, 112};

// Bytes per value block, which must cover what the floor writes through the matching v entry.
// Semantic 61 takes 27 vectors: 1 + 1 + 8 + 8 + 9, or 432 bytes. Outside the listed cases a block
// is one 64-byte matrix or one 16-byte vector.
uint32_t size_of(uint32_t s) {
  switch (s) {
    case 61: return 27 * 16;
    case 62: return 11 * 16;
    case 64: return 16 * 16;
    case 75: return 10 * 16;
    case 86: case 87: return 9 * 16;
    default: return (s >= 31 && s <= 54) || s == 69 || s == 71 || s == 108 ? 64 : 16;
  }
}

// The instance points at instance_data, params and mesh in this same struct, so a copied or moved
// node_inputs would still refer to the old one.
struct node_inputs {
  std::unique_ptr<fx_memory> memory = std::make_unique<fx_memory>();
  nglFXEffect* effect = nullptr;
  std::unique_ptr<nglScene> scene = std::make_unique<nglScene>();
  alignas(64) nglMeshInstance instance = {};
  mesh_instance_record params = {};
  uint32_t instance_data[2 + 64] = {};
  nglMesh mesh = {};
  nglMeshSection section = {};
  float* v[40] = {};
};

// Built on the first call and shared by both benchmarks, so they run on the same effect, scene and
// instance. It is held through a pointer and never deleted, so no destructor runs at exit.
node_inputs& inputs() {
  static node_inputs* in = nullptr;
  if (in != nullptr) return *in;
  in = new node_inputs();
  std::vector<fx_param_desc> params;
  for (uint32_t s : semantics) params.push_back({s, "p", size_of(s)});
  in->effect = fx_build(*in->memory, "bench_fx", {"t"}, 1, params);
  fx_load(*in->memory, in->effect);
  // Resolved once here, which keeps parameter lookup out of the floor's timed loop.
  for (int i = 0; i < 40; ++i) in->v[i] = static_cast<float*>(in->effect->parameters[i].value);
  nglSetCurrentScene(in->scene.get());
  for (int i = 0; i < 16; ++i) {
    // The remainder applies to i * i, so i = 5 gives 25 % 13 = 12 and x = 0.22. The values stay
    // between 0.1 and 0.22, and no view element is zero.
    const float x = 0.01f * static_cast<float>(i * i % 13) + 0.1f;
    in->scene->view.m[i / 4][i % 4] = x;
    in->scene->world_to_target.m[i / 4][i % 4] = x * 1.5f;
    shadow_matrices[0].m[i / 4][i % 4] = x - 0.2f;
    shadow_matrices[1].m[i / 4][i % 4] = 0.7f - x;
  }
  in->instance.local_to_world.set_identity();
  in->instance.local_to_world.m[3][0] = 10.0f, in->instance.local_to_world.m[3][1] = -4.0f;
  in->instance.instance_data = in->instance_data;
  in->instance.params = reinterpret_cast<uint32_t*>(&in->params);
  in->instance.mesh = &in->mesh;
  in->instance.scale = 1.0f;
  in->instance.point_light_count = 3;
  for (int k = 0; k < 3; ++k) {
    // Lights take slots 1 to 3. The instance's other index entries stay 0 from its zero
    // initialisation.
    in->instance.point_light_index[k] = static_cast<uint8_t>(k + 1);
    ngl_point_lights[k + 1] = {vector4(1.0f + k, 2, 3, 4.0f + k), vector4(0.5f, 0.5f, 0.25f, 1)};
  }
  building_lod_day_tints[0] = vector4(0.3f, 0.4f, 0.5f, 1.0f);
  return *in;
}

void fx_parameters_ruvade(benchmark::State& state) {
  node_inputs& in = inputs();
  for (auto _ : state) {
    set_fx_parameters(in.effect, &in.instance, &in.section);
    benchmark::ClobberMemory();
  }
}

// Treats a's last column as 0, 0, 0, 1, so b's translation row is added for row 3 alone. With the
// bench placement, out[3][c] is 10 * b[0][c] - 4 * b[1][c] + b[3][c], summed in double and rounded
// once.
matrix4x4 product_w0(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(a.m[r][k]) * b.m[k][c];
      if (r == 3) sum += b.m[3][c];
      out.m[r][c] = static_cast<float>(sum);
    }
  return out;
}
void store(float* to, const matrix4x4& m) { std::memcpy(to, &m, sizeof m); }
void store(float* to, const vector4& v) { std::memcpy(to, &v, sizeof v); }
// Transposes the first three columns and writes a constant last row, ignoring m's fourth column. A
// translation x of 10 in m[3][0] lands in to[3].
void store_t34(float* to, const matrix4x4& m) {
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 4; ++r) to[i * 4 + r] = m.m[r][i];
  to[12] = 0, to[13] = 0, to[14] = 0, to[15] = 1;
}
// Full transpose that keeps the fourth column, which store_t34 would discard; the projected
// product needs it.
void store_t(float* to, const matrix4x4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) to[c * 4 + r] = m.m[r][c];
}
vector4 xyz0(const vector4& v) { return vector4(v.x, v.y, v.z, 0.0f); }

void fx_parameters_floor(benchmark::State& state) {
  node_inputs& in = inputs();
  float** v = in.v;
  for (auto _ : state) {
    // Constructed inside the loop so that its cost counts in each iteration.
    object_lighting l;
    const matrix4x4& w = in.instance.local_to_world;
    matrix4x4 u_inv, wv_inv;
    // Gives every element a defined value before the helper fills in the inverse.
    std::memset(&u_inv, 0, sizeof u_inv);
    mesh_instance_unscaled_inverse(&in.instance, u_inv);
    const matrix4x4 wv = product_w0(w, in.scene->view);
    matrix4x4_orthonormal_inverse(wv_inv, wv);
    const matrix4x4 wvp = product_w0(w, in.scene->world_to_target);
    matrix4x4 a;
    store_t34(v[0], w), store_t34(v[1], u_inv);
    // The scratch matrix is reused, and the comma operator guarantees that each result is stored
    // before the next copy overwrites it.
    store(v[2], matrix4x4_copy_affine(a, w)), store(v[3], matrix4x4_copy_affine(a, u_inv));
    store_t34(v[4], wv), store_t34(v[5], wv_inv);
    store(v[6], matrix4x4_copy_affine(a, wv)), store(v[7], matrix4x4_copy_affine(a, wv_inv));
    store_t(v[8], wvp), store(v[9], wvp);
    store(v[10], l.horizon_map_matrix_u), store(v[11], l.horizon_map_matrix_v);
    const float h = static_cast<float>(static_cast<double>(render_game().game_time()) / 3600.0);
    // A 0 or 1 switch that wraps around midnight: a game time of 7200 gives h = 2 and n = 1, while
    // h = 12 gives 0.
    const float n = h < 3.0f || h > 23.9f ? 1.0f : 0.0f;
    store(v[12], vector4(0.6f * n, 0.5f * n, 0.4f * n, 1.0f)), store(v[13], vector4(1.3f, 1.2f, 0.8f, n));
    store(v[14], l.depthfog_color), store(v[15], l.depthfog_control);
    // Float offsets in this block are 0, 4, 8, 40 and 72. The nine irradiance vectors end at float
    // 108, exactly the 432 bytes reserved.
    store(v[16], l.local_to_ambient), store(v[16] + 4, xyz0(l.ambient_direction));
    std::memcpy(v[16] + 8, l.ambient_color_hi, sizeof l.ambient_color_hi);
    std::memcpy(v[16] + 40, l.ambient_color_lo, sizeof l.ambient_color_lo);
    for (int k = 0; k < 9; ++k) store(v[16] + 72 + 4 * k, xyz0(l.diffuse_irradiance[k]));
    const vector4 horizon[11] = {l.horizon_map_matrix_u, l.horizon_map_matrix_v, xyz0(l.light_color[0]),
                                 l.light_direction[0], l.sun_angles, xyz0(l.sky_color), xyz0(l.bounce_direction),
                                 l.bounce_angles, vector4(l.bounce_ratio.x, l.bounce_ratio.x, l.bounce_ratio.x,
                                 l.bounce_ratio.x), xyz0(l.night_color), xyz0(l.sky_direction)};
    std::memcpy(v[17], horizon, sizeof horizon);
    // Grouped by attribute, not by light: light 2 has its position at float 8, direction at 24,
    // colour at 40 and falloff at 56.
    for (int k = 0; k < 4; ++k) {
      store(v[18] + 4 * k, xyz0(l.light_position[k]));
      store(v[18] + 16 + 4 * k, l.light_direction[k]);
      store(v[18] + 32 + 4 * k, xyz0(l.light_color[k]));
      store(v[18] + 48 + 4 * k, l.light_falloff[k]);
    }
    store(v[19], g_shadow_fade.factors);
    const float k1 = 1.0f / 1024.0f;
    store(v[20], vector4(1024, 1024, k1, k1)), store(v[21], vector4(1024, 1024, k1, k1));
    store_t(v[22], shadow_matrices[0]), store_t(v[23], shadow_matrices[1]);
    const vector4 fog[10] = {l.fog_normal, vector4(vector4_dot3(l.fog_normal, l.fog_position0),
                                                   vector4_dot3(l.fog_normal, l.fog_position1), 0, 0),
                             l.fogs_per_meter, l.fog_color, l.depthfog_color, l.depthfog_control,
                             vector4(-2, -2, -2, -2), l.fog_eye_to_local, l.fog_position0, l.fog_position1};
    std::memcpy(v[24], fog, sizeof fog);
    const vector4& t = building_lod_day_tints[0];
    // Doubles all four components, w included: 0.3 becomes 0.6 and 1 becomes 2.
    store(v[25], vector4(2 * t.x, 2 * t.y, 2 * t.z, 2 * t.w));
    store(v[26], vector4(0, 0, 0, 0)), store(v[27], vector4(0, 0, 0, 0));
    store(v[28], vector4(1, 1, 0, 0)), store(v[29], vector4(50, 0.02f, 0, 0));
    v[30][0] = static_cast<float>(l.direct_light_count);
    v[31][0] = static_cast<float>(in.instance.point_light_count);
    for (uint32_t k = 0; k < 8; ++k) {
      const bool lit = k < in.instance.point_light_count;
      // For k of 3 and above this refers to slot 0, but the light is read only when lit.
      const ngl_point_light& p = ngl_point_lights[in.instance.point_light_index[k]];
      // The first vector of the block is skipped. The w component becomes a reciprocal, so the
      // first light's 4 is stored as 0.25. Unlit entries keep their old position but get a zero
      // colour.
      if (lit) store(v[32] + 4 + 4 * k, vector4(p.position.x, p.position.y, p.position.z, 1.0f / p.position.w));
      store(v[33] + 4 + 4 * k, lit ? xyz0(p.colour) : vector4(0, 0, 0, 0));
    }
    store(v[34], l.environment_vector), store(v[35], vector4(1, 1, 1, 0));
    const float a10 = 10.0f / 255.0f, a20 = 20.0f / 255.0f;
    // Squares of the scaled values, about 0.00154 and 0.00615.
    store(v[36], vector4(a10 * a10, a10 * a10, a20 * a20, 1));
    matrix4x4 identity;
    identity.set_identity();
    store(v[37], identity);
    store(v[38], vector4(0, 0, 0, 0)), store(v[39], vector4(1, 1, 1, 1));
    // Makes the compiler assume memory is observed here, so it cannot drop the stores as
    // overwritten by the next iteration.
    benchmark::ClobberMemory();
  }
}

BENCHMARK(fx_parameters_ruvade)->Name("fx_parameters/ruvade")->Unit(benchmark::kNanosecond);
BENCHMARK(fx_parameters_floor)->Name("fx_parameters/floor")->Unit(benchmark::kNanosecond);

}  // namespace

// The string matches the last part of the floor benchmark's registered name, so renaming one means
// changing both.
int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }
