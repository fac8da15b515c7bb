/*
 * Draws a node of any of the four palette kinds through one template body, steered by a row of
 * material word positions and a layout type of constant registers. The body finds the environment,
 * loads the material's values into an animation state, turns one digit of the variation into a
 * palette row, gathers the lighting, fills a pixel and a vertex constant image, uploads both and
 * draws the section. A node without an environment or a palette, or one whose opacity says to skip
 * it, is left undrawn. The remaining functions answer questions about materials and meshes without
 * drawing.
 */
#include "render/shaders/kinds/palette_draw.h"

#include <bit>
#include <string_view>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/materials/material_params.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/fillers/texture_binders.h"
#include "render/shaders/kinds/character_draw.h"
#include "render/shaders/kinds/phat_draw.h"
#include "render/shaders/kinds/shadow_depth.h"

namespace {

namespace rs = ngl_cached_state;

// Takes the bits as they are, with no numeric conversion: 0x3F800000 reads as 1.0.
float word_float(const uint32_t* words, int word) { return std::bit_cast<float>(words[word]); }
template <class T>
const T* word_pointer(const uint32_t* words, int word) {
  // Material words hold addresses in 32 bits. A negative position means that the kind has no such
  // word and gives null, so nothing in front of the material is read.
  return word < 0 ? nullptr : reinterpret_cast<const T*>(static_cast<uintptr_t>(words[word]));
}

// Material words (layout A for all but qn_phat_palette_normal, layout B)
// and the kinds' sampler stages.
struct palette_words {
  const char* name;
  int map;    // height (relief kinds) or normal texture
  int micro;  // -1: none
  // Positions of words in the material, -1 where the kind has none; channels is the first word of
  // its block.
  int environment, flip_book, relief, channels;
  // The two kinds with a micro texture bind it at stage 6, so their index and palette textures
  // take 7 and 8; the others use 6 and 7.
  uint32_t index_stage, palette_stage;
};
// These positions are the same in all four kinds, so they stay out of the table.
constexpr int palette_pointer = 10, digit_selector = 12, gather_flag = 7;
// Indexed by the value of palette_kind, and entry 3 is named directly in palette_char_material, so
// the order must follow the enum.
constexpr palette_words kind_words[] = {
    {"qn_phat_palette", 14, 15, 16, 17, 25, 30, 7, 8},
    {"qn_phat_palette_normal", 14, -1, 15, 16, -1, 29, 6, 7},
    {"qn_phatpalettechar", 14, 15, 16, 17, 25, 30, 7, 8},
    {"qn_phatpalettecharnormal", 14, -1, 16, 17, -1, 30, 6, 7},
};

// Pixel registers past the lighting head (c0-c35), and the vertex side.
template <class Ps, class Vs, bool Skinned, int Forcecolor, int Eye, int Relief, int PaletteV>
struct layout {
  using ps_image = Ps;
  using vs_image = Vs;
  static constexpr bool skinned = Skinned;
  // All but forcecolor, relief and palette_v follow from Eye. qn_phatpalettechar has forcecolor at
  // 36, which moves its eye to 37, fresnel to 39 and rim to 41.
  static constexpr int forcecolor = Forcecolor, eye = Eye, ambient_direction = Eye + 1, fresnel = Eye + 2,
                       translucent = Eye + 3, rim = Eye + 4, relief = Relief, palette_v = PaletteV;
  // With Eye 36 the horizon lands on 46, the register that the filler of the unskinned branch is
  // named for; the skinned kinds pass the computed register instead, 47 for qn_phatpalettechar.
  static constexpr uint32_t shadow = Eye + 5, depthfog = Eye + 6, exposure = Eye + 9, horizon = Eye + 10;
};
using palette_layout = layout<kind_images::qn_phat_palette_ps, kind_images::qn_phat_palette_vs, false, 59, 36, 55, 60>;
using palette_normal_layout =
    layout<kind_images::qn_phat_palette_normal_ps, kind_images::qn_phat_palette_normal_vs, false, 55, 36, -1, 56>;
using palettechar_layout =
    layout<kind_images::qn_phatpalettechar_ps, kind_images::qn_phatpalettechar_vs, true, 36, 37, 56, 60>;
using palettecharnormal_layout =
    layout<kind_images::qn_phatpalettecharnormal_ps, kind_images::qn_phatpalettecharnormal_vs, true, 59, 36, -1, 55>;

void put_rows(vector4* image, int first, const matrix4x4& m, int rows = 4) {
  for (int r = 0; r < rows; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}
// Keeps the diagonal scale and the offset row: scale 2 with offset (0.5, 0) gives (2, 2, 0.5, 0).
// Any rotation in the matrix is dropped.
vector4 uv_scale_offset(const matrix4x4& t) { return {t.m[0][0], t.m[1][1], t.m[3][0], t.m[3][1]}; }

// Indices are never filtered: point sampling, wrapped.
void bind_point(uint32_t stage, const nglTexture* texture) {
  nglSetTexture(stage, const_cast<nglTexture*>(texture));
  nglSetSamplerAddress(stage, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  // A blend of index 10 and index 20 would be 15, an entry that neither texel asked for.
  nglSetSamplerFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 1);
}

template <class L>
void palette_body(const palette_words& k, qn_kind_node& node) {
  const environment_state* environment = character_draw_environment(k.name, node);
  if (environment == nullptr) return;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglMeshSection* section = node.section;
  nglScene* scene = nglGetCurrentScene();
  const PhatPalette* palette = word_pointer<PhatPalette>(words, palette_pointer);
  if (palette == nullptr) {
    // A static in a template exists once per layout, so each kind reports a missing palette once
    // and then skips such nodes silently.
    static bool reported = false;
    if (!reported) debug_printf("%s: a material without its palette is not drawn.\n", k.name);
    reported = true;
    return;
  }
  nglSetCullMode(D3DCULL_CW);
  character_bind_programs(k.name, 2);

  material_animation_context state;
  cowbell_state_begin_draw(state, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)));
  phat_put_flip_book(state, words, k.flip_book, scene->scene_time);
  if (k.relief >= 0) {
    // Reads words relief, relief + 1 and relief + 3, that is 25, 26 and 28 for the relief kinds.
    state.phat_height_band[0] = word_float(words, k.relief);
    state.phat_height_band[1] = word_float(words, k.relief + 1);
    state.reserved_float = word_float(words, k.relief + 3);
  }
  character_put_channels(state, words, k.channels);
  state.variation_copy = palette_digit(state.variation, words[digit_selector]);
  // Runs once the material's values are in the state, so it can change them. The palette digit is
  // stored before it and read after it, which lets an animation pick another row.
  apply_material_animation(word_pointer<void>(words, qn_words::animation), instance, state);
  const nglTexture* palette_texture = palette->palette.texture;
  // Without a palette texture the width is 0 and palette_row leaves the digit unwrapped.
  const int32_t row = palette_row(state.variation_copy, palette_texture != nullptr ? palette_texture->width : 0);

