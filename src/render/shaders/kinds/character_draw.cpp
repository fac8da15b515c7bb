/*
 * Draws the three skinned character kinds through one templated body, and holds the helpers that
 * other kinds' bodies reuse. A row of kind_words says at run time which material words and sampler
 * stages a kind uses, while a layout struct fixes its shader registers at compile time.
 * character_draw pairs the two. The body turns material words into an animation state, lets the
 * animation change it, gathers lighting from it, and fills a pixel and a vertex block that are
 * each uploaded whole. The bone palette goes up after the vertex block, because both start at
 * register 0. The reported list is shared by the bodies, so a repeated problem does not flood the
 * log.
 */
#include "render/shaders/kinds/character_draw.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/scene_nodes/lod_render.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/fillers/texture_binders.h"
#include "render/shaders/kinds/phat_draw.h"

namespace {

namespace rs = ngl_cached_state;

// Reinterprets the bits and does not convert the number: a word of 0x3f800000 reads as 1.0f.
float word_float(const uint32_t* words, int word) { return std::bit_cast<float>(words[word]); }
// Material words are 32 bits wide and hold texture addresses directly. A negative index means the
// kind has no such map and gives null without touching the words.
const nglTexture* word_texture(const uint32_t* words, int word) {
  return word < 0 ? nullptr : reinterpret_cast<const nglTexture*>(static_cast<uintptr_t>(words[word]));
}

// Where each kind keeps what the body reads (material words) and where its
// programs take each constant (registers). -1: the kind has none.
struct character_words {
  const char* name;
  // Index of a material word that is reduced to 0 or 1 before it reaches the lighting gather.
  int caller_flag;
  int diffuse, opacity, specularity, specular_exp, reflectivity, emissive;
  int channels;  // diffuse scale; then opacity, specularity, specular exponent, reflectivity, emissive, ambience, fresnel
  int normal, height, micro, environment;
  int flip_book;
  int relief;  // height scale, micro tiling; normal factor at +3
  // Sampler stages.
  int stage_specularity, stage_specular_exp, stage_reflectivity, stage_opacity, stage_emissive, stage_normal;
};

// Rows are indexed by the value of character_kind and filled by position, so their order must
// follow the enum and a new field must be added to each row in the same place.
constexpr character_words kind_words[] = {
    {"qn_phatquellan", -1, 9, -1, 11, 12, 13, -1, 16, 32, -1, -1, 33, 34, -1, 8, 7, 9, -1, -1, 6},
    {"qn_phatchar", 7, 10, 11, 12, 13, 14, 15, 17, -1, 33, 34, 35, 36, 44, 9, 7, 10, 8, 6, -1},
    {"qn_phatcharnormal", -1, 9, 10, 11, 12, 13, 14, 16, 32, -1, -1, 33, 34, -1, 10, 8, 11, 9, 7, 6},
};

// The registers of the kinds' programs that differ; the shared ones are
// the lighting head c0-c35, forcecolor c36, eye c37, ambient_direction c38.
struct quellan_layout {
  using ps_image = kind_images::qn_phatquellan_ps;
  using vs_image = kind_images::qn_phatquellan_vs;
  // From fresnel on, three registers run together: fresnel, the translucent flag and the rim
  // lighting, here c40, c41 and c42. The shadow register follows at c43, so moving one means
  // moving them all.
  static constexpr int uv_ps = 39, fresnel = 40, relief = -1;
  static constexpr uint32_t depthfog = 44, exposure = 47, horizon = 48, shadow = 43;
  static constexpr uint32_t uv_vs = 0, fog = 228, map_rows = 233;
  // Selects what vertex register 225 holds: the eye position for this kind, with the blend
  // distances in 226 and 227, or the texture scale and offset for the other two.
  static constexpr bool near_rows = true;
};
struct phatchar_layout {
  using ps_image = kind_images::qn_phatchar_ps;
  using vs_image = kind_images::qn_phatchar_vs;
  // Relief takes four rows from c56, which makes the block 60 rows long.
  static constexpr int uv_ps = -1, fresnel = 39, relief = 56;
  static constexpr uint32_t depthfog = 43, exposure = 46, horizon = 47, shadow = 42;
  static constexpr uint32_t uv_vs = 225, fog = 226, map_rows = 231;
  static constexpr bool near_rows = false;
};
// Takes over phatchar's vertex image and registers, and hides relief so that the body drops those
// four rows and the block ends at 56.
struct phatcharnormal_layout : phatchar_layout {
  using ps_image = kind_images::qn_phatcharnormal_ps;
  static constexpr int relief = -1;
};

// The hero's near-camera normal blends over these distances from the eye.
constexpr float near_start = 0.75f, near_end = 2.5f;

// Copies matrix rows into consecutive registers, w included. Callers pass fewer than four rows
// where the next register belongs to something else.
void put_rows(vector4* image, int first, const matrix4x4& m, int rows = 4) {
  for (int r = 0; r < rows; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

// Keeps the diagonal as the scale and the fourth row as the offset; any rotation or shear in the
// matrix is dropped.
vector4 uv_scale_offset(const matrix4x4& t) { return {t.m[0][0], t.m[1][1], t.m[3][0], t.m[3][1]}; }

// The state's authored values: the phat rows, fresnel, texture, and (for
// the relief kinds) the height band and normal factor.
void put_authored(material_animation_context& state, const uint32_t* words, const character_words& k) {
  character_put_channels(state, words, k.channels);
  state.variation_copy = 0;
  state.diffuse_texture = const_cast<nglTexture*>(word_texture(words, k.diffuse));
  if (k.relief >= 0) {
    state.phat_height_band[0] = word_float(words, k.relief);
    state.phat_height_band[1] = word_float(words, k.relief + 1);
    // reserved_float carries the normal factor from here to character_relief_rows, which reads it
    // back as f.
    state.reserved_float = word_float(words, k.relief + 3);
  }
}

// The order matters throughout: the state must be complete and animated before the opacity test
// and the gather, the gather must precede the fillers that read lighting, and the vertex block
// must precede the bones.
template <class Layout>
void character_body(const character_words& k, qn_kind_node& node) {
  // A non-null result also means that material, section, instance, mesh, scene and device are
  // present, which is why none of them is tested again below.
  const environment_state* environment = character_draw_environment(k.name, node);
  if (environment == nullptr) return;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglMeshSection* section = node.section;
  nglScene* scene = nglGetCurrentScene();
  nglSetCullMode(D3DCULL_CW);
  // The two-cascade program, whatever the section's cascades: the shadow
  // maps' white border lights what lies outside them.
  character_bind_programs(k.name, 2);

  material_animation_context state;
  cowbell_state_begin_draw(state, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)));
  phat_put_flip_book(state, words, k.flip_book, scene->scene_time);
  put_authored(state, words, k);
  // Runs after the authored values are in place, so what it changes wins. The code below reads
  // colours, opacity, fresnel and the diffuse texture from the state, not from the words again.
  apply_material_animation(reinterpret_cast<const void*>(static_cast<uintptr_t>(words[qn_words::animation])),
                           instance, state);

  // Both blocks start zeroed, so a register that no step fills is uploaded as 0.
  typename Layout::ps_image ps{};
  typename Layout::vs_image vs{};
  vector4* p = ps.slot;
  vector4* v = vs.slot;
  p[Layout::exposure] = vector4(environment->exposure, 0.0f, 0.0f, 0.0f);
  put_rows(p, 29, character_colour_matrix(state, environment->surface_colour_matrix, instance));
  p[36] = vector4(0.0f, 0.0f, 0.0f, 0.0f);  // forcecolor

  const matrix4x4 local = phat_draw_local(state, instance);
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);
  const matrix4x4 to_clip = multiply_rounded(local, nglGetSceneWorldToTarget(scene));

