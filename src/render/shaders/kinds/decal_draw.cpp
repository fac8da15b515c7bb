/*
 * Draws decals of two base and decal layers, in a rigid form (qn_decal) and a skinned one
 * (qn_decalchar). Both get their inputs from draw_inputs, build and animate a material state,
 * gather lighting and fill their pixel constants through put_pixel_rows. The rigid form picks one
 * of eight pixel programs from the environment, horizon and gobo bits; the register layout, the
 * sampler stages and the number of uploaded rows must all follow that choice. The skinned form has
 * one fixed layout with everything present, and uploads its bones after its vertex block. The
 * small functions at the end compute variants and layer matrices and keep no state.
 */
#include "render/shaders/kinds/decal_draw.h"

#include <string_view>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/materials/material_params.h"
#include "render/materials/nodes/transform_nodes.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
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
// D3DBLEND_DESTALPHA and D3DBLENDOP_REVSUBTRACT, which the device header
// does not name.
constexpr uint32_t blend_dest_alpha = 7, blend_op_reverse_subtract = 3;
// Index of the material word that holds the address of the QNDecalParam.
constexpr int param_word = 6;

// Reads a 32-bit word as an address. There is no test for a negative index, so callers must pass a
// real one; a word of 0 gives null.
template <class T>
T* word_pointer(const uint32_t* words, int word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(words[word]));
}

// The material's default maps (base colour, base normal, decal colour,
// decal normal) by kind; the first is also the state's texture.
constexpr int default_maps[2][4] = {{8, 9, 10, 11}, {7, 8, 9, 10}};

// Expands twelve floats, four rows of three, into an affine matrix. Floats 9 to 11 become the
// fourth row, the translation, and the w column is always (0, 0, 0, 1).
matrix4x4 from_rows(const float* f) {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] = f[3 * r], m.m[r][1] = f[3 * r + 1], m.m[r][2] = f[3 * r + 2];
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return m;
}
// Works on a copy passed by value, so the caller's matrix keeps its own fourth column.
matrix4x4 affine_copy(matrix4x4 m) {
  for (int r = 0; r < 4; ++r) m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  return m;
}
// Callers pass 3 rows where a fourth would run into the next constant.
void put_rows(vector4* image, int first, const matrix4x4& m, int rows = 4) {
  for (int r = 0; r < rows; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}
vector4 four(const float* f) { return {f[0], f[1], f[2], f[3]}; }

// Uses the slots of character_put_channels: vectors 0 and 2 are scales and become 1, vectors 1 and
// 3 are offsets and become 0, so every channel starts unchanged. Opacity, for example, starts at 1
// + 0 = 1.
void unit_pairs(material_animation_context& state) {
  state.texture_vectors[0] = state.texture_vectors[2] = vector4(1, 1, 1, 1);
  state.texture_vectors[1] = state.texture_vectors[3] = vector4(0, 0, 0, 0);
}

// Gives a stage the renderer's default texture when the wanted one is missing.
const nglTexture* or_default(const nglTexture* t) { return t != nullptr ? t : ngl_default_texture; }

// The four layer maps from `stage` on, each with its layer's address mode.
void bind_layer_maps(const QNDecalParam& param, const uint32_t* words, int kind, uint32_t stage, uint32_t min,
                     uint32_t mag, uint32_t mip) {
  for (int i = 0; i < 4; ++i) {
    // i / 2 chooses the layer and i % 2 its colour or normal map. i = 3 is the decal's normal map,
    // whose default is word 11 for qn_decal and word 10 for qn_decalchar.
    const DecalLayer& layer = param.layers[i / 2];
    const texture_ref& ref = i % 2 == 0 ? layer.colour : layer.normal;
    // The layer's own texture wins over the material's default. If both are missing, null is
    // bound.
    const nglTexture* map = ref.texture != nullptr ? ref.texture : word_pointer<nglTexture>(words, default_maps[kind][i]);
    const uint32_t address = decal_address_mode(layer.address_mode);
    nglSetTexture(stage + i, const_cast<nglTexture*>(map));
    nglSetSamplerAddress(stage + i, address, address);
    nglSetSamplerFilter(stage + i, min, mag, mip, 1);
  }
}

// The blend of a translucent decal by its mode; any other mode leaves the
// blend states as the previous draw left them.
void decal_blend(uint32_t mode) {
  // Ordinary mixing by source alpha: source 0.5 at alpha 0.5 over 0.8 gives 0.25 + 0.4 = 0.65.
  if (mode == 1) nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD);
  // Adds the source, weighted by its alpha, and keeps the target in full.
  if (mode == 2) nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, D3DBLENDOP_ADD);
  // Subtracts the weighted source from the target: 0.8 - 0.5 * 0.5 = 0.55, so the decal darkens.
  if (mode == 3) nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, blend_op_reverse_subtract);
}