  typename L::ps_image ps{};
  typename L::vs_image vs{};
  vector4* p = ps.slot;
  vector4* v = vs.slot;
  p[L::exposure] = vector4(environment->exposure, 0.0f, 0.0f, 0.0f);
  put_rows(p, 29, character_colour_matrix(state, environment->surface_colour_matrix, instance));
  p[L::forcecolor] = vector4(0.0f, 0.0f, 0.0f, 0.0f);

  const matrix4x4 local = phat_draw_local(state, instance);
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);
  // The same local matrix serves the clip transform, the lighting and the shadow cascades, so the
  // three agree on where the object stands.
  const matrix4x4 to_clip = multiply_rounded(local, nglGetSceneWorldToTarget(scene));

  nglSetRenderStateCached(rs::alpha_test_enable, 0);
  if (node.translucent != 0) {
    // Leaves before lights are gathered or constants uploaded; the cull mode, programs and alpha
    // test set above stay set.
    if (character_opacity_skips(state)) return;
    nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD);
  } else {
    nglSetRenderStateCached(rs::alpha_blend_enable, 0);
  }
  p[L::translucent] = vector4(node.translucent != 0 ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);

  const lighting_options options = phat_gather_options(instance, local);
  // The default texture fills stage 0 when there is no map, so the stage does not keep the texture
  // of an earlier draw.
  nglSetTexture(0, options.map != nullptr ? options.map->texture : ngl_default_texture);
  nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
  object_lighting lighting;
  lighting.gather(instance, section, local, local_inverse, words[gather_flag] != 0 ? 1u : 0u, options, true, 0);

  bind_point(k.index_stage, palette->index.texture);
  bind_point(k.palette_stage, palette_texture);
  vector4 palette_row_values[3];
  palette_rows(palette_row_values, palette->palette, row);
  // Three rows and the index texture's inverse size fill four registers in a row, 60 to 63 for
  // qn_phat_palette.
  for (int r = 0; r < 3; ++r) p[L::palette_v + r] = palette_row_values[r];
  uint32_t w = 0, h = 0;
  p[L::palette_v + 3] = character_inverse_size(palette->index.texture, words, k.name, &w, &h);

  // These rows reach the pixel image through lighting_context_put_special_effects_matrix further
  // down, so they must be in place before that call.
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];
  p[L::fresnel] = state.fresnel;
  character_bind_environment(3, word_pointer<nglTexture>(words, k.environment));
  p[L::rim] = state.rim_lighting;
  character_bind_map(5, word_pointer<nglTexture>(words, k.map));
  if (k.micro >= 0) character_bind_map(6, word_pointer<nglTexture>(words, k.micro));
  // Compiled out for the layouts with relief -1, where the pointer would lie before the image.
  if constexpr (L::relief >= 0)
    character_relief_rows(p + L::relief, state, word_pointer<nglTexture>(words, k.map), words, k.name);

  // Three rows give the axes without the translation. A fourth would land on register 36, which
  // belongs to the eye or, for qn_phatpalettechar, to forcecolor.
  put_rows(p, 33, local, 3);
  for (int r = 33; r < 36; ++r) p[r].w = 0.0f;
  p[L::eye] = vector4(lighting.eye_position.x, lighting.eye_position.y, lighting.eye_position.z, 0.0f);
  constant_fillers::fog_colours<L::depthfog>{}(lighting, ps);
  p[L::ambient_direction] =
      vector4(lighting.ambient_direction.x, lighting.ambient_direction.y, lighting.ambient_direction.z, 0.0f);
  lighting_context_put_irradiance(lighting, ps);
  // The skinned kinds pass the environment's colour matrices to the light and horizon fillers; the
  // others use fillers that take no matrix.
  if constexpr (L::skinned) {
    lighting_context_put_tinted_lights_ps13(lighting, ps, environment->light_colour_matrix, 4);
    constant_fillers::horizon_grade<L::horizon>{}(lighting, ps, environment->ambient_colour_matrix,
                                                  environment->light_colour_matrix);
  } else {
    lighting_context_put_lights_ps13(lighting, ps, 4);
    lighting_context_put_horizon_ps46(lighting, ps);
  }
  lighting_context_bind_gobo(lighting, ps, 4);
  lighting_context_put_special_effects_matrix(lighting, ps);
  texture_binders::shadow_maps<3, L::shadow>{}(ps, 1, 2);
  // Sends the whole image from register 0, so every pixel filler has to run before this line.
  nglDevice->SetPixelShaderConstantF(0, &p[0].x, L::ps_image::size);

  const nglMesh& mesh = *instance->mesh;
  if constexpr (L::skinned) {
    v[233] = vector4(0.0f, 0.0f, 0.0f, 0.0f);  // forcetint off
    v[225] = uv_scale_offset(state.texture_transform);
    put_rows(v, 208, to_clip);
    lighting_context_put_tinted_ambient_char_vs192(lighting, vs, environment->ambient_colour_matrix);
    lighting_context_put_fog_volume_vs226(lighting, vs);
    lighting_context_put_gobo_matrix_vs220(lighting, vs);
    v[231] = lighting.horizon_map_matrix_u;
    v[232] = lighting.horizon_map_matrix_v;
    shadow_put_cascade_matrices_vs212(vs, local);
  } else {
    v[33] = uv_scale_offset(state.texture_transform);
    put_rows(v, 20, to_clip);
    lighting_context_put_ambient_vs0(lighting, vs);
    lighting_context_put_fog_volume_vs34(lighting, vs);
    lighting_context_put_gobo_matrix(lighting, vs);
    v[39] = lighting.horizon_map_matrix_u;
    v[40] = lighting.horizon_map_matrix_v;
    shadow_put_cascade_matrices_vs24(vs, local);
    v[41] = vector4(mesh.sphere.x, mesh.sphere.y, mesh.sphere.z, shadow_position_scale(mesh.sphere.w));
  }
  nglDevice->SetVertexShaderConstantF(0, &v[0].x, L::vs_image::size);
  // The image just sent starts at register 0 and holds at least register 233, so bones uploaded
  // before it would be overwritten wherever they fall in that range.
  if constexpr (L::skinned) character_upload_bones(k.name, instance, section);
  nglRenderSection(section);
}

}  // namespace

