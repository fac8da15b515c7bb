/*
 * Turns the node's lighting environment and the current scene's camera into pixel shader registers
 * c0 to c7, then paints the screen with one blit. The conditions are checked before the first
 * state call, so a sky that is not drawn leaves the device alone. The shader lookup is cached
 * between calls and has to be forgotten when the library is reloaded.
 */
#include "render/scene_nodes/sky_render.h"

#include <cmath>

#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/post_process_chain.h"
#include "resources/handlers/shader_manager.h"

nglTexture* sky_texture = nullptr;

namespace {

// The library's slot of "dvx_skybox", kept once found.
const nglPixelShaderObject* skybox_shader = nullptr;

// Only a successful lookup is kept. While the shader is absent, each call searches again, so a
// library loaded later is picked up.
const nglPixelShaderObject* find_skybox_shader() {
  if (skybox_shader == nullptr)
    skybox_shader = reinterpret_cast<const nglPixelShaderObject*>(
        g_shader_manager.find_pixel_shader_slot(compute_string_hash("dvx_skybox")));
  return skybox_shader;
}

// The lighting environment of the instance's lighting slot, or null.
const environment_state* instance_environment(const nglMeshInstance* instance) {
  uint32_t value = 0;
  // mesh_param.lights is used as a slot number only once the parameters are registered.
  if (instance == nullptr || !mesh_params_registered() ||
      !ngl_instance_value(instance->instance_data, mesh_param.lights, &value))
    return nullptr;
  // The slot stores the address as a 32-bit word, widened here before the cast.
  return reinterpret_cast<const environment_state*>(static_cast<uintptr_t>(value));
}

// Uploads one register of four floats. It does not check nglDevice, so sky_render must do so
// first.
void send(uint32_t first, const vector4& v) { nglDevice->SetPixelShaderConstantF(first, &v.x, 1); }

}  // namespace

void sky_render_forget_shader() { skybox_shader = nullptr; }

void sky_render(qn_kind_node& node) {
  const environment_state* environment = instance_environment(node.instance);
  // A sky that is off is an ordinary case and returns without a message.
  if (environment == nullptr || environment->sky.draw_words[0] == 0 || environment->sky.draw_words[1] == 0) return;
  nglScene* scene = nglGetCurrentScene();
  Blitter* blitter = g_post_process_chain != nullptr ? g_post_process_chain->blitter : nullptr;
  const nglPixelShaderObject* shader = find_skybox_shader();
  if (scene == nullptr || blitter == nullptr || shader == nullptr || nglDevice == nullptr) {
    // The flag lasts for the process, so a lasting failure does not print every frame.
    static bool reported = false;
    if (!reported) debug_printf("sky_render: no scene, blitter or \"dvx_skybox\" shader; the sky is not drawn.\n");
    reported = true;
    return;
  }

  nglSetCullMode(D3DCULL_NONE);
  nglDisableAlphaBlend();
  nglSetRenderStateCached(ngl_cached_state::alpha_test_enable, 0);
  nglSetZWriteEnable(false);
  nglSetPixelShader(shader);
  nglSetTexture(0, sky_texture != nullptr ? sky_texture : ngl_default_texture);
  nglSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1);

  matrix4x4 camera;
  // The inverse of the view matrix holds the camera's right, up and forward axes in rows 0 to 2
  // and its position in row 3.
  matrix4x4_fast_inverse(camera, scene->view);
  for (uint32_t axis = 0; axis < 3; ++axis)
    send(axis, vector4(camera.m[axis][0], camera.m[axis][1], camera.m[axis][2], 0.0f));
  // The far plane's corner rays, lowered by the camera's height.
  const float far_distance = scene->far_plane;
  // fov is in degrees, and the last factor is pi / 180. With fov 60, far plane 1000, aspect 2 and
  // height 10, t is about 577.35 and a about 1154.7, so c3 has y = -587.35 and c4 y = 567.35.
  const float t = std::tan(scene->fov * 0.5f * 0.017453293f) * far_distance;
  const float a = scene->aspect * t;
  const float height = camera.m[3][1];
  send(3, vector4(-a, -t - height, far_distance, 1.0f));
  send(4, vector4(a, t - height, far_distance, 1.0f));
  send(5, environment->sky_c5);
  send(6, environment->sky.colours[0]);
  send(7, environment->sky.colours[1]);

  blitter->draw(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  // Follows the scene's depth mode, not the state found on entry.
  nglSetZWriteEnable(scene->depth_mode != 0);
}
