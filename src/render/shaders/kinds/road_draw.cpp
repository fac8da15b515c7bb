/*
 * Draws one road section by filling two blocks of shader constants on the stack and sending each
 * to the device in one call just before the draw. Bad input ends the function before the first
 * device state is set, so a skipped node leaves the device as it found it. The section's place in
 * the shadow cascades is worked out first, because it selects the pixel program, the row offset of
 * every constant past c24, the shadow maps and the light matrices. Material animation comes next,
 * since the colour matrix, the local matrix and the lighting rows all read its result.
 */
#include "render/shaders/kinds/road_draw.h"

#include <cstddef>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/city/passes/shadows.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/scene_nodes/lod_render.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/fillers/texture_binders.h"
#include "render/shaders/kinds/phat_draw.h"
#include "render/shaders/kinds/shadow_depth.h"

namespace {

// Material words are 32 bits wide and some of them hold addresses. The value is widened through
// uintptr_t before it becomes a pointer, and a zero word comes back as null.
template <class T>
const T* word_pointer(const uint32_t* words, int word) {
  return reinterpret_cast<const T*>(static_cast<uintptr_t>(words[word]));
}
// Fills four consecutive slots, one matrix row each, so a matrix put at 20 takes c20 to c23 and
// the next free row is c24.
void put_rows(vector4* image, int first, const matrix4x4& m) {
  for (int r = 0; r < 4; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

// The material's seven maps, by their word after the diffuse one.
enum map : int { diffuse, specular, exponent, grunge, noise, micro, height };
// The enum value is an offset from the diffuse word, so its order must match the material's
// layout: height is 6, which reads word 8 + 6 = 14, the last one.
nglTexture* map_of(const uint32_t* words, map m) {
  return const_cast<nglTexture*>(word_pointer<nglTexture>(words, road_words::diffuse + m));
}

// A map with a side of no texels is reported once for its material; the
// few materials that carry one are remembered in a small ring.
void report_empty_map(const void* material) {
  // Materials are told apart by address alone. The seventeenth distinct material overwrites slot
  // 0, so the first one would be reported again if it is drawn after that.
  static const void* reported[16] = {};
  static unsigned next = 0;
  for (const void* r : reported)
    if (r == material) return;
  reported[next++ % 16] = material;
  debug_printf("qn_road: a material's map has a width or height of 0; its inverse size is taken as 0.\n");
}

// The pixel rows from c25 on move one up in the shadowed programs.
struct road_rows {
  // 0 for the unshadowed program and 1 for the shadowed ones, where c25 holds the shadow distance
  // and pushes the later rows up.
  int shift;
  int exposure() const { return 28 + shift; }
  // The first of three rows, micro, grunge and noise, so 38 to 40 are taken before the inverse
  // sizes start at 41.
  int micro_per_metre() const { return 38 + shift; }
  int inverse_sizes() const { return 41 + shift; }  // micro, grunge
  int bump() const { return 43 + shift; }
  int levels() const { return 44 + shift; }
  int grunge_low() const { return 45 + shift; }
  int height_inverse() const { return 46 + shift; }
};

void set_road_wrap(uint32_t stage) { nglSetSamplerAddress(stage, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP); }
void set_road_filter(uint32_t stage, uint32_t anisotropy) {
  nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, anisotropy);
}

}  // namespace

// A null texture counts as one with both sides 0. The flag is overwritten on each call, not
// accumulated, so a caller checking several maps must combine the results itself.
vector4 road_inverse_size(const nglTexture* texture, bool* zero) {
  const float w = texture != nullptr ? static_cast<float>(static_cast<int32_t>(texture->width)) : 0.0f;
  const float h = texture != nullptr ? static_cast<float>(static_cast<int32_t>(texture->height)) : 0.0f;
  *zero = w == 0.0f || h == 0.0f;
  return {w != 0.0f ? 1.0f / w : 0.0f, h != 0.0f ? 1.0f / h : 0.0f, 0.0f, 0.0f};
}

void road_draw(qn_kind_node& node) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglMeshSection* section = node.section;
  nglScene* scene = nglGetCurrentScene();
  if (words == nullptr || instance == nullptr || instance->mesh == nullptr || section == nullptr ||
      scene == nullptr || nglDevice == nullptr)
    return;
  bool own = false;
  const environment_state* environment = phat_draw_environment(instance, &own);

  // The cascades are tested with the section's centre placed in the world
  // and its radius as authored.
  const matrix4x4& m = instance->local_to_world;
  const auto& s = section->sphere;
  // Points are row vectors here: the centre multiplies the matrix from the left and the
  // translation comes from row 3.
  const vector3d centre(s.x * m.m[0][0] + s.y * m.m[1][0] + s.z * m.m[2][0] + m.m[3][0],
                        s.x * m.m[0][1] + s.y * m.m[1][1] + s.z * m.m[2][1] + m.m[3][1],
                        s.x * m.m[0][2] + s.y * m.m[1][2] + s.z * m.m[2][2] + m.m[3][2]);
  // The mask keeps the two cascade bits, so the cast can give nothing but one of the four named
  // cases.
  const auto shadow = static_cast<road_shadow_case>(shadow_cascades_test_sphere(centre, s.w) & 3u);
  const bool same = previous_node_is_same_class(node);