// True for qn_phatpalettecharnormal alone, entry 3 of the table; the other three palette kinds
// give false, as do a null material, one without a shader and a kind that is not registered.
bool palette_char_material(const nglMaterial* material) {
  if (material == nullptr || material->shader == nullptr) return false;
  static const named_hash name(kind_words[3].name);
  // The hash is kept but the shader is looked up on each call, so the answer follows the registry
  // when it is cleared and filled again.
  nglShader* shader = nglFindShader(ngl_shader_registry, name);
  return shader != nullptr && material->shader == shader;
}

// Gives the raw selector word, not the digit it selects. When the answer is false, *value is left
// untouched.
bool palette_material_value(const nglMaterial* material, uint32_t* value) {
  if (!palette_char_material(material)) return false;
  *value = reinterpret_cast<const uint32_t*>(material)[digit_selector];
  return true;
}

// One section of the kind above without a palette makes the whole mesh undrawable. A null mesh or
// one without sections counts as drawable, and palettes of the other kinds are not looked at here.
bool palette_mesh_drawable(const nglMesh* mesh) {
  if (mesh == nullptr || mesh->sections == nullptr) return true;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    const nglMeshSection* section = mesh->sections[i].section;
    if (section == nullptr || !palette_char_material(section->material)) continue;
    if (word_pointer<PhatPalette>(reinterpret_cast<const uint32_t*>(section->material), palette_pointer) == nullptr)
      return false;
  }
  return true;
}

