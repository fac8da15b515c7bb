#include "render/shaders/kinds/phat_draw.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <typeinfo>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/scene_nodes/lod_render.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/kinds/shadow_depth.h"
#include "render/shaders/phat/phat_render_section.h"

namespace {

namespace rs = ngl_cached_state;
// D3DBLEND_DESTALPHA, which the device header does not name.
constexpr uint32_t blend_dest_alpha = 7;

float word_float(const uint32_t* words, int word) { return std::bit_cast<float>(words[word]); }
template <class T>
T* word_pointer(const uint32_t* words, int word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(words[word]));
}

// Where each kind keeps what the body reads. The texture words are those of
// a qn_phat material in order: opacity, specularity, specular exponent,
// reflectivity, emissiveness, normal, environment.
struct phat_kind_words {
  const char* name;
  int shader_set;
  int shadow_mode;
  int opacity_switch;  // -1: the node creation read it
  int diffuse_texture;
  int channel_floats;
  int textures[7];
  bool rows_48;          // qn_phat's 48-row vertex layout, else the 45-row one
  bool needs_normal_map;
  bool own_state;        // the body builds the material state
  bool flip_book;
  bool full_colour_product;  // the 4 x 4 product with the environment's colour matrix, else the affine one
  bool opaque_overlay_unblended;  // list class 5 at alpha 1 from an opaque node draws without blending
  bool scene_environment_is_rule;  // an instance without an environment takes the scene's silently
  bool shadow_mode_unsigned;       // shadows for modes 0 and 1 only, else for every mode up to 1
};

constexpr int phat_textures[7] = {11, 12, 13, 14, 15, 30, 31};
constexpr phat_kind_words kind_words[] = {
    {"qn_phat", 6, 9, -1, -1, -1, {11, 12, 13, 14, 15, 30, 31}, true, true, false, false, true, false, false, false},
    {"qn_phatnormal", 6, 9, 8, 10, 16, {11, 12, 13, 14, 15, 30, 31}, false, false, true, true, false, true, false, true},
    {"qn_babyphat", 30, 7, -1, -1, -1, {9, 10, 11, 12, 13, 28, 29}, false, false, false, false, true, true, true, false},
    {"qn_babyphatnormal", 30, 7, 6, 8, 14, {9, 10, 11, 12, 13, 28, 29}, false, false, true, false, true, true, false, false},
};

const phat_kind_words& words_of(phat_kind kind) { return kind_words[static_cast<int>(kind)]; }

// The instance's flags word: list class, depth-bias level, alpha steps.
uint32_t list_class(uint32_t flags) { return flags & 15u; }
uint32_t bias_level(uint32_t flags) { return (flags >> 4) & 15u; }

void put_rows(vector4* image, int first, const matrix4x4& m) {
  for (int r = 0; r < 4; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

// Texture coordinates come in steps of 1/1024, then through the state's
// texture matrix; the w column is not the shader's to read.
matrix4x4 compressed_to_uv(const matrix4x4& texture_transform) {
  matrix4x4 q;
  q.set_identity();
  q.m[0][0] = q.m[1][1] = 1.0f / 1024.0f;
  matrix4x4 uv = multiply_rounded(q, texture_transform);
  for (int r = 0; r < 4; ++r) uv.m[r][3] = r == 3 ? 1.0f : 0.0f;
  return uv;
}

vector4 transform_point(const matrix4x4& m, float x, float y, float z) {
  return vector4(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                 x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                 x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2], 1.0f);
}

// The cascades that hold the section's sphere, their matrices into rows
// 20-27, and how many there are. With both, cascade 0 then cascade 1; with
// one, its matrix at row 20. qn_phat and the baby kinds also put cascade 1's
// at row 24 when cascade 0 alone holds the sphere (no variant reads it).
uint32_t put_shadow_rows(vector4* image, const nglMeshSection& section, const matrix4x4& local, bool second_with_first) {
  const vector4 c = transform_point(local, section.sphere.x, section.sphere.y, section.sphere.z);
  const uint32_t bits = shadow_cascades_test_sphere(vector3d(c.x, c.y, c.z), section.sphere.w);
  if ((bits & 1u) != 0 && ((bits & 2u) != 0 || second_with_first))
    set_shadow_texture_matrices(image, local, 20);
  else if ((bits & 1u) != 0)
    set_shadow_texture_matrix(image, local, 0, 20);
  else if ((bits & 2u) != 0)
    set_shadow_texture_matrix(image, local, 1, 20);
  return (bits & 1u) + ((bits >> 1) & 1u);
}

bool shadows_apply(const phat_kind_words& k, const uint32_t* words) {
  if (k.shadow_mode_unsigned) return words[k.shadow_mode] <= 1u;
  return static_cast<int32_t>(words[k.shadow_mode]) <= 1;
}

void report_missing_environment(phat_kind kind) {
  static bool reported[4] = {};
  const int i = static_cast<int>(kind);
  if (!reported[i])
    debug_printf("%s: an instance drawn without its lighting environment is lit by the scene's.\n", kind_words[i].name);
  reported[i] = true;
}

}  // namespace