  const QNRoadParam* param = word_pointer<QNRoadParam>(words, road_words::params);
  if (param == nullptr) return;
  if (environment == nullptr) {
    static bool reported = false;
    if (!reported) debug_printf("qn_road: neither the instance nor the scene carries a lighting environment; not drawn.\n");
    reported = true;
    return;
  }

  nglSetCullMode(D3DCULL_CW);
  nglDisableAlphaTest();
  nglDisableAlphaBlend();

  material_animation_context state;
  // The state starts from the instance and the material's own diffuse map, and the animation is
  // then applied on top. It must be complete before the colour matrix, phat_draw_local and the
  // texture vectors are read from it below.
  cowbell_state_begin_draw(state, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)));
  state.diffuse_texture = map_of(words, diffuse);
  apply_material_animation(word_pointer<void>(words, qn_words::animation), instance, state);

  const ngl_kind_shaders programs = ngl_kind_shader_handles("qn_road");
  // The first and second cascade alone share program 1. What differs between them is the map bound
  // to stage 1 and the matrix put at c24, both chosen in the switch below.
  const size_t pixel = shadow == road_shadow_case::none ? 0 : shadow == road_shadow_case::both ? 2 : 1;
  // The list's size is checked before indexing, so a kind with too few programs gets a null shader
  // instead of a read past the end.
  nglSetD3DPixelShader(programs.pixel.size() > pixel ? programs.pixel[pixel] : nullptr);

  // Both images start zeroed, so a row that nothing below fills is uploaded as zeros and not as
  // stack contents.
  kind_images::qn_road_ps ps{};
  kind_images::qn_road_vs vs{};
  vector4* p = ps.slot;
  vector4* v = vs.slot;
  const road_rows rows{shadow == road_shadow_case::none ? 0 : 1};
  p[24] = vector4(0.0f, 0.0f, 0.0f, 0.0f);  // translucentFlag
  p[rows.exposure()] = vector4(environment->exposure, 0.0f, 0.0f, 0.0f);
  put_rows(p, 13, affine_w_column(multiply_rounded(state.diffuse_colour_matrix, environment->surface_colour_matrix)));

  const matrix4x4 local = affine_w_column(phat_draw_local(state, instance));
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);
  // With row vectors the local matrix comes first: a position goes to the world and then to the
  // target.
  const matrix4x4 to_clip = multiply_rounded(local, nglGetSceneWorldToTarget(scene));

  lighting_options options = phat_gather_options(instance, local);
  options.band = 0;
  if (options.map != nullptr) nglSetTexture(0, options.map->texture);
  object_lighting lighting;
  // Every lighting_context_put call below reads what this gathers, so it has to come before them.
  // The material's flag word is reduced to 0 or 1.
  lighting.gather(instance, section, local, local_inverse, words[road_words::gather_flag] != 0 ? 1u : 0u, options,
                  true, 0);

  // The record holds (scale, bias) pairs while the shader takes them apart: c17 and c18 get the
  // eight scales, c19 and c20 the eight biases. The scale of entry 4 therefore lands in c18.x.
  p[17] = vector4(param->tweak[0][0], param->tweak[1][0], param->tweak[2][0], param->tweak[3][0]);
  p[18] = vector4(param->tweak[4][0], param->tweak[5][0], param->tweak[6][0], param->tweak[7][0]);
  p[19] = vector4(param->tweak[0][1], param->tweak[1][1], param->tweak[2][1], param->tweak[3][1]);
  p[20] = vector4(param->tweak[4][1], param->tweak[5][1], param->tweak[6][1], param->tweak[7][1]);

  // Stages 1 and 2 are left out because the shadow maps go there.
  nglSetTexture(7, map_of(words, diffuse));
  nglSetTexture(5, map_of(words, specular));
  nglSetTexture(6, map_of(words, exponent));
  nglSetTexture(4, map_of(words, noise));
  nglSetTexture(3, map_of(words, grunge));
  nglSetTexture(8, map_of(words, micro));
  nglSetTexture(9, map_of(words, height));
  // Only states that are equal for every road material may go in this block, as it is skipped when
  // the previous node is of the same class. Anything read from the material belongs after it.
  if (!same) {
    set_road_wrap(0);
    nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
    for (uint32_t stage : {4u, 3u, 8u}) set_road_wrap(stage);
    for (uint32_t stage : {7u, 5u, 6u, 4u}) set_road_filter(stage, 4);
    for (uint32_t stage : {3u, 8u, 9u}) set_road_filter(stage, 1);
  }
  const uint32_t address = param->clamp_maps != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
  // Diffuse, specular, exponent and height follow the material, so this runs for each node. The
  // layers on stages 3, 4 and 8 stay wrapped because they repeat across the ground.
  for (uint32_t stage : {7u, 5u, 6u, 9u}) nglSetSamplerAddress(stage, address, address);

  p[23] = vector4(-1.0f, -1.0f, 1.0f, 1.0f);  // fresnel
  // The noise level fills x, z and w; the micro level is y alone.
  p[rows.levels()] = vector4(param->noise_diffuse_level, param->micro_diffuse_level, param->noise_diffuse_level,
                             param->noise_diffuse_level);
  p[rows.grunge_low()] = vector4(param->grunge_low[0], param->grunge_low[1], param->grunge_low[2], 1.0f);
  p[rows.bump()] = vector4(param->bump_scale[0], param->bump_scale[1], param->bump_scale[2], 0.0f);
  // Each call resets `empty`, so the results are gathered in `any_empty`. A material with several
  // empty maps still gives a single message.
  bool empty = false, any_empty = false;
  const vector4 micro_inverse = road_inverse_size(map_of(words, micro), &empty);
  any_empty |= empty;
  const vector4 grunge_inverse = road_inverse_size(map_of(words, grunge), &empty);
  any_empty |= empty;
  const vector4 noise_inverse = road_inverse_size(map_of(words, noise), &empty);
  any_empty |= empty;
  p[rows.height_inverse()] = road_inverse_size(map_of(words, height), &empty);
  any_empty |= empty;
  if (any_empty) report_empty_map(words);
  p[rows.inverse_sizes()] = micro_inverse;
  p[rows.inverse_sizes() + 1] = grunge_inverse;
  const int per_metre = rows.micro_per_metre();
  // Texels per metre times the inverse size gives map repeats per metre: 8 texels per metre on a
  // 64 wide map is 0.125, one repeat every 8 metres. An empty side gives 0, so the coordinate
  // stays finite.
  p[per_metre] = vector4(param->micro_density * micro_inverse.x, param->micro_density * micro_inverse.y, 0, 0);
  p[per_metre + 1] = vector4(param->grunge_density * grunge_inverse.x, param->grunge_density * grunge_inverse.y, 0, 0);
  p[per_metre + 2] = vector4(param->noise_density * noise_inverse.x, param->noise_density * noise_inverse.y, 0, 0);

  nglSetD3DVertexShader(programs.vertex.empty() ? nullptr : programs.vertex[0]);
  put_rows(v, 20, to_clip);
  // A single cascade uses stage 1 and the matrix rows from c24 whichever cascade it is, which is
  // what lets one program serve both. With no cascade, stages 1 and 2 keep whatever was bound
  // before.
  switch (shadow) {
    case road_shadow_case::both:
      bind_shadow_map(0, 1);
      bind_shadow_map(1, 2);
      p[25] = shadow_distance();
      shadow_put_cascade_matrices_vs24(vs, local);
      break;
    case road_shadow_case::second:
      bind_shadow_cascade1_ps25(ps, 1, 1);
      shadow_put_cascade1_matrix_vs24(vs, local);
      break;
    case road_shadow_case::first:
      bind_shadow_cascade0_ps25(ps, 1, 1);
      shadow_put_cascade0_matrix_vs24(vs, local);
      break;
    case road_shadow_case::none:
      break;
  }
  const nglMesh& mesh = *instance->mesh;
  // Uses the mesh's sphere, not the section's that was tested against the cascades. This is the
  // last of the 41 vertex rows.
  v[40] = vector4(mesh.sphere.x, mesh.sphere.y, mesh.sphere.z, shadow_position_scale(mesh.sphere.w));

  p[21] = vector4(lighting.eye_position.x, lighting.eye_position.y, lighting.eye_position.z, 0.0f);
  // The fog colour and horizon rows lie past c24, so their fillers must match the row shift. The
  // ambient direction at c22 lies below it and needs one version.
  if (rows.shift == 0) {
    lighting_context_put_fog_colors_ps25(lighting, ps);
    lighting_context_put_horizon_ps29(lighting, ps);
  } else {
    lighting_context_put_fog_colors_ps26(lighting, ps);
    lighting_context_put_horizon_ps30(lighting, ps);
  }
  lighting_context_put_ambient_direction_ps22(lighting, ps);
  // The animated texture vectors must be in the lighting context before the next call copies them
  // into the pixel rows.
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];
  lighting_context_put_special_effects_matrix(lighting, ps);
  lighting_context_put_fog_volume_vs33(lighting, vs);
  lighting_context_put_ambient_vs0(lighting, vs);
  lighting_context_put_horizon_map_vs38(lighting, vs);

  // The height inverse is the last row, at 46 or 47, which gives the counts 47 and 48. A row added
  // after it needs both counts raised.
  nglDevice->SetPixelShaderConstantF(0, &p[0].x, rows.shift == 0 ? 47u : 48u);
  nglDevice->SetVertexShaderConstantF(0, &v[0].x, kind_images::qn_road_vs::size);
  nglRenderSection(section);
}
