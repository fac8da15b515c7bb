/*
 * Draws the distant road, building and city meshes, with one body for each kind. A body looks up
 * the scene's lighting environment, gathers the node's lighting, fills zeroed images of the shader
 * constants, sets its states, uploads the images and renders the section; without an environment
 * or a material it draws nothing. The road body can go on through the road nodes that follow,
 * moving the list cursor with it, while the other two draw a single node. Road and city images go
 * up whole from register 0, but the building's image is compact and two upload functions spread it
 * over separate register ranges.
 */
#include "render/scene_nodes/lod_render.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "d3d9/d3d9.h"
#include "render/city/render_data/render_data.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "render/lights/object_lighting.h"
#include "render/materials/material_animation_context.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/shaders/qn_material_words.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "render/shaders/kinds/render_body_functions.h"

namespace {

namespace rs = ngl_cached_state;
constexpr uint32_t address_wrap = D3DTADDRESS_WRAP, address_clamp = D3DTADDRESS_CLAMP;
constexpr uint32_t filter_point = D3DTEXF_POINT, filter_linear = D3DTEXF_LINEAR;

// Registers of the road and city images that the fillers do not name.
namespace road_ps {
// A matrix fills four registers from its index, so color_matrix covers 13 to 16. tweak_scale and
// tweak_bias take two each, 17 to 18 and 19 to 20, which leaves 21 for the eye.
constexpr int color_matrix = 13, tweak_scale = 17, tweak_bias = 19, eye = 21, ambient_direction = 22, fresnel = 23,
              translucent_flag = 24, exposure = 28, noise_coord_per_meter = 38, noise_diffuse_level = 39,
              road_lod_alpha = 40;
}
namespace road_vs {
constexpr int world_view_proj = 16, world = 20, vert_trans = 30;
}
namespace city_ps {
constexpr int color_matrix = 13, eye = 17, ambient_direction = 18, fresnel = 19, translucent_flag = 20, exposure = 24,
              shiny = 34;
}
namespace city_vs {
constexpr int screen_matrix = 16, world = 20, vert_trans = 30;
}
// Slots of the building's compact pixel image.
namespace building_ps {
// These are places in the image, not shader registers. upload_building_lod_pixel_constants maps
// them: slot 0 goes to register 5 and slot 14 to register 149.
constexpr int fresnel = 0, sky_color = 1, fixx = 2, hozz = 3, horizon_color = 4, eye = 14, ambient_direction = 15,
              translucent_flag = 16, exposure = 20;
}

// Material words have 32 bits, and a pointer kept in one is widened here. A word of zero gives a
// null pointer, which the callers test for.
template <class T>
const T* material_pointer(const nglMaterial* material, int word) {
  const uint32_t value = reinterpret_cast<const uint32_t*>(material)[word];
  return reinterpret_cast<const T*>(static_cast<uintptr_t>(value));
}
uint32_t material_word(const nglMaterial* material, int word) {
  return reinterpret_cast<const uint32_t*>(material)[word];
}
// Copies the bits of the word into a float; a plain conversion would turn the bit pattern into a
// number instead.
float material_float(const nglMaterial* material, int word) {
  const uint32_t bits = material_word(material, word);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The options every far-city kind hands the gather.
constexpr lighting_options lod_options = {nullptr, 1, 1, {0, 0}, 0, 4};

vector4 xyz_w(const vector4& v, float w) { return vector4(v.x, v.y, v.z, w); }

// A node without an instance is placed by the identity, so its mesh is drawn in world coordinates
// as it stands.
matrix4x4 local_to_world(const nglMeshInstance* instance) {
  matrix4x4 m;
  if (instance != nullptr)
    m = instance->local_to_world;
  else
    m.set_identity();
  return m;
}

void put_rows(vector4* image, int first, const matrix4x4& m) {
  for (int r = 0; r < 4; ++r) image[first + r] = vector4(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

// Rigid compressed positions: scaled by 0.001 below radius 32, else 0.01.
vector4 decompression(const nglMeshInstance* instance) {
  const nglMesh* mesh = instance != nullptr ? instance->mesh : nullptr;
  if (mesh == nullptr) return vector4(0.0f, 0.0f, 0.0f, 0.001f);
  return vector4(mesh->sphere.x, mesh->sphere.y, mesh->sphere.z, mesh->sphere.w < 32.0f ? 0.001f : 0.01f);
}

matrix4x4 graded_colour_matrix(const matrix4x4& c, const environment_state& e) {
  return lod_colour_matrix(c, e.surface_colour_matrix);
}

// Minification and magnification are linear in each case; only the addressing, the mip filter and
// the anisotropy are left to the caller.
void set_linear_states(uint32_t stage, uint32_t address, uint32_t mip, uint32_t anisotropy) {
  nglSetSamplerAddress(stage, address, address);
  nglSetSamplerFilter(stage, filter_linear, filter_linear, mip, anisotropy);
}

void set_opaque_culled_states() {
  nglSetCullMode(D3DCULL_CW);
  nglSetRenderStateCached(rs::alpha_test_enable, 0);
  nglDisableAlphaBlend();
}

// The flag is shared by all three bodies, so one line is printed for the whole run of the program
// and it names the body that came first. Callers still have to test the result for null.
const environment_state* environment_or_report(const char* body) {
  const environment_state* e = scene_environment(nglGetCurrentScene());
  if (e == nullptr) {
    static bool reported = false;
    if (!reported)
      debug_printf("%s: the scene carries no lighting environment; its far-city nodes are not drawn.\n", body);
    reported = true;
  }
  return e;
}

// A null texture leaves whatever the stage already holds.
void bind_if(uint32_t stage, const nglTexture* texture) {
  if (texture != nullptr) nglSetTexture(stage, const_cast<nglTexture*>(texture));
}

}  // namespace

// The parameter's value is a 32-bit word holding the environment's address. The slot must be below
// 64 before the shift, as a longer shift of a 64-bit mask is undefined, and below param_slots
// before values is indexed. The scene is read only once params is known not to be null, which also
// rules out a null scene.
const environment_state* scene_environment(nglScene* scene) {
  const ngl_scene_params* params = scene != nullptr ? nglGetSceneData(scene) : nullptr;
  const uint32_t slot = environment_scene_param;
  if (params == nullptr || slot >= 64 || slot >= scene->param_slots || (params->present & (uint64_t{1} << slot)) == 0)
    return nullptr;
  return reinterpret_cast<const environment_state*>(static_cast<uintptr_t>(params->values[slot]));
}

// Translation sits in row 3, so the fourth column must be (0, 0, 0, 1) for a point's w to stay 1.
// The bodies run their matrices through here because that column may hold other values.
matrix4x4 affine_w_column(const matrix4x4& m) {
  matrix4x4 out = m;
  out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

// With row vectors, c acts first and s second. The fourth column is reset before the product, so
// that stray values in c do not mix into it, and again afterwards, since s may bring in its own.
matrix4x4 lod_colour_matrix(const matrix4x4& c, const matrix4x4& s) {
  return affine_w_column(multiply_rounded(affine_w_column(c), s));
}

// ---- the road body ----------------------------------------------------------

void road_lod_render(qn_kind_node& first, const lod_programs& programs, bool (*same_kind)(const nglShaderNode*)) {
  namespace w = qn_words::roadlod;
  const environment_state* environment = environment_or_report("road_lod_render");
  // The programs are set before the checks below, so a node that draws nothing still leaves them
  // on the device.
  nglSetD3DPixelShader(programs.pixel);
  nglSetD3DVertexShader(programs.vertex);
  material_animation_context context;
  context.init(first.instance, first.section);
  object_lighting lighting;
  const nglMaterial* material = first.material;
  if (material == nullptr || material_pointer<QNRoadLODParam>(material, w::params) == nullptr || environment == nullptr)
    return;

  set_opaque_culled_states();
  context.diffuse_texture = const_cast<nglTexture*>(material_pointer<nglTexture>(material, w::diffuse_texture));
  // These are the values for no animation: the x scale in vector 0 is 1 and the x offset in vector
  // 3 is 0, so the material's own scale and bias pass through unchanged. They have to be in place
  // before apply_material_animation, which may replace them.
  context.texture_vectors[0] = vector4(1.0f, 0.0f, 0.0f, 0.0f);
  context.texture_vectors[1] = vector4(1.0f, 0.0f, 0.0f, 0.0f);
  context.texture_vectors[2] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  context.texture_vectors[3] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  apply_material_animation(material_pointer<void>(material, qn_words::animation), first.instance, context);

  kind_images::qn_roadlod_ps ps{};
  kind_images::qn_roadlod_vs vs{};
  ps.slot[road_ps::translucent_flag].x = 0.0f;
  ps.slot[road_ps::exposure].x = environment->exposure;
  // Comes after the animation, which works on the same context. The matrix is put into the image
  // once, from the first node, and stays for the whole run.
  put_rows(ps.slot, road_ps::color_matrix, graded_colour_matrix(context.diffuse_colour_matrix, *environment));

  bind_if(0, material_pointer<nglTexture>(material, w::horizon_texture));
  set_linear_states(0, address_wrap, filter_point, 1);
  // The lighting is gathered for the first node only, and the nodes drawn after it in the loop
  // share it. The flag word may be any nonzero value and is brought down to 1.
  lighting.gather_world(first.instance, first.section, material_word(material, w::lighting_flag) != 0 ? 1 : 0,
                        lod_options, 0);
  // Sets the four road stages to wrap, which is what clamped = false below takes for granted. It
  // also undoes any clamping that an earlier call left behind, so the loop need not restore it.
  for (uint32_t stage : {6u, 4u, 5u, 3u}) set_linear_states(stage, address_wrap, filter_linear, 4);

  ps.slot[road_ps::fresnel] = vector4(-1.0f, -1.0f, 1.0f, 1.0f);
  ps.slot[road_ps::eye] = xyz_w(lighting.eye_position, 0.0f);
  ps.slot[road_ps::ambient_direction] = xyz_w(lighting.ambient_direction, 0.0f);
  lighting_context_put_irradiance(lighting, ps);
  lighting_context_put_horizon_ps29(lighting, ps);
  lighting_context_put_special_effects_matrix(lighting, ps);
  lighting_context_put_fog_colors_ps25(lighting, ps);
  lighting_context_put_fog_volume_vs25(lighting, vs);
  lighting_context_put_ambient_vs0_24(lighting, vs);

  const matrix4x4& world_to_clip = nglGetSceneWorldToTarget(nglGetCurrentScene());
  const nglTexture* bound[4] = {};  // stages 6, 4, 5, 3 as this call last bound them
  bool clamped = false;
  // Following nodes may be drawn here only if the list walk itself stands on this node. In any
  // other case moving the cursor would upset a walk that is somewhere else, so the call draws one
  // node and stops.
  const bool walked = nglListCursor() == &first;
  qn_kind_node* node = &first;
  // Allows for a node without a material, because the next node is tested through this before
  // anything else about it is known.
  const auto params_of = [](const nglShaderNode* n) {
    return n->material != nullptr ? material_pointer<QNRoadLODParam>(n->material, w::params) : nullptr;
  };
  while (node != nullptr) {
    const nglMaterial* m = node->material;
    const QNRoadLODParam* params = params_of(node);
    // From here on come the values that differ from node to node: transforms, scale and bias,
    // noise, textures and addressing. The rest of both images keeps what was written before the
    // loop.
    const matrix4x4 world = affine_w_column(local_to_world(node->instance));
    put_rows(vs.slot, road_vs::world_view_proj, multiply_rounded(world, world_to_clip));
    put_rows(vs.slot, road_vs::world, world);
    vs.slot[road_vs::vert_trans] = decompression(node->instance);

    const vector4& t0 = context.texture_vectors[0];
    const vector4& t3 = context.texture_vectors[3];
    // Eight pairs, each a scale followed by its bias. The scales go to registers 17 and 18 and the
    // biases to 19 and 20 in the same order: pair 3, for example, is sb[6] in the w of 17 and
    // sb[7] in the w of 19. Only pair 0 takes part in the animation.
    const float* sb = params->scale_bias;
    ps.slot[road_ps::tweak_scale] = vector4(sb[0] * t0.x, sb[2], sb[4], sb[6]);
    ps.slot[road_ps::tweak_scale + 1] = vector4(sb[8], sb[10], sb[12], sb[14]);
    ps.slot[road_ps::tweak_bias] = vector4(sb[1] + t3.x, sb[3], sb[5], sb[7]);
    ps.slot[road_ps::tweak_bias + 1] = vector4(sb[9], sb[11], sb[13], sb[15]);
    ps.slot[road_ps::noise_diffuse_level].x = params->noise_diffuse_level;
    // Without a noise texture (or one of no size) the noise stays still.
    const nglTexture* noise = material_pointer<nglTexture>(m, w::noise_texture);
    ps.slot[road_ps::noise_coord_per_meter] =
        noise != nullptr && noise->width != 0 && noise->height != 0
            ? vector4(params->noise_scale / static_cast<float>(noise->width),
                      params->noise_scale / static_cast<float>(noise->height), 0.0f, 0.0f)
            : vector4(0.0f, 0.0f, 0.0f, 0.0f);
    ps.slot[road_ps::road_lod_alpha].x = zoom_map_showing() ? 1.0f : 0.0f;

    const nglTexture* textures[4] = {material_pointer<nglTexture>(m, w::diffuse_texture),
                                     material_pointer<nglTexture>(m, w::specular_texture),
                                     material_pointer<nglTexture>(m, w::specular_exponent_texture), noise};
    // Matched by index with the textures above, so the two lists must keep the same order. A
    // missing texture is skipped, and its stage keeps the one bound before.
    constexpr uint32_t stages[4] = {6, 4, 5, 3};
    for (int i = 0; i < 4; ++i)
      if (textures[i] != nullptr && textures[i] != bound[i]) {
        nglSetTexture(stages[i], const_cast<nglTexture*>(textures[i]));
        bound[i] = textures[i];
      }
    // The address mode is changed only when a node differs from the one before it. Stage 3, the
    // noise, is left out and goes on wrapping.
    if (params->clamp != 0 && !clamped) {
      for (uint32_t stage : {6u, 4u, 5u}) nglSetSamplerAddress(stage, address_clamp, address_clamp);
      clamped = true;
    } else if (params->clamp == 0 && clamped) {
      for (uint32_t stage : {6u, 4u, 5u}) nglSetSamplerAddress(stage, address_wrap, address_wrap);
      clamped = false;
    }
    nglDevice->SetPixelShaderConstantF(0, &ps.slot[0].x, kind_images::qn_roadlod_ps::size);
    nglDevice->SetVertexShaderConstantF(0, &vs.slot[0].x, kind_images::qn_roadlod_vs::size);
    nglRenderSection(node->section);

    // The next node of the road class is drawn here, the walk moved on to
    // it as its own step would have.
    // A following road node without its parameters ends the run: the walk
    // reaches it on its own, and its own call draws nothing.
    const nglRenderNode* next = node->next;
    // The order of these tests matters: the parameter word is read as a road parameter only after
    // same_kind has shown that the node is of the road kind.
    if (!walked || next == nullptr || !same_kind(static_cast<const nglShaderNode*>(next)) ||
        params_of(static_cast<const nglShaderNode*>(next)) == nullptr)
      break;
    // Moving the shared cursor keeps the walk from coming back to a node that has been drawn here.
    // The new node already passed the test for parameters, so the top of the loop can use them
    // without another check.
    nglListCursorNext();
    node = static_cast<qn_kind_node*>(nglListCursor());
  }
}

// ---- the building body --------------------------------------------------------

void upload_building_lod_vertex_constants(const kind_images::building_lod_vertex_constants& image) {
  const float* f = &image.slot[0].x;
  nglDevice->SetVertexShaderConstantF(0, f, 4);
  nglDevice->SetVertexShaderConstantF(4, f + 4 * 4, 1);
  nglDevice->SetVertexShaderConstantF(140, f + 5 * 4, 8);
  nglDevice->SetVertexShaderConstantF(148, f + 13 * 4, 8);
  for (uint32_t k = 0; k < 6; ++k) nglDevice->SetVertexShaderConstantF(156 + k, f + (21 + k) * 4, 1);
}

// Slots 0 to 4 go to registers 5 to 9 and slots 5 to 13 to 140 to 148. From slot 14 on the
// register is 135 + slot, so slot 14 follows on at 149 and slot 29 ends at 164.
void upload_building_lod_pixel_constants(const kind_images::building_lod_pixel_constants& image) {
  const float* f = &image.slot[0].x;
  for (uint32_t k = 0; k < 5; ++k) nglDevice->SetPixelShaderConstantF(5 + k, f + k * 4, 1);
  nglDevice->SetPixelShaderConstantF(140, f + 5 * 4, 9);
  for (uint32_t slot = 14; slot < 30; ++slot) {
    // These three registers take only the slot's x.
    if (slot == 16 || slot == 20 || slot == 28) {
      // The other three parts are sent as zero, whatever the image holds there.
      const float x_only[4] = {image.slot[slot].x, 0.0f, 0.0f, 0.0f};
      nglDevice->SetPixelShaderConstantF(135 + slot, x_only, 1);
    } else {
      nglDevice->SetPixelShaderConstantF(135 + slot, f + slot * 4, 1);
    }
  }
}

void building_lod_render(qn_kind_node& node, const lod_programs& programs) {
  namespace w = qn_words::buildinglod;
  nglScene* scene = nglGetCurrentScene();
  const environment_state* environment = environment_or_report("building_lod_render");
  // Leaves before any device state is changed.
  if (environment == nullptr || node.material == nullptr) return;
  const matrix4x4& world_to_clip = nglGetSceneWorldToTarget(scene);
  // The tints hold from 06:00 to 18:00, both ends included.
  const double days = static_cast<double>(render_game().game_time()) / 86400.0;
  const double t = days - std::floor(days);
  const bool day = t >= 0.25 && t <= 0.75;

  kind_images::building_lod_pixel_constants ps{};
  kind_images::building_lod_vertex_constants vs{};
  ps.slot[building_ps::fresnel] = vector4(0.90909094f, 1.1363636f, 0.0f, 0.0f);
  // Outside the day hours both tints are white and so leave the colours as they are.
  ps.slot[building_ps::fixx] = day ? building_lod_day_tints[0] : vector4(1.0f, 1.0f, 1.0f, 0.0f);
  ps.slot[building_ps::hozz] = day ? building_lod_day_tints[1] : vector4(1.0f, 1.0f, 1.0f, 0.0f);
  ps.slot[building_ps::translucent_flag].x = 0.0f;
  ps.slot[building_ps::exposure].x = environment->exposure;
  ps.slot[building_ps::sky_color] = environment->sky.sky_colour;
  ps.slot[building_ps::horizon_color] = environment->sky.horizon_colour;

  object_lighting lighting;
  lighting.gather_world(node.instance, node.section, 0, lod_options, 0);
  // Written after the gather, so these fixed rows stand whatever the gather left in the matrix.
  lighting.special_effects_matrix[0] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  lighting.special_effects_matrix[1] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  lighting.special_effects_matrix[2] = vector4(1.0f, 1.0f, 1.0f, 1.0f);
  lighting.special_effects_matrix[3] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  ps.slot[building_ps::eye] = xyz_w(lighting.eye_position, 0.0f);
  lighting_context_put_fog_colors_ps17(lighting, ps);
  ps.slot[building_ps::ambient_direction] = xyz_w(lighting.ambient_direction, 0.0f);
  lighting_context_put_irradiance_ps5(lighting, ps);
  lighting_context_put_horizon_ps21(lighting, ps);
  lighting_context_put_ambient_vs5_21(lighting, vs);
  lighting_context_put_fog_volume_vs22(lighting, vs);

  const nglMaterial* m = node.material;
  // Stage 3 gets its sampler states only when there is a map to bind; stages 5 and 4 below get
  // theirs either way.
  if (const nglTexture* environment_map = material_pointer<nglTexture>(m, w::environment_texture)) {
    nglSetTexture(3, const_cast<nglTexture*>(environment_map));
    set_linear_states(3, address_clamp, filter_linear, 1);
  }
  for (uint32_t stage : {5u, 4u}) set_linear_states(stage, address_clamp, filter_linear, 1);
  // The shininess texture is bound only along with a diffuse texture; without one, both stages
  // keep what they hold.
  if (const nglTexture* diffuse = material_pointer<nglTexture>(m, w::diffuse_texture)) {
    nglSetTexture(5, const_cast<nglTexture*>(diffuse));
    bind_if(4, material_pointer<nglTexture>(m, w::shininess_texture));
  }
  set_opaque_culled_states();

  nglSetD3DVertexShader(programs.vertex);
  // Has to come before the two uploads below. It writes registers 0 to 4 from the image as well,
  // and would otherwise overwrite the node's transform and translation.
  upload_building_lod_vertex_constants(vs);
  const matrix4x4 local = affine_w_column(local_to_world(node.instance));
  const matrix4x4 screen = multiply_rounded(local, world_to_clip);
  // The vertex program receives only the translation of the local matrix, in register 4; rotation
  // and scale reach it through the screen matrix alone.
  const float translate[4] = {local.m[3][0], local.m[3][1], local.m[3][2], 1.0f};
  nglDevice->SetVertexShaderConstantF(0, &screen.m[0][0], 4);
  nglDevice->SetVertexShaderConstantF(4, translate, 1);
  nglSetD3DPixelShader(programs.pixel);
  upload_building_lod_pixel_constants(ps);
  nglRenderSection(node.section);
}

// ---- the city body ------------------------------------------------------------

void city_lod_render(qn_kind_node& node, const lod_programs& programs) {
  nglScene* scene = nglGetCurrentScene();
  const environment_state* environment = environment_or_report("city_lod_render");
  // Tested before the programs are set, so a node that is not drawn leaves the device as it was.
  if (environment == nullptr || node.material == nullptr) return;
  nglSetD3DPixelShader(programs.pixel);
  nglSetD3DVertexShader(programs.vertex);
  material_animation_context context;
  context.init(node.instance, node.section);
  set_opaque_culled_states();

  kind_images::qn_citylod_ps ps{};
  kind_images::qn_citylod_vs vs{};
  ps.slot[city_ps::translucent_flag].x = 0.0f;
  matrix4x4 unscaled;
  if (node.instance != nullptr)
    mesh_instance_unscaled_matrix(node.instance, unscaled);
  else
    unscaled.set_identity();
  const matrix4x4 world = affine_w_column(unscaled);
  matrix4x4 inverse;
  // The inverse is taken from the matrix with its fourth column already reset, so that world and
  // inverse belong together when the gather gets both.
  matrix4x4_fast_inverse(inverse, world);
  put_rows(vs.slot, city_vs::screen_matrix, multiply_rounded(world, nglGetSceneWorldToTarget(scene)));

  object_lighting lighting;
  lighting.gather(node.instance, node.section, world, inverse, 0, lod_options, false, 0);
  apply_material_animation(material_pointer<void>(node.material, qn_words::animation), node.instance, context);
  // The animated texture vectors take the place of the special effects rows. This must follow both
  // the gather and the animation, and come before lighting_context_put_special_effects_matrix
  // copies the rows into the pixel image.
  for (int i = 0; i < 4; ++i) lighting.special_effects_matrix[i] = context.texture_vectors[i];
  put_rows(ps.slot, city_ps::color_matrix, graded_colour_matrix(context.diffuse_colour_matrix, *environment));

  namespace w = qn_words::citylod;
  ps.slot[city_ps::exposure].x = environment->exposure;
  ps.slot[city_ps::fresnel] = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  // Three material words in a row, read as floats.
  ps.slot[city_ps::shiny] = vector4(material_float(node.material, w::shininess),
                                    material_float(node.material, w::shininess + 1),
                                    material_float(node.material, w::shininess + 2), 0.0f);
  vs.slot[city_vs::vert_trans] = decompression(node.instance);
  put_rows(vs.slot, city_vs::world, world);
  // Taken straight from the scene's camera with a w of 1, where the road and building bodies use
  // the gathered eye position with a w of 0.
  ps.slot[city_ps::eye] = xyz_w(scene->camera_position, 1.0f);

  lighting_context_put_fog_colors_ps21(lighting, ps);
  ps.slot[city_ps::ambient_direction] = xyz_w(lighting.ambient_direction, 0.0f);
  lighting_context_put_irradiance(lighting, ps);
  lighting_context_put_horizon_ps25(lighting, ps);
  lighting_context_put_special_effects_matrix(lighting, ps);
  lighting_context_put_fog_volume_vs25(lighting, vs);
  lighting_context_put_ambient_vs0_24(lighting, vs);

  // Both images are complete by now, so each goes up in one call. This body binds no textures of
  // its own.
  nglDevice->SetVertexShaderConstantF(0, &vs.slot[0].x, kind_images::qn_citylod_vs::size);
  nglDevice->SetPixelShaderConstantF(0, &ps.slot[0].x, kind_images::qn_citylod_ps::size);
  nglRenderSection(node.section);
}