// The pixel rows of a variant (environment bit E, horizon bit H); the
// tinted form is qn_decalchar's.
template <bool E, bool H>
struct decal_pixel_layout {
  // The environment form puts three rows of the local matrix at c37 and moves the rest up by 3;
  // the horizon adds 9 rows before the effects. With both, base is 40, effects 59 and the total
  // 68; with neither, they are 37, 47 and 56.
  static constexpr uint32_t base = E ? 40 : 37, effects = base + 10 + (H ? 9 : 0), rows = effects + 9;
};

// Fills the block but uploads nothing. The Tinted form writes its horizon at the fixed register
// c50, which equals base + 10 when E is set, so it has to be used with E and H both true.
template <bool E, bool H, bool Tinted>
void put_pixel_rows(kind_images::qn_decal_ps& ps, object_lighting& lighting, const material_animation_context& state,
                    const QNDecalParam& param, const matrix4x4& colour, const environment_state& environment,
                    const matrix4x4& local, float translucent, bool gobo) {
  using L = decal_pixel_layout<E, H>;
  vector4* p = ps.slot;
  if constexpr (E) put_rows(p, 37, affine_copy(local), 3);
  if constexpr (E)
    for (int r = 37; r < 40; ++r) p[r].w = 0.0f;
  // The ten rows from base on are eye, ambient, fresnel, translucent flag, rim lighting, shadow,
  // three of fog and this exposure. They are written out of order, so check the offsets before
  // adding one.
  p[L::base + 9] = vector4(environment.exposure, 0, 0, 0);
  // The two layers' colour matrices take c29 to c32 and c33 to c36, which is why nothing variable
  // starts below c37.
  put_rows(p, 29, decal_layer_colour_matrix(param.layers[0], colour));
  put_rows(p, 33, decal_layer_colour_matrix(param.layers[1], colour));
  const uint32_t e = L::effects;
  // The nine effect rows are grouped by use after the first four: two effect rows per layer, then
  // both normal_mad, then both alpha_mad, with alpha_mad2 last.
  for (int l = 0; l < 2; ++l) {
    p[e + 2 * l] = four(param.layers[l].effect0);
    p[e + 2 * l + 1] = four(param.layers[l].effect1);
    p[e + 4 + l] = four(param.layers[l].normal_mad);
    p[e + 6 + l] = four(param.layers[l].alpha_mad);
  }
  p[e + 8] = four(param.alpha_mad2);
  p[L::base + 2] = four(param.fresnel);
  p[L::base + 3] = vector4(translucent, 0, 0, 0);
  p[L::base + 4] = state.rim_lighting;
  p[L::base] = vector4(lighting.eye_position.x, lighting.eye_position.y, lighting.eye_position.z, 0.0f);
  constant_fillers::fog_colours<L::base + 6>{}(lighting, ps);
  constant_fillers::ambient_irradiance<L::base + 1>{}(lighting, ps);
  // Has to follow the filler, so that whatever it left in w is cleared.
  p[L::base + 1].w = 0.0f;
  // The gobo's stage is a layer map's in the variants without it.
  if (gobo) lighting_context_bind_gobo(lighting, ps, E ? 4 : 3);
  lighting_context_put_special_effects_matrix(lighting, ps);
  if constexpr (Tinted) {
    lighting_context_put_tinted_horizon_ps50(lighting, ps, environment.ambient_colour_matrix,
                                             environment.light_colour_matrix);
    lighting_context_put_tinted_lights_ps13(lighting, ps, environment.light_colour_matrix, 4);
  } else {
    // Without the horizon bit its nine rows do not exist in the layout, and writing them would
    // overwrite the effect rows.
    if constexpr (H) constant_fillers::horizon_copy<L::base + 10>{}(lighting, ps);
    lighting_context_put_lights_ps13(lighting, ps, 4);
  }
  texture_binders::shadow_maps<3, L::base + 5>{}(ps, 1, 2);
}