bool previous_node_is_same_class(const qn_kind_node& node) {
  const nglRenderNode* previous = nglListCursorPrevious();
  return previous != nullptr && previous != &node && typeid(*previous) == typeid(node);
}

float phat_floor_exact(float x) {
  // From 2^23 up a float is whole already.
  if (!(std::fabs(x) < 8388608.0f)) return x;
  const int32_t whole = static_cast<int32_t>(x);
  const int32_t below = static_cast<float>(whole) > x ? whole - 1 : whole;
  return below == 0 ? std::copysign(0.0f, x) : static_cast<float>(below);
}

void phat_put_channels(material_animation_context& c, const uint32_t* words, int first, bool blends) {
  auto f = [&](int i) { return word_float(words, first + i); };
  c.texture_vectors[0] = {f(0), f(10), 1.0f, f(6)};
  c.texture_vectors[1] = {f(1), f(11), 0.0f, f(7)};
  c.texture_vectors[2] = {f(2), f(4), f(8), 0.0f};
  c.texture_vectors[3] = {f(3), f(5), f(9), 0.0f};
  c.fresnel = {-f(12), -f(12), 1.0f - f(13), 1.0f - f(13)};
  // Without blending the opacity is forced to 1.
  if (!blends) {
    c.texture_vectors[2].x = 0.0f;
    c.texture_vectors[3].x = 1.0f;
  }
}

// Offsets scroll with time; a non-zero frame count steps the offset in
// whole frames of the sheet (a flip-book). The count is compared with 0
// exactly: any other value, a NaN too, steps.
void phat_put_flip_book(material_animation_context& c, const uint32_t* words, int first, float t) {
  float scale[2], offset[2];
  for (int i = 0; i < 2; ++i) {
    const float frames = word_float(words, first + 6 + i);
    scale[i] = word_float(words, first + i);
    offset[i] = word_float(words, first + 2 + i) + t * word_float(words, first + 4 + i);
    if (frames != 0.0f) {
      scale[i] = scale[i] / frames;
      offset[i] = phat_floor_exact(frames * offset[i]) * scale[i];
    }
  }
  float(&x)[4][4] = c.texture_transform.m;
  for (auto& row : x) row[0] = row[1] = row[2] = row[3] = 0.0f;
  x[0][0] = scale[0];
  x[1][1] = scale[1];
  x[3][0] = offset[0];
  x[3][1] = offset[1];
}

void phat_put_texture_matrix(material_animation_context& c, const uint32_t* words, float t) {
  namespace w = qn_words::phat;
  static_assert(w::uv_offset == w::uv_scale + 2 && w::uv_speed == w::uv_scale + 4 && w::uv_frames == w::uv_scale + 6);
  phat_put_flip_book(c, words, w::uv_scale, t);
}

float phat_instance_fade(uint32_t flags) { return static_cast<float>((flags >> 8) & 0x1FFu) * 0.00390625f; }

