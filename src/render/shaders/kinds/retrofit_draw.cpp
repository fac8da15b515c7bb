/*
 * Draws one qn_retrofit node in a single pass and fixes up the parameter resource that names its
 * colour table. The draw checks its inputs before it touches device state, then binds programs and
 * textures while filling a vertex and a pixel constant image in memory. Lighting is gathered once
 * into a local object, from which the filler calls copy into the images, so the gather has to come
 * before them. Both images are uploaded whole just before the section is rendered, and the depth
 * bias and blending are reset afterwards.
 */
#include "render/shaders/kinds/retrofit_draw.h"

#include <cmath>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "render/render_game_services.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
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
#include "render/shaders/kinds/decal_draw.h"
#include "render/shaders/kinds/phat_draw.h"
#include "render/shaders/kinds/shadow_depth.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"

nglTexture* retrofit_environment_maps[2] = {};

namespace {

// D3DBLEND_DESTALPHA, which the device header does not name.
constexpr uint32_t blend_dest_alpha = 7;
constexpr uint32_t adjustment_library_type = 45, retrofit_param_type = 52;

// The material stores its maps as 32-bit words, widened here to pointers. The message flag is
// shared by every material and map, so only the first gap is reported.
nglTexture* map_or_default(const uint32_t* words, int word) {
  auto* map = reinterpret_cast<nglTexture*>(static_cast<uintptr_t>(words[word]));
  if (map != nullptr) return map;
  // A material that lacks one of its maps still draws, with the default in
  // its place, rather than sampling whatever the stage last held.
  static bool reported = false;
  if (!reported) debug_printf("qn_retrofit: a material without one of its four maps draws the default texture.\n");
  reported = true;
  return ngl_default_texture;
}

void bind_wrapped(uint32_t stage, nglTexture* map) {
  nglSetTexture(stage, map);
  nglSetSamplerAddress(stage, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);
}

// Copies `rows` matrix rows into consecutive registers from `first`. Passing 3 leaves the register
// after them free for another constant.
void put_rows(vector4* image, int first, const matrix4x4& m, int rows = 4) {
  for (int r = 0; r < rows; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

}  // namespace

// A table name that matches nothing loaded leaves the reference's target null.
void QNRetrofitParam::post_unmash() {
  first = 0;
  library.resolve(adjustment_library_type);
}

void QNRetrofitParam::release_members() {}

void install_retrofit_param_resource_handler() {
  resource_handler_table_set(retrofit_param_type, &make_resource_handler<mashable_resource_handler<QNRetrofitParam>>);
}

// The factor is 1/86400, turning seconds into days. For 64800 s the day is 0.75, which rounds to
// 1, overshoots and drops to 0, so the part is 0.75 and the slot is 1. Negative times work too:
// -43200 s gives -0.5, whole -1, part 0.5, slot 0.
int retrofit_environment_slot(float game_time) {
  const float day = game_time * 1.1574074051168282e-05f;
  // The whole days go by rounding to the nearest, one less when that
  // overshoots.
  float whole = std::nearbyint(day);
  if (whole > day) whole -= 1.0f;
  const float part = day - whole;
  return part > 0.25f && part < 0.75f ? 0 : 1;
}

void retrofit_draw(qn_kind_node& node) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(node.material);
  nglMeshInstance* instance = node.instance;
  nglMeshSection* section = node.section;
  nglScene* scene = nglGetCurrentScene();
  // The checks come before any state call, so a node turned away here leaves the device as it was.
  if (words == nullptr || instance == nullptr || instance->mesh == nullptr || section == nullptr ||
      scene == nullptr || nglDevice == nullptr || node.context == nullptr || node.palette_entry == nullptr) {
    static bool reported = false;
    if (!reported) debug_printf("qn_retrofit: a node without its material, mesh, state or colour record is not drawn.\n");
    reported = true;
    return;
  }
  bool own = false;
  const environment_state* environment = phat_draw_environment(instance, &own);
  if (environment == nullptr) {
    static bool reported = false;
    if (!reported) debug_printf("qn_retrofit: neither the instance nor the scene carries a lighting environment; not drawn.\n");
    reported = true;
    return;
  }

  const ngl_kind_shaders programs = ngl_kind_shader_handles("qn_retrofit");
  nglSetD3DVertexShader(programs.vertex.empty() ? nullptr : programs.vertex[0]);
  nglSetD3DPixelShader(programs.pixel.empty() ? nullptr : programs.pixel[0]);
  nglSetCullMode(D3DCULL_CW);
  nglDisableAlphaTest();
  nglDisableAlphaBlend();

  const material_animation_context& state = *node.context;
  kind_images::qn_retrofit_ps ps{};
  // Both images start zeroed, so a register that nothing below fills is uploaded as zeros. `p` and
  // `v` point into them, and the fillers write to the same storage.
  kind_images::qn_retrofit_vs vs{};
  vector4* p = ps.slot;
  vector4* v = vs.slot;
  p[23] = vector4(0.0f, 0.0f, 0.0f, 0.0f);  // translucentFlag
  object_lighting lighting;

  // The node's record applies first, then the state's matrix, then the environment's. A record
  // that doubles red under an environment that halves it gives 1, and a red offset of 0.1 becomes
  // 0.05.
  const matrix4x4 colour = multiply_rounded(state.diffuse_colour_matrix, environment->surface_colour_matrix);
  put_rows(p, 13, colour_rows_through(static_cast<const float*>(node.palette_entry), colour));

  bind_wrapped(4, map_or_default(words, retrofit_words::diffuse));
  bind_wrapped(5, map_or_default(words, retrofit_words::shininess));
  // Stages do not follow the order of the material words: grunge (word 10) goes to stage 6 and
  // normal (word 9) to stage 7.
  bind_wrapped(6, map_or_default(words, retrofit_words::grunge));
  bind_wrapped(7, map_or_default(words, retrofit_words::normal));
  p[28] = vector4(environment->exposure, 0.0f, 0.0f, 0.0f);

  // An empty slot falls back to the default texture. Unlike the four material maps, this stage
  // clamps its addresses.
  nglTexture* reflection = retrofit_environment_maps[retrofit_environment_slot(render_game().game_time())];
  if (reflection == nullptr) reflection = ngl_default_texture;
  if (reflection != nullptr) nglSetTexture(3, reflection);
  nglSetSamplerAddress(3, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  nglSetSamplerFilter(3, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1);

  const matrix4x4 local = phat_draw_local(state, instance);
  matrix4x4 local_inverse;
  matrix4x4_fast_inverse(local_inverse, local);
  const nglMesh& mesh = *instance->mesh;
  // The same scale goes into register 33 beside the sphere's centre and into the decompression
  // matrix, so the two must stay in step.
  const float s = shadow_position_scale(mesh.sphere.w);
  v[33] = vector4(mesh.sphere.x, mesh.sphere.y, mesh.sphere.z, s);
  // Reads left to right: unpack the position, place it in the world, then project it to the
  // target.
  put_rows(v, 20, multiply_rounded(multiply_rounded(phat_position_decompression(mesh.sphere, s), local),
                                   nglGetSceneWorldToTarget(scene)));

  const lighting_options options = phat_gather_options(instance, local);
  if (options.map != nullptr) {
    nglSetTexture(0, options.map->texture);
    nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
  }
  // Dim lights are kept: the programs read no point lights, only what the
  // gather folds into the ambient and irradiance.
  lighting.gather(instance, section, local, local_inverse, 0, options, true, 0);
  // Replaces the gathered matrix with the state's texture vectors. It has to stand between the
  // gather and the call that puts this matrix into the pixel image.
  for (int r = 0; r < 4; ++r) lighting.special_effects_matrix[r] = state.texture_vectors[r];

  p[22] = vector4(-1.0f, -1.0f, 1.0f, 1.0f);  // fresnel
  matrix4x4 affine;
  matrix4x4_copy_affine(affine, local);
  // Three rows fill registers 17 to 19; register 20 takes the eye position next.
  put_rows(p, 17, affine, 3);
  p[20] = vector4(lighting.eye_position.x, lighting.eye_position.y, lighting.eye_position.z, 0.0f);
  lighting_context_put_fog_colors_ps25(lighting, ps);
  constant_fillers::ambient_irradiance<21>{}(lighting, ps);  // ambient_direction, then the irradiance at c0
  lighting_context_put_horizon_ps29(lighting, ps);
  lighting_context_put_special_effects_matrix(lighting, ps);

  // The first cascade's depth map goes to stage 1.
  bind_shadow_map(0, 1);
  p[24] = shadow_distance();

  lighting_context_put_fog_volume_vs26(lighting, vs);
  lighting_context_put_ambient_vs0_24(lighting, vs);
  v[31] = lighting.horizon_map_matrix_u;
  v[32] = lighting.horizon_map_matrix_v;
  // The first cascade's matrix on every draw: the program always taps it.
  shadow_put_cascade0_matrix_vs16(vs, local);

  // A cross-fading instance (list class 5) blends by its level; the node
  // creation files those in the scene's late lists, which the send does not
  // draw, so the path waits for the send that does.
  float fade = 1.0f;
  // The flags word packs the list class in bits 0-3, the bias level in bits 4-7 and the fade level
  // above them. 0x815 means class 5, one bias step and level 8, which gives a fade of 0.03125.
  const uint32_t flags = instance->draw_kind;
  if ((flags & 15u) == 5) {
    fade = phat_instance_fade(flags);
    nglSetSeparateBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLEND_ZERO, blend_dest_alpha, D3DBLENDOP_ADD,
                        D3DBLENDOP_ADD);
  }
  v[25] = vector4(0.0f, fade, 0.0f, 0.0f);  // lodcrossfade_control
  // The slope bias stays 0 and the constant bias grows by one step per level, so 0x20 gives two
  // steps.
  nglSetDepthBias(0.0f, static_cast<float>((flags >> 4) & 15u) * phat_depth_bias_step);

  // Sizes count four-float registers, 34 here and 38 for the pixel image. Anything written to
  // either image after its upload would miss this draw.
  nglDevice->SetVertexShaderConstantF(0, &v[0].x, kind_images::qn_retrofit_vs::size);
  nglDevice->SetPixelShaderConstantF(0, &p[0].x, kind_images::qn_retrofit_ps::size);
  nglRenderSection(section);
  // Bias and blending are put back so that the next draw does not inherit them. The blend reset
  // also runs when no cross-fade was set, where blending is already off.
  nglSetDepthBias(0.0f, 0.0f);
  nglDisableAlphaBlend();
}