// The environment to draw with and the material's parameters; null when
// the draw cannot be made (reported).
const environment_state* draw_inputs(const qn_kind_node& node, const char* kind, const QNDecalParam** param) {
  // Runs first, so node.material is known to be non-null when the parameter word is read below.
  const environment_state* environment = character_draw_environment(kind, node);
  if (environment == nullptr) return nullptr;
  *param = word_pointer<const QNDecalParam>(reinterpret_cast<const uint32_t*>(node.material), param_word);
  if (*param == nullptr) {
    // One flag serves both kinds: after the first report, a decal of either kind without
    // parameters is left out silently.
    static bool reported = false;
    if (!reported) debug_printf("%s: a material without its decal parameters is not drawn.\n", kind);
    reported = true;
    return nullptr;
  }
  return environment;
}

// Sets the render states, fills and uploads the pixel constants, draws the section and puts the
// states back. The programs, textures and vertex constants must already be in place.
template <bool E, bool H>
void decal_pixel_side(kind_images::qn_decal_ps& ps, object_lighting& lighting, const material_animation_context& state,
                      const QNDecalParam& param, const matrix4x4& colour, const environment_state& environment,
                      const matrix4x4& local, const qn_kind_node& node, bool gobo) {
  float translucent = 0.0f;
  nglSetCullMode(D3DCULL_CW);
  nglSetRenderStateCached(rs::alpha_test_enable, 0);
  if (node.translucent == 0) {
    nglDisableAlphaBlend();
  } else {
    // Tests the animated state, so an animation can fade the decal out completely. Returning here
    // leaves the vertex constants uploaded but draws nothing.
    if (character_opacity_skips(state)) return;
    translucent = 1.0f;
    decal_blend(param.blend_mode);
  }
  put_pixel_rows<E, H, false>(ps, lighting, state, param, colour, environment, local, translucent, gobo);
  // Uploads just the rows this variant's layout uses, such as 56 without environment and horizon
  // or 68 with both.
  nglDevice->SetPixelShaderConstantF(0, &ps.slot[0].x, decal_pixel_layout<E, H>::rows);
  // Two four-bit fields are read from this value. With 0x25 the low one is 5, which selects the
  // separate blend, and the next is 2, which gives two steps of depth bias.
  const uint32_t flags = node.instance->draw_kind;
  // Comes after the blend choice above because it replaces it, for opaque and translucent nodes
  // alike.
  if ((flags & 15u) == 5)
    nglSetSeparateBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLEND_ZERO, blend_dest_alpha, D3DBLENDOP_ADD,
                        D3DBLENDOP_ADD);
  nglSetDepthBias(0.0f, static_cast<float>((flags >> 4) & 15u) * phat_depth_bias_step);
  nglRenderSection(node.section);
  // Bias and blending persist on the device, so both are put back for whatever is drawn next.
  nglSetDepthBias(0.0f, 0.0f);
  nglDisableAlphaBlend();
}