  nglSetRenderStateCached(rs::alpha_test_enable, 0);
  if (node.translucent != 0) {
    // Leaves before any constant is uploaded. The programs, cull mode and alpha test are already
    // set by then, so the next draw must set its own.
    if (character_opacity_skips(state)) return;
    nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD);
  } else {
    // Render states persist between draws, so an opaque section has to turn off blending that a
    // translucent one may have left on.
    nglSetRenderStateCached(rs::alpha_blend_enable, 0);
  }
  p[Layout::fresnel + 1] = vector4(node.translucent != 0 ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);

  const lighting_options options = phat_gather_options(instance, local);
  // The stage is filled even without a horizon map, because the same pixel program is used either
  // way and a texture from an earlier draw would otherwise remain there.
  nglSetTexture(0, options.map != nullptr ? options.map->texture : ngl_builtin_texture(1));
  nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);

  object_lighting lighting;
  // The index is tested first, so a kind with -1 never reads words[-1]. Any non-zero word counts
  // as 1.
  const uint32_t caller_flag = k.caller_flag >= 0 && words[k.caller_flag] != 0 ? 1u : 0u;
  lighting.gather(instance, section, local, local_inverse, caller_flag, options, true, 0);

  // The diffuse map comes from the state so that it is the one left after the animation. Stages 0,
  // 3, 4 and 5 are the same for the three kinds, and 6 to 10 are dealt out by kind_words.
  character_bind_map(5, state.diffuse_texture);
  character_bind_map(k.stage_specularity, word_texture(words, k.specularity));
  character_bind_map(k.stage_specular_exp, word_texture(words, k.specular_exp));
  character_bind_map(k.stage_reflectivity, word_texture(words, k.reflectivity));
  // The index test guards the stage as well: a missing map has stage -1, which would become
  // 4294967295 as an unsigned number.
  if (k.opacity >= 0) character_bind_map(k.stage_opacity, word_texture(words, k.opacity));
  if (k.emissive >= 0) character_bind_map(k.stage_emissive, word_texture(words, k.emissive));
  character_bind_environment(3, word_texture(words, k.environment));
  if (k.normal >= 0) character_bind_map(k.stage_normal, word_texture(words, k.normal));
  // One test covers both maps, so a kind with a height word must also have a micro word.
  if (k.height >= 0) {
    character_bind_map(11, word_texture(words, k.height));
    character_bind_map(12, word_texture(words, k.micro));
  }

  // The filler further down receives the lighting and the block but not the state, so the animated
  // channel values have to travel inside the lighting.
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];
  p[Layout::fresnel] = state.fresnel;
  p[Layout::fresnel + 2] = state.rim_lighting;
  if constexpr (Layout::uv_ps >= 0) p[Layout::uv_ps] = uv_scale_offset(state.texture_transform);
  // Three rows fill c33 to c35; a fourth would overwrite forcecolor in c36.
  put_rows(p, 33, local, 3);
  for (int r = 33; r < 36; ++r) p[r].w = 0.0f;
  p[37] = vector4(lighting.eye_position.x, lighting.eye_position.y, lighting.eye_position.z, 0.0f);
  constant_fillers::fog_colours<Layout::depthfog>{}(lighting, ps);
  lighting_context_put_ambient_direction_ps38(lighting, ps);
  // Cleared after the filler has run, so that nothing it put in w reaches the program.
  p[38].w = 0.0f;
  lighting_context_put_tinted_lights_ps13(lighting, ps, environment->light_colour_matrix, 4);
  constant_fillers::horizon_grade<Layout::horizon>{}(lighting, ps, environment->ambient_colour_matrix,
                                                     environment->light_colour_matrix);
  lighting_context_bind_gobo(lighting, ps, 4);
  lighting_context_put_special_effects_matrix(lighting, ps);
  texture_binders::shadow_maps<3, Layout::shadow>{}(ps, 1, 2);
  if constexpr (Layout::relief >= 0)
    character_relief_rows(p + Layout::relief, state, word_texture(words, k.height), words, k.name);
  // The count is in four-float registers, not in floats, and covers the whole block from c0.
  nglDevice->SetPixelShaderConstantF(0, &p[0].x, Layout::ps_image::size);

  put_rows(v, 208, to_clip);
  lighting_context_put_tinted_ambient_char_vs192(lighting, vs, environment->ambient_colour_matrix);
  constant_fillers::vertex_fog<Layout::fog>{}(lighting, vs);
  lighting_context_put_gobo_matrix_vs220(lighting, vs);
  // These two rows close the vertex block: 231 and 232 of 233, or 233 and 234 of 235 for quellan.
  v[Layout::map_rows] = lighting.horizon_map_matrix_u;
  v[Layout::map_rows + 1] = lighting.horizon_map_matrix_v;
  shadow_put_cascade_matrices_vs212(vs, local);
  if constexpr (Layout::near_rows) {
    v[226] = vector4(near_start, 0.0f, 0.0f, 0.0f);
    v[227] = vector4(near_end, 0.0f, 0.0f, 0.0f);
    v[225] = vector4(lighting.eye_position.x, lighting.eye_position.y, lighting.eye_position.z, 0.0f);
  } else {
    v[Layout::uv_vs] = uv_scale_offset(state.texture_transform);
  }
  nglDevice->SetVertexShaderConstantF(0, &v[0].x, Layout::vs_image::size);
  // Must follow the vertex block upload. That block also covers c0 to c191, where nothing was
  // filled in, and would wipe the palette with zeros if it came second.
  character_upload_bones(k.name, instance, section);
  nglRenderSection(section);
}

