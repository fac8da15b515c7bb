/*
 * Draws one bush section, either fully lit or as depth for a shadow scene. The lit draw steps the
 * sway clock, settles on an environment, sets the render states, runs the material animation and
 * gathers the lighting. Out of these it fills two register images, one for each program, and
 * uploads them whole just before the section is rendered. The shadow draw needs none of that and
 * uploads a single matrix. Both build their matrices for row vectors, so a product applies its
 * left factor first.
 */
#include "render/scene_nodes/bush_render.h"

#include <cstdint>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "d3d9/d3d9.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/fillers/texture_binders.h"
#include "render/shaders/kinds/shadow_depth.h"

float bush_clock = 0.0f;

namespace {

// Registers of the bush images that the fillers do not name.
namespace bush_vs {
// Each number is a first register and a matrix takes the four from there: screen_matrix c20 to
// c23, local_matrix c24 to c27.
constexpr int screen_matrix = 20, local_matrix = 24, horizon_map_u = 42, horizon_map_v = 43, movement = 44,
              time = 45;
}
namespace bush_ps {
// diffuse_color_matrix fills c29 to c32. local_to_world has three rows, c33 to c35, so the eye can
// follow at c36; a fourth row would overwrite it.
constexpr int diffuse_color_matrix = 29, local_to_world = 33, eye = 36, ambient_direction = 37, rim_lighting = 39,
              depthfog_color = 40, depthfog_control = 41, fog_color = 42, exposure = 43;
}

// The sway: phase scale and amplitude of the vertex program's sine.
constexpr vector4 bush_movement(-4.41f, -0.01201f, 2.39f, 0.0f);
// The ordinary pass's position decompression (positions x 50 about the
// bounding centre).
constexpr float bush_position_scale = 50.0f;

// a x b + c, component by component.
vector4 scaled(const vector4& a, const vector4& b, const vector4& c) {
  return vector4(a.x * b.x + c.x, a.y * b.y + c.y, a.z * b.z + c.z, a.w * b.w + c.w);
}

vector4 xyz_w(const vector4& v, float w) { return vector4(v.x, v.y, v.z, w); }

// The image must have first + rows entries: a full matrix at 24 writes entries 24 to 27.
void put_rows(vector4* image, int first, const matrix4x4& m, int rows = 4) {
  for (int r = 0; r < rows; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

// Scale s on the diagonal and the mesh's bounding centre as the
// translation: how the bush meshes store their positions.
matrix4x4 decompression(const nglMeshInstance* instance, float scale) {
  // Takes a stored position p to p x scale + centre: with scale 50 and centre (1, 2, 3), a stored
  // (0.1, 0, 0) becomes (6, 2, 3). Without an instance or mesh the centre stays at the origin.
  matrix4x4 q;
  q.set_identity();
  q.m[0][0] = q.m[1][1] = q.m[2][2] = scale;
  if (instance != nullptr && instance->mesh != nullptr) {
    const ngl_float4& sphere = instance->mesh->sphere;
    q.m[3][0] = sphere.x, q.m[3][1] = sphere.y, q.m[3][2] = sphere.z;
  }
  return q;
}

// Shared by the horizon map on stage 0 and the diffuse texture on stage 5, both of which repeat
// outside 0 to 1.
void set_wrapped_linear(uint32_t stage) {
  nglSetSamplerAddress(stage, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  nglSetSamplerFilter(stage, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);
}

}  // namespace

void bush_render(qn_kind_node& node, const lod_programs& programs) {
  // Stepped before the early return below, so a bush that ends up undrawn moves the clock too. The
  // sum is made in double and rounded to float once.
  bush_clock = static_cast<float>(static_cast<double>(bush_clock) + 0.1);
  // A bush placed without an environment slot is lit as its surroundings are.
  const environment_state* environment = lighting_select_environment(node.instance);
  nglScene* scene = nglGetCurrentScene();
  if (environment == nullptr || scene == nullptr || node.material == nullptr || nglDevice == nullptr) {
    // One flag for all bushes: after the first message later ones are skipped in silence.
    static bool reported = false;
    if (!reported)
      debug_printf("bush_render: a bush has no lighting environment and its scene none either; it is not drawn.\n");
    reported = true;
    return;
  }
  const nglMaterial* material = node.material;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(material);
  // The material keeps its pointers as 32-bit words, which works only where addresses fit in 32
  // bits.
  nglTexture* texture = reinterpret_cast<nglTexture*>(static_cast<uintptr_t>(words[qn_words::bush::diffuse_texture]));
  const void* animation = reinterpret_cast<const void*>(static_cast<uintptr_t>(words[qn_words::animation]));

  nglSetD3DPixelShader(programs.pixel);
  material_animation_context context;
  context.init(node.instance, node.section);
  // Both faces of the leaves are drawn, and their outline comes from the alpha test instead of
  // blending: alpha 128 is dropped, 129 is kept.
  nglSetCullMode(D3DCULL_NONE);
  nglDisableAlphaBlend();
  set_alpha_test_state(D3DCMP_GREATER, 128);

  context.diffuse_texture = texture;
  // Vectors 0 and 2 are scales and 1 and 3 offsets, so these starting values leave the special
  // effects as gathered. They have to be in place before the animation runs, which works on this
  // context.
  context.texture_vectors[0] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  context.texture_vectors[1] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  context.texture_vectors[2] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  context.texture_vectors[3] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  apply_material_animation(animation, node.instance, context);

  // The instance's own horizon map lights it and is sampled on stage 0,
  // wrapped; a bush without one leaves stage 0 as it was.
  const horizon_map* map = lighting_instance_horizon_map(node.instance);
  const lighting_options options = {map, 0, 1, {0, 0}, 0, 4};
  if (map != nullptr) {
    nglSetTexture(0, map->texture);
    set_wrapped_linear(0);
  }

  matrix4x4 unscaled;
  mesh_instance_unscaled_matrix(node.instance, unscaled);
  // The placement's fourth column may hold other data, so it is replaced before the inverse and
  // the clip matrix are made. A 9 left in row 0 would give a point at x = 2 a w of 2 x 9 + 1 = 19.
  const matrix4x4 object_to_world = affine_w_column(unscaled);
  matrix4x4 world_to_object;
  matrix4x4_fast_inverse(world_to_object, object_to_world);
  const matrix4x4 object_to_clip = multiply_rounded(object_to_world, nglGetSceneWorldToTarget(scene));

  object_lighting lighting;
  lighting.gather(node.instance, node.section, object_to_world, world_to_object, 0, options, true, 0);
  // The context's texture vectors scale and offset the lighting's special
  // effects, each pair from the values before this step.
  vector4* se = lighting.special_effects_matrix;
  const vector4* t = context.texture_vectors;
  // Copies, because se[0] and se[2] are overwritten before rows 1 and 3 need them. With se[0].x =
  // 2, se[1].x = 1, t[0].x = 3 and t[1].x = 0.5, the results are 6 and 0.5 x 2 + 1 = 2; reading
  // the new se[0] would give 4.
  const vector4 se0 = se[0], se2 = se[2];
  se[0] = scaled(t[0], se0, vector4(0.0f, 0.0f, 0.0f, 0.0f));
  se[1] = scaled(t[1], se0, se[1]);
  se[2] = scaled(t[2], se2, vector4(0.0f, 0.0f, 0.0f, 0.0f));
  se[3] = scaled(t[3], se2, se[3]);

  // Zeroed, since the images are uploaded whole: a register nobody fills reaches the program as 0.
  kind_images::qn_bush_ps ps{};
  kind_images::qn_bush_vs vs{};
  put_rows(ps.slot, bush_ps::diffuse_color_matrix,
           lod_colour_matrix(context.diffuse_colour_matrix, environment->surface_colour_matrix));

  nglSetTexture(5, texture);
  set_wrapped_linear(5);
  ps.slot[bush_ps::exposure].x = environment->exposure;
  ps.slot[bush_ps::rim_lighting] = context.rim_lighting;

  const matrix4x4 q = decompression(node.instance, bush_position_scale);
  nglSetD3DVertexShader(programs.vertex);
  put_rows(vs.slot, bush_vs::local_matrix, q);
  // Stored position to object, then world, then clip. local_matrix stops at object space, so the
  // program has the unprojected position as well.
  put_rows(vs.slot, bush_vs::screen_matrix, multiply_rounded(q, object_to_clip));
  vs.slot[bush_vs::time] = vector4(bush_clock, bush_clock, bush_clock, bush_clock);
  vs.slot[bush_vs::movement] = bush_movement;

  // The axis rows alone, with w cleared: they turn directions but carry no translation.
  for (int r = 0; r < 3; ++r)
    ps.slot[bush_ps::local_to_world + r] =
        vector4(object_to_world.m[r][0], object_to_world.m[r][1], object_to_world.m[r][2], 0.0f);
  ps.slot[bush_ps::eye] = xyz_w(lighting.eye_position, 0.0f);
  ps.slot[bush_ps::fog_color] = lighting.fog_color;
  ps.slot[bush_ps::depthfog_color] = lighting.depthfog_color;
  ps.slot[bush_ps::depthfog_control] = lighting.depthfog_control;
  ps.slot[bush_ps::ambient_direction] = xyz_w(lighting.ambient_direction, 0.0f);

  // These fillers write into the two images and not to the device, so they must all come before
  // the uploads.
  lighting_context_put_irradiance(lighting, ps);
  bind_gobo_texture(lighting, 4);
  lighting_context_put_horizon_ps44(lighting, ps);
  lighting_context_put_special_effects_matrix(lighting, ps);
  lighting_context_put_lights_ps13(lighting, ps, 4);
  lighting_context_put_fog_volume_vs37(lighting, vs);
  lighting_context_put_ambient_vs36(lighting, vs);
  lighting_context_put_gobo_matrix(lighting, vs);
  vs.slot[bush_vs::horizon_map_u] = lighting.horizon_map_matrix_u;
  vs.slot[bush_vs::horizon_map_v] = lighting.horizon_map_matrix_v;

  // Counts are in registers of four floats: c0 to c52 and c0 to c45, the last being the time. A
  // constant added beyond either end needs a larger count to arrive.
  nglDevice->SetPixelShaderConstantF(0, &ps.slot[0].x, 53);
  nglDevice->SetVertexShaderConstantF(0, &vs.slot[0].x, 46);
  nglRenderSection(node.section);
}

// Leaves the sway clock and the alpha-test state as it finds them and asks for no lighting
// environment, so a bush the ordinary draw skips can still be drawn here.
void bush_shadow_render(qn_kind_node& node, IDirect3DVertexShader9* bush_vs, IDirect3DPixelShader9* depth_ps) {
  nglScene* scene = nglGetCurrentScene();
  if (nglDevice == nullptr || scene == nullptr) return;
  nglSetCullMode(D3DCULL_CW);
  nglDisableAlphaBlend();
  const nglMesh* mesh = node.instance != nullptr ? node.instance->mesh : nullptr;
  // The shadow scenes decompress the bush's positions as every rigid
  // compressed mesh's, not by the ordinary pass's 50.
  const float scale = shadow_position_scale(mesh != nullptr ? mesh->sphere.w : 0.0f);
  matrix4x4 local;
  if (node.instance != nullptr)
    local = affine_w_column(node.instance->local_to_world);
  else
    local.set_identity();
  // Grouped from the left, unlike the ordinary draw's q x (world x clip). The products are
  // rounded, so regrouping can change the last bits.
  const matrix4x4 screen = multiply_rounded(multiply_rounded(decompression(node.instance, scale), local),
                                            nglGetSceneWorldToTarget(scene));
  nglSetD3DVertexShader(bush_vs);
  // c20 to c23 are the screen matrix's registers in the bush's vertex program; its other constants
  // keep whatever they held.
  nglDevice->SetVertexShaderConstantF(20, &screen.m[0][0], 4);
  nglSetD3DPixelShader(depth_ps);
  nglRenderSection(node.section);
}