// The vertex side is finished and uploaded first, since it is the same for every variant. The
// variant is chosen afterwards, because it depends on the gobo found by the gather.
void qn_decal_body(qn_kind_node& node) {
  const QNDecalParam* param = nullptr;
  const environment_state* environment = draw_inputs(node, "qn_decal", &param);
  if (environment == nullptr) return;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglScene* scene = nglGetCurrentScene();

  material_animation_context state;
  cowbell_state_begin_draw(state, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node.section)));
  state.diffuse_texture = word_pointer<nglTexture>(words, default_maps[0][0]);
  // Has to come before the animation, which would otherwise have its channel changes overwritten
  // by the unit values.
  unit_pairs(state);
  apply_material_animation(word_pointer<const void>(words, qn_words::animation), instance, state);
  const matrix4x4 local = phat_draw_local(state, instance);
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);
  const lighting_options options = phat_gather_options(instance, local);
  object_lighting lighting;
  lighting.gather(instance, node.section, local, local_inverse, 0, options, true, 1);
  // Hands the animated channels to the special-effects filler, which is given the lighting but not
  // the state.
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];
  // The state's colour is applied first and the environment's after it; each layer's own transform
  // is later put in front of this product.
  const matrix4x4 colour = multiply_rounded(state.diffuse_colour_matrix, environment->surface_colour_matrix);

  const ngl_kind_shaders programs = ngl_kind_shader_handles("qn_decal");
  nglSetD3DVertexShader(programs.vertex.empty() ? nullptr : programs.vertex[0]);
  kind_images::qn_decal_vs vs{};
  vector4* v = vs.slot;
  const nglMesh& mesh = *instance->mesh;
  const float s = shadow_position_scale(mesh.sphere.w);
  // The centre of the mesh's sphere and the position scale, the same values the matrix p below is
  // built from.
  v[48] = vector4(mesh.sphere.x, mesh.sphere.y, mesh.sphere.z, s);
  matrix4x4 p;
  p.set_identity();
  // p turns stored positions into mesh space by scaling and then moving to the sphere's centre.
  // With a scale of 0.01 and a centre x of 1, a stored 100 becomes 2.
  p.m[0][0] = p.m[1][1] = p.m[2][2] = s;
  p.m[3][0] = mesh.sphere.x, p.m[3][1] = mesh.sphere.y, p.m[3][2] = mesh.sphere.z;
  // Vectors are rows here, so the product reads from left to right: unpack, place in the world,
  // project.
  put_rows(v, 36, multiply_rounded(multiply_rounded(p, local), nglGetSceneWorldToTarget(scene)));
  put_rows(v, 20, decal_layer_texture_matrix(param->layers[0], state));
  put_rows(v, 24, decal_layer_texture_matrix(param->layers[1], state));
  lighting_context_put_fog_volume(lighting, vs);
  lighting_context_put_ambient(lighting, vs);
  lighting_context_put_gobo_matrix(lighting, vs);
  v[46] = lighting.horizon_map_matrix_u;
  v[47] = lighting.horizon_map_matrix_v;
  shadow_put_cascade_matrices_vs28(vs, local);
  nglDevice->SetVertexShaderConstantF(0, &v[0].x, kind_images::qn_decal_vs::size);

  const bool horizon = options.map != nullptr;
  // A gobo counts when it has both a texture and a light; an index of -1 means no light uses it.
  const uint32_t variant =
      decal_variant(param->layers[0], param->layers[1], horizon,
                    lighting.gobo_texture != nullptr && lighting.gobo_light != -1);
  const bool env = (variant & 1u) != 0, gobo = (variant & 4u) != 0;
  // A variant beyond the kind's list binds no pixel program instead of reading past the end.
  nglSetD3DPixelShader(programs.pixel.size() > variant ? programs.pixel[variant] : nullptr);
  // The environment and the gobo each take a stage from 3 on, and the layer maps start after them.
  // Variant 5, environment and gobo, puts them at 5 to 8; variant 2, horizon alone, at 3 to 6.
  const uint32_t first_map = 3 + (env ? 1 : 0) + ((variant & 4u) != 0 ? 1 : 0);
  // The filters come from the material state here, while the skinned form always uses linear ones.
  bind_layer_maps(*param, words, 0, first_map, state.mip_filter, state.filter_2, state.filter_3);
  // Stage 0 is set just for the variants that have a horizon map; the others leave it as it was.
  if (horizon) {
    nglSetTexture(0, const_cast<nglTexture*>(or_default(options.map->texture)));
    nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
  }
  if (env) {
    nglSetTexture(3, const_cast<nglTexture*>(or_default(param->environment.texture)));
    nglSetSamplerFilter(3, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
    nglSetSamplerAddress(3, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  }
  kind_images::qn_decal_ps ps{};
  // Environment and horizon move registers, so they are template arguments. The gobo changes a
  // stage but no row, so it stays a run-time flag.
  if (env && horizon)
    decal_pixel_side<true, true>(ps, lighting, state, *param, colour, *environment, local, node, gobo);
  else if (env)
    decal_pixel_side<true, false>(ps, lighting, state, *param, colour, *environment, local, node, gobo);
  else if (horizon)
    decal_pixel_side<false, true>(ps, lighting, state, *param, colour, *environment, local, node, gobo);
  else
    decal_pixel_side<false, false>(ps, lighting, state, *param, colour, *environment, local, node, gobo);
}

// The layout does not vary: environment, gobo and horizon rows are always present, so there is a
// single pixel program and no variant to compute.
void qn_decalchar_body(qn_kind_node& node) {
  const QNDecalParam* param = nullptr;
  const environment_state* environment = draw_inputs(node, "qn_decalchar", &param);
  if (environment == nullptr) return;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglScene* scene = nglGetCurrentScene();

  character_bind_programs("qn_decalchar", 0);
  material_animation_context state;
  cowbell_state_begin_draw(state, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node.section)));
  nglSetCullMode(D3DCULL_CW);
  nglSetRenderStateCached(rs::alpha_test_enable, 0);
  // The opacity is tested on the state as begun, before the material's
  // animation: its default pairs never skip.
  float translucent = 0.0f;
  // Blending follows the parameter's mode, not node.translucent as in the rigid form.
  if (param->blend_mode == 0) {
    nglDisableAlphaBlend();
  } else {
    if (character_opacity_skips(state)) return;
    translucent = 1.0f;
    decal_blend(param->blend_mode);
  }
  object_lighting lighting;
  state.diffuse_texture = word_pointer<nglTexture>(words, default_maps[1][0]);
  unit_pairs(state);
  apply_material_animation(word_pointer<const void>(words, qn_words::animation), instance, state);
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];
  // The layer maps always start at stage 5, because 3 is kept for the environment and 4 for the
  // gobo.
  bind_layer_maps(*param, words, 1, 5, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  nglSetTexture(3, const_cast<nglTexture*>(or_default(param->environment.texture)));
  nglSetSamplerFilter(3, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
  nglSetSamplerAddress(3, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);

  const matrix4x4 local = phat_draw_local(state, instance);
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);
  const lighting_options options = phat_gather_options(instance, local);
  if (options.map != nullptr) {
    nglSetTexture(0, const_cast<nglTexture*>(or_default(options.map->texture)));
    nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
  }
  // Everything that puts lighting into the two blocks comes after this call. The colour channels
  // stored in the lighting above are taken from the state instead.
  lighting.gather(instance, node.section, local, local_inverse, 0, options, true, 0);
  const matrix4x4 colour = multiply_rounded(state.diffuse_colour_matrix, environment->surface_colour_matrix);

  kind_images::qn_decal_ps ps{};
  // True for both E and H gives base 40, which puts the horizon rows at c50, where the tinted
  // filler writes them.
  put_pixel_rows<true, true, true>(ps, lighting, state, *param, colour, *environment, local, translucent, true);
  kind_images::qn_decalchar_vs vs{};
  vector4* v = vs.slot;
  // Skinned positions come in 1/512 steps with no centre.
  matrix4x4 position_scale;
  position_scale.set_identity();
  // A stored coordinate of 512 becomes 1.0. Unlike in the rigid form, this scale has its own rows
  // and is not multiplied into the clip matrix at 212.
  position_scale.m[0][0] = position_scale.m[1][1] = position_scale.m[2][2] = 1.0f / 512.0f;
  put_rows(v, 216, position_scale);
  put_rows(v, 212, multiply_rounded(local, nglGetSceneWorldToTarget(scene)));
  put_rows(v, 220, decal_layer_texture_matrix(param->layers[0], state));
  put_rows(v, 224, decal_layer_texture_matrix(param->layers[1], state));
  lighting_context_put_fog_volume_vs237(lighting, vs);
  lighting_context_put_tinted_ambient_vs192(lighting, vs, environment->ambient_colour_matrix);
  lighting_context_put_gobo_matrix_vs208(lighting, vs);
  v[242] = lighting.horizon_map_matrix_u;
  v[243] = lighting.horizon_map_matrix_v;
  shadow_put_cascade_matrices_vs228(vs, local);
  nglDevice->SetVertexShaderConstantF(0, &v[0].x, kind_images::qn_decalchar_vs::size);
  // The rows come from a qn_decal_ps block but are counted by qn_decalchar_ps, so the block must
  // hold at least that many.
  nglDevice->SetPixelShaderConstantF(0, &ps.slot[0].x, kind_images::qn_decalchar_ps::size);
  // Has to follow the vertex upload, which starts at c0 as well and would clear the palette; the
  // constants filled above start at c192, just past 64 bones of three rows.
  character_upload_bones("qn_decalchar", instance, node.section);
  nglRenderSection(node.section);
}

}  // namespace