// What was reported (a material's texture sizes, a kind's missing inputs),
// the latest first.
struct report_key {
  // Compared by address and not by content, so a kind's name is one key as long as callers pass
  // the same pointer.
  const void* what;
  // Separates messages that share an address: 0 for a material's texture size, 1 to 3 for the
  // three complaints about a kind's inputs.
  int which;
};
// An empty slot equals a null address with number 0, so that key would count as already reported.
report_key reported[16] = {};
// Returns true when the key is not in the list and puts it in front. With 16 keys stored, a 17th
// pushes out the oldest, which would then be reported again if it came back.
bool first_report_of(const void* what, int which = 0) {
  for (const report_key& r : reported)
    if (r.what == what && r.which == which) return false;
  // The two ranges overlap by 14 entries, which memmove allows and memcpy does not.
  std::memmove(reported + 1, reported, sizeof reported - sizeof reported[0]);
  reported[0] = {what, which};
  return true;
}

}  // namespace

// Zeroed slots are the starting state of the list. The last section remembered by
// character_upload_bones is kept separately and is not forgotten here.
void character_draw_forget_reports() { std::memset(reported, 0, sizeof reported); }

// Compares the text, so any pointer to an equal name will do, but it must not be null. The index
// found is also the value in character_kind.
int character_kind_member(const char* kind) {
  for (int i = 0; i < 3; ++i)
    if (std::string_view(kind_words[i].name) == kind) return i;
  return -1;
}