// Gives the index in kind_words, or -1 for another name. The comparison is exact, and kind must
// not be null because a string_view is made from it.
int palette_kind_member(const char* kind) {
  for (int i = 0; i < 4; ++i)
    if (std::string_view(kind_words[i].name) == kind) return i;
  return -1;
}

// Variation 0x321 with selector 1 gives 2. The shift is kept below 32, so selector 8 comes round
// to digit 0 again, and the mask removes any sign bits that the shift brings in.
uint32_t palette_digit(uint32_t variation, uint32_t selector) {
  return static_cast<uint32_t>(static_cast<int32_t>(variation) >> ((4u * selector) & 31u)) & 15u;
}

// A row takes two texels of the width: 16 texels make 8 rows, and value 11 wraps to row 3. A width
// of 0 or 1 makes no rows, and the value is returned as it is to avoid dividing by zero.
int32_t palette_row(uint32_t value, uint32_t width) {
  const int32_t rows = static_cast<int32_t>(width / 2);
  const int32_t r = static_cast<int32_t>(value);
  return rows > 0 ? r % rows : r;
}

// Row r uses texel columns 2r and 2r + 1, addressed at their centres: row 3 of a 16-texel width
// gives 6.5 / 16 and 7.5 / 16. Down the other axis, an index of 1.0 with an inverse height of
// 1/256 gives 255 / 256 plus the half texel 0.5 / 256, the centre of the last entry.
void palette_rows(vector4 out[3], const texture_ref& palette, int32_t row) {
  const float* e = texture_size_record_of(palette.size_class).inverse;
  out[0] = vector4(0.0f, e[1] * 255.0f, 0.0f, e[3]);
  out[1] = vector4(e[0] * (2.0f * float(row) + 0.5f), e[1] * 0.5f, 0.0f, e[3]);
  out[2] = vector4(e[0] * (2.0f * float(row) + 1.5f), e[1] * 0.5f, 0.0f, e[3]);
}

// The layouts are types, so the run-time kind is turned into one of four instantiations here. The
// value indexes kind_words before the switch sees it, so it must be one of the four.
void palette_draw(palette_kind kind, qn_kind_node& node) {
  const palette_words& k = kind_words[static_cast<int>(kind)];
  switch (kind) {
    case palette_kind::palette:
      palette_body<palette_layout>(k, node);
      return;
    case palette_kind::palette_normal:
      palette_body<palette_normal_layout>(k, node);
      return;
    case palette_kind::palettechar:
      palette_body<palettechar_layout>(k, node);
      return;
    case palette_kind::palettecharnormal:
      palette_body<palettecharnormal_layout>(k, node);
      return;
  }
}