// Compares the text of the name, which must not be null. The result matches the first index of
// default_maps: 0 rigid, 1 skinned.
int decal_kind_member(const char* kind) {
  if (std::string_view(kind) == "qn_decal") return 0;
  if (std::string_view(kind) == "qn_decalchar") return 1;
  return -1;
}

void decal_draw(decal_kind kind, qn_kind_node& node) {
  if (kind == decal_kind::decal)
    qn_decal_body(node);
  else
    qn_decalchar_body(node);
}

uint32_t decal_variant(const DecalLayer& base, const DecalLayer& decal, bool horizon, bool gobo) {
  // The fourth effect0 values of the two layers are added, and a sum other than 0 asks for the
  // environment map. 0.3 and 0 with a horizon map and no gobo give 1 + 2 = 3.
  const bool environment = base.effect0[3] + decal.effect0[3] != 0.0f;
  return (environment ? 1u : 0u) + (horizon ? 2u : 0u) + (gobo ? 4u : 0u);
}

matrix4x4 decal_layer_texture_matrix(const DecalLayer& layer, const material_animation_context& state) {
  matrix4x4 u = from_rows(layer.uv_transform);
  // The animation receives a copy of the authored matrix with the state's time and leaves its
  // result in the record. The layer itself is not changed, so each draw starts again from the
  // authored values.
  if (layer.uv_animation != nullptr) {
    uv_animation_record record{u, state.time};
    layer.uv_animation->apply(record);
    u = record.texture;
  }
  matrix4x4 q;
  q.set_identity();
  // Texture coordinates are stored in steps of 1/1024, so 512 becomes 0.5 before the layer's
  // transform and then the state's are applied.
  q.m[0][0] = q.m[1][1] = 1.0f / 1024.0f;
  return affine_copy(multiply_rounded(multiply_rounded(q, u), state.texture_transform));
}

// The twelve floats are applied before the colour matrix, and the fourth column is reset after the
// product.
matrix4x4 colour_rows_through(const float* twelve, const matrix4x4& colour) {
  return affine_copy(multiply_rounded(from_rows(twelve), colour));
}

matrix4x4 decal_layer_colour_matrix(const DecalLayer& layer, const matrix4x4& colour) {
  return colour_rows_through(layer.colour_transform, colour);
}

uint32_t decal_address_mode(uint32_t mode) {
  if (mode == 1) return D3DTADDRESS_CLAMP;
  if (mode == 2) return D3DTADDRESS_MIRROR;
  // Every value other than 1 and 2, including 0, repeats the texture.
  return D3DTADDRESS_WRAP;
}