void character_draw(character_kind kind, qn_kind_node& node) {
  // The table row and the layout chosen below must belong to the same kind, or maps and constants
  // would land where its programs do not look for them.
  const character_words& k = kind_words[static_cast<int>(kind)];
  switch (kind) {
    case character_kind::quellan:
      character_body<quellan_layout>(k, node);
      return;
    case character_kind::phatchar:
      character_body<phatchar_layout>(k, node);
      return;
    case character_kind::phatcharnormal:
      character_body<phatcharnormal_layout>(k, node);
      return;
  }
}

const environment_state* character_draw_environment(const char* kind, const qn_kind_node& node) {
  // The instance is tested before its mesh is read, and evaluation stops at the first null.
  if (node.material == nullptr || node.section == nullptr || node.instance == nullptr ||
      node.instance->mesh == nullptr || nglGetCurrentScene() == nullptr || nglDevice == nullptr) {
    if (first_report_of(kind, 1))
      debug_printf("%s: a node without its material, section, mesh or scene is not drawn.\n", kind);
    return nullptr;
  }
  // Set by the lookup to tell whether the environment is the instance's own; false together with a
  // non-null result means the scene's was taken.
  bool own = false;
  const environment_state* environment = phat_draw_environment(node.instance, &own);
  // These kinds are placed with their environment; one without is lit as
  // the scene is rather than read through nothing.
  if (!own && environment != nullptr && first_report_of(kind, 2))
    debug_printf("%s: an instance drawn without its lighting environment is lit by the scene's.\n", kind);
  if (environment == nullptr && first_report_of(kind, 3))
    debug_printf("%s: neither the instance nor the scene carries a lighting environment; it is not drawn.\n", kind);
  return environment;
}

void character_bind_programs(const char* kind, size_t pixel_program) {
  // Either list may be shorter than needed. A null program is then bound instead of reading past
  // the end; index 2, for example, needs at least three pixel programs.
  const ngl_kind_shaders programs = ngl_kind_shader_handles(kind);
  nglSetD3DVertexShader(programs.vertex.empty() ? nullptr : programs.vertex[0]);
  nglSetD3DPixelShader(programs.pixel.size() > pixel_program ? programs.pixel[pixel_program] : nullptr);
}

void character_upload_bones(const char* kind, const nglMeshInstance* instance, const nglMeshSection* section) {
  if (section->bone_count > character_bone_limit) {
    // Bones past the palette would overwrite the constants that follow it.
    static const nglMeshSection* reported = nullptr;
    if (reported != section)
      debug_printf("%s: a section of %u bones is drawn with its first %u; the palette holds no more.\n", kind,
                   section->bone_count, character_bone_limit);
    reported = section;
  }
  // The limit is passed whatever the section's count. Each bone takes three registers, so 3 bones
  // upload 9 rows, while 64 or 65 upload 192.
  nglSetVertexShaderMatrix(0, instance, section, character_bone_limit);
}

// Splits the (scale, offset) pairs: vectors 0 and 2 receive the scales, 1 and 3 the offsets in the
// same components. With first = 16, opacity's words 18 and 19 become the x of vectors 2 and 3.
void character_put_channels(material_animation_context& state, const uint32_t* words, int first) {
  auto f = [&](int i) { return word_float(words, first + i); };
  // Pairs from the channel words: diffuse 0, opacity 2, specularity 4,
  // specular exponent 6, reflectivity 8, emissive 10, ambience 12.
  state.texture_vectors[0] = {f(0), f(10), f(12), f(6)};
  state.texture_vectors[1] = {f(1), f(11), f(13), f(7)};
  state.texture_vectors[2] = {f(2), f(4), f(8), 0.0f};
  state.texture_vectors[3] = {f(3), f(5), f(9), 0.0f};
  // Words 14 and 15 are stored already rearranged: a = 0.25 and b = 0.5 give (-0.25, -0.25, 0.5,
  // 0.5).
  state.fresnel = {-f(14), -f(14), 1.0f - f(15), 1.0f - f(15)};
}