matrix4x4 phat_position_decompression(const ngl_float4& sphere, float s) {
  matrix4x4 p;
  p.set_identity();
  p.m[0][0] = p.m[1][1] = p.m[2][2] = s;
  p.m[3][0] = sphere.x, p.m[3][1] = sphere.y, p.m[3][2] = sphere.z;
  return p;
}

matrix4x4 phat_draw_local(const material_animation_context& state, const nglMeshInstance* instance) {
  matrix4x4 unscaled;
  mesh_instance_unscaled_matrix(instance, unscaled);
  return multiply_rounded(state.object_matrix, affine_w_column(unscaled));
}

lighting_options phat_gather_options(const nglMeshInstance* instance, const matrix4x4& local) {
  const horizon_map* map = lighting_instance_horizon_map(instance);
  const nglMesh& mesh = *instance->mesh;
  const vector4 top(mesh.sphere.x + local.m[3][0], mesh.sphere.y + local.m[3][1], mesh.sphere.z + local.m[3][2], 0.0f);
  const vector4 extents(mesh.extents.x, mesh.extents.y, mesh.extents.z, mesh.extents.w);
  return {map, 0, 1, {0, 0}, height_band_index(top, extents), 4};
}

const environment_state* phat_draw_environment(const nglMeshInstance* instance, bool* own) {
  uint32_t value = 0;
  *own = instance != nullptr && mesh_params_registered() &&
         ngl_instance_value(instance->instance_data, mesh_param.lights, &value) && value != 0;
  if (*own) return reinterpret_cast<const environment_state*>(static_cast<uintptr_t>(value));
  return scene_environment(nglGetCurrentScene());
}

void phat_family_draw(phat_kind kind, qn_kind_node& node, IDirect3DVertexShader9* vs) {
  const phat_kind_words& k = words_of(kind);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglMeshSection* section = node.section;
  nglScene* scene = nglGetCurrentScene();
  if (words == nullptr || section == nullptr || instance == nullptr || instance->mesh == nullptr ||
      scene == nullptr || nglDevice == nullptr) {
    static bool reported = false;
    if (!reported) debug_printf("%s: a node without its material, section, mesh or scene is not drawn.\n", k.name);
    reported = true;
    return;
  }
  if (k.needs_normal_map && words[qn_words::phat::normal_texture] == 0) return;
  if (!k.own_state && node.context == nullptr) {
    static bool reported = false;
    if (!reported) debug_printf("%s: a node without its material state is not drawn.\n", k.name);
    reported = true;
    return;
  }
  nglSetCullMode(D3DCULL_CW);

  bool own_environment = false;
  const environment_state* environment = phat_draw_environment(instance, &own_environment);
  if (!own_environment && !k.scene_environment_is_rule) {
    // Every instance of these kinds is placed with its environment; one
    // without is lit as the scene is rather than read through nothing.
    report_missing_environment(kind);
    assert(!"a phat-family instance without its lighting environment");
  }
  if (environment == nullptr) {
    static bool reported = false;
    if (!reported)
      debug_printf("%s: neither the instance nor the scene carries a lighting environment; it is not drawn.\n",
                   k.name);
    reported = true;
    return;
  }

  material_animation_context built;
  material_animation_context& state = k.own_state ? built : *node.context;
  if (k.own_state) {
    cowbell_state_begin_draw(state, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)));
    if (k.flip_book) phat_put_texture_matrix(state, words, scene->scene_time);
    phat_put_channels(state, words, k.channel_floats, words[k.opacity_switch] == 1);
    state.diffuse_texture = word_pointer<nglTexture>(words, k.diffuse_texture);
    apply_material_animation(word_pointer<const void>(words, qn_words::animation), instance, state);
  }

  const matrix4x4 local = phat_draw_local(state, instance);
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);

  const lighting_options options = phat_gather_options(instance, local);
  const horizon_map* map = options.map;
  const nglMesh& mesh = *instance->mesh;
  object_lighting lighting;
  lighting.gather(instance, section, local, local_inverse, 0, options, true, 1);
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];

  nglSetD3DVertexShader(vs);
  kind_images::qn_phat_vs staging{};
  vector4* rows = staging.slot;
  const float s = shadow_position_scale(mesh.sphere.w);
  const matrix4x4 p = phat_position_decompression(mesh.sphere, s);
  put_rows(rows, 32, multiply_rounded(multiply_rounded(p, local), nglGetSceneWorldToTarget(scene)));
  put_rows(rows, 28, compressed_to_uv(state.texture_transform));
  lighting_context_put_gobo_matrix(lighting, staging);
  if (k.rows_48) {
    put_rows(rows, 36, p);
    lighting_context_put_fog_volume(lighting, staging);
    lighting_context_put_ambient(lighting, staging);
    rows[46] = lighting.horizon_map_matrix_u;
    rows[47] = lighting.horizon_map_matrix_v;
  } else {
    rows[44] = vector4(mesh.sphere.x, mesh.sphere.y, mesh.sphere.z, s);
    lighting_context_put_fog_volume_vs37(lighting, staging);
    lighting_context_put_ambient_vs36(lighting, staging);
    rows[42] = lighting.horizon_map_matrix_u;
    rows[43] = lighting.horizon_map_matrix_v;
  }
  const uint32_t cascades =
      shadows_apply(k, words) ? put_shadow_rows(rows, *section, local, kind != phat_kind::phatnormal) : 0u;
  const uint32_t row_count = k.rows_48 ? 48u : 45u;
  // qn_babyphat sends its rows after its blend states; nothing between reads them.
  if (kind != phat_kind::babyphat) nglDevice->SetVertexShaderConstantF(0, &rows[0].x, row_count);

  state.diffuse_colour_matrix = k.full_colour_product
                                    ? multiply_rounded(state.diffuse_colour_matrix, environment->surface_colour_matrix)
                                    : lod_colour_matrix(state.diffuse_colour_matrix, environment->surface_colour_matrix);

  // The pixel side reads the channel textures at a qn_phat material's words.
  uint32_t texture_record[32] = {};
  for (int i = 0; i < 7; ++i) texture_record[phat_textures[i]] = words[k.textures[i]];
  const phat_draw_params params = {&local,     map != nullptr ? map->texture : nullptr,
                                   texture_record, environment->exposure,
                                   1.0f,       uint8_t(previous_node_is_same_class(node) ? 1 : 0)};

  nglSetRenderStateCached(rs::alpha_test_enable, 0);
  if (node.translucent != 0)
    nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD);
  else
    nglDisableAlphaBlend();
  if (kind == phat_kind::babyphat) nglDevice->SetVertexShaderConstantF(0, &rows[0].x, row_count);
  phat_variant_flags flags = {uint8_t(map != nullptr ? 1 : 0), uint8_t(lighting.local_light_count),
                              uint8_t(lighting.gobo_texture != nullptr ? 1 : 0), uint8_t(cascades)};
  const uint32_t instance_flags = instance->draw_kind;
  if (list_class(instance_flags) == 5) {
    // The overlay's colour blends by its alpha and keeps the destination's
    // alpha squared; a fully opaque overlay of the later kinds needs none.
    // The node creation puts these nodes in the scene's late lists, which
    // the send does not draw: the path is kept for when it does.
    if (k.opaque_overlay_unblended && phat_instance_fade(instance_flags) == 1.0f && node.translucent == 0)
      nglDisableAlphaBlend();
    else
      nglSetSeparateBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLEND_ZERO, blend_dest_alpha,
                          D3DBLENDOP_ADD, D3DBLENDOP_ADD);
  }
  nglSetDepthBias(0.0f, static_cast<float>(bias_level(instance_flags)) * phat_depth_bias_step);
  uint32_t* set_word = const_cast<uint32_t*>(words) + k.shader_set;
  phat_draw_variant(set_word, params, lighting, state, flags, section);
  nglSetDepthBias(0.0f, 0.0f);
  nglDisableAlphaBlend();
}