bool character_opacity_skips(const material_animation_context& state) {
  // The sum is made in double so that float rounding does not shift the cut of about 0.00392.
  // Scale 0.001 with offset 0.002 is skipped, with offset 0.003 it is drawn, and a sum equal to
  // the cut is drawn.
  return double(state.texture_vectors[2].x) + double(state.texture_vectors[3].x) < character_opacity_cut;
}

matrix4x4 character_colour_matrix(const material_animation_context& state, const matrix4x4& environment,
                                  const nglMeshInstance* instance) {
  matrix4x4 m = lod_colour_matrix(state.diffuse_colour_matrix, environment);
  // Forces the matrix affine whatever the product left in its fourth column.
  for (int r = 0; r < 4; ++r) m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  uint32_t value = 0;
  // The tint parameter's value is itself the address of four floats, so 0 means no tint and must
  // not be followed.
  if (!mesh_params_registered() || !ngl_instance_value(instance->instance_data, mesh_param.tint, &value) || value == 0)
    return m;
  const float* tint = reinterpret_cast<const float*>(static_cast<uintptr_t>(value));
  // A tint above 100 is an absolute colour scale, in thousandths.
  if (!(tint[0] > 100.0f || tint[1] > 100.0f || tint[2] > 100.0f || tint[3] > 100.0f)) return m;
  // The product computed above is discarded. The fourth component can trigger this branch but is
  // not used as a scale, so (0, 0, 0, 101) gives black, while (500, 250, 1000, 0) gives 0.5, 0.25
  // and 1.
  m.set_identity();
  for (int c = 0; c < 3; ++c) m.m[c][c] = tint[c] / 1000.0f;
  return m;
}

vector4 character_inverse_size(const nglTexture* texture, const void* material, const char* kind, uint32_t* w,
                               uint32_t* h) {
  // The default texture may be null too; the sizes are then 0 and take the path of an empty
  // texture.
  if (texture == nullptr) texture = ngl_default_texture;
  *w = texture != nullptr ? texture->width : 0;
  *h = texture != nullptr ? texture->height : 0;
  if ((*w == 0 || *h == 0) && first_report_of(material))
    debug_printf("%s: a material's height texture has size %u x %u; its relief is flat along the empty side.\n",
                 kind, *w, *h);
  // A 256 x 128 texture gives 0.00390625 and 0.0078125. The sizes also go back through w and h for
  // the caller.
  return {*w != 0 ? float(1.0 / *w) : 0.0f, *h != 0 ? float(1.0 / *h) : 0.0f, 0.0f, 0.0f};
}

void character_relief_rows(vector4* rows, const material_animation_context& state, const nglTexture* height,
                           const void* material, const char* kind) {
  const float h = state.phat_height_band[0], m = state.phat_height_band[1], f = state.reserved_float;
  uint32_t w = 0, hh = 0;
  // Comes first because it fills w and hh, which the last row needs.
  rows[2] = character_inverse_size(height, material, kind, &w, &hh);
  rows[0] = vector4(m, 0.0f, 0.0f, 0.0f);
  // A tiling of 0 gives an inverse of 0 instead of a division by zero.
  rows[1] = vector4(m != 0.0f ? 1.0f / m : 0.0f, 0.0f, 0.0f, 0.0f);
  // Normal factor 2, height scale 0.5 and a 256 x 128 texture give 2 * 2 * 0.5 * 256 = 512 and,
  // for the other side, 256.
  rows[3] = vector4(float(2.0 * f * h * w), float(2.0 * f * h * hh), 1.0f, 0.0f);
}

void character_bind_map(uint32_t stage, const nglTexture* texture, uint32_t address) {
  // The texture is passed on even when null, so the stage does not keep the map of an earlier
  // draw.
  nglSetTexture(stage, const_cast<nglTexture*>(texture));
  nglSetSamplerAddress(stage, address, address);
  nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
}

void character_bind_environment(uint32_t stage, const nglTexture* texture) {
  // A null texture has no flags to read and is bound with WRAP.
  const bool clamp = texture != nullptr && (texture->flags & 2u) != 0;
  character_bind_map(stage, texture, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
}
