#include "render/city/radar_city_view.h"

#include <algorithm>
#include <cmath>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/postprocess/passes/blitter.h"
#include "render/postprocess/post_process_chain.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/lod_pass.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/render_data/render_data.h"
#include "render/city/view/world_view.h"
#include "entity/model/services/game_state.h"

radar_city_view_state g_radar_city_view{false, {0, 0, 0}, nullptr, nullptr, {0.0f, -1.0f, 0.0f}, {0, 0, 0, 0}, nullptr};

namespace {

constexpr float eye_height = 200.0f;
constexpr float field_of_view_degrees = 100.0f;
constexpr float near_plane = 1.0f;
constexpr float far_plane = 13000.0f;

vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The wall rule: with both the hero and the camera on a wall (their up rows
// far from vertical) the radar tilts along the hero's up, so the wall it
// climbs stays readable; north-up keeps it straight down.
vector3d view_direction(bool north_up) {
  vector3d down(0.0f, -1.0f, 0.0f);
  if (north_up) return down;
  entity_base* hero = game_hero();
  if (hero == nullptr || hero->world_po == nullptr) return down;
  const vector3d hero_up = po_axis(*hero->world_po, 1);
  const vector3d camera_up = po_axis(g_world_view.camera, 1);
  if (!(hero_up.y < 0.5f && camera_up.y < 0.5f)) return down;
  vector3d n(hero_up.x, 0.0f, hero_up.z);
  n.normalize();
  vector3d d(-0.5f * n.x, -1.0f, -0.5f * n.z);
  d.normalize();
  return d;
}

// The radar turns with the camera: its up is the camera's forward made
// perpendicular to the view direction. A camera looking along the view
// direction gives no heading; the radar then keeps north (+z) up.
vector3d view_up(const vector3d& direction) {
  const vector3d forward = po_axis(g_world_view.camera, 2);
  const vector3d right = cross(direction, forward);
  vector3d up = cross(right, direction);
  up.normalize();
  if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f) return vector3d(0.0f, 0.0f, 1.0f);
  return up;
}

void add_buildings() {
  if (g_frame_render_data == nullptr) return;
  recursive_lock_guard guard(&render_data_lock);
  void* effect = g_radar_city_view.effect;
  const mash_vector<shadow_lod_record>& list = g_frame_render_data->shadow_lod_records;
  for (uint32_t i = 0; i < list.count; ++i) {
    const shadow_lod_record& e = list.data[i];
    auto* section = static_cast<nglMeshSection*>(e.section);
    if (section == nullptr || section->material == nullptr) continue;
    nglMaterial* material = section->material;
    if (!is_building_lod_material(material->name.hash.value, true) || material->shader == nullptr) continue;
    // On overflow the arena has reported it; this section is left out.
    mesh_instance_params* record = frame_ptr_list_alloc();
    if (record == nullptr) continue;
    if (effect != nullptr) mesh_params_set_ptr(record, mesh_param.fx, effect);
    matrix4x4 at;
    at.set_identity();
    at.m[3][0] = e.x, at.m[3][1] = e.y, at.m[3][2] = e.z;
    mesh_instance_record params{};
    params.flags = ngl_instance_always_visible;
    nglMeshInstance* node =
        nglCreateMeshInstanceNode(static_cast<nglMesh*>(e.mesh), at, &params, instance_holder(record));
    if (node != nullptr) material->shader->create_node(node, section, material);
  }
}

// False (nothing set) for an empty rectangle or without a device.
bool set_device_rectangle(const radar_rectangle& r) {
  if (nglDevice == nullptr || r.right <= r.left || r.bottom <= r.top) return false;
  D3DVIEWPORT9 viewport{};
  viewport.X = static_cast<DWORD>(r.left);
  viewport.Y = static_cast<DWORD>(r.top);
  viewport.Width = static_cast<DWORD>(r.right - r.left);
  viewport.Height = static_cast<DWORD>(r.bottom - r.top);
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  nglDevice->SetViewport(&viewport);
  nglSetScissorRect(r.left, r.top, r.right, r.bottom);
  return true;
}

void back_buffer_size(uint32_t& width, uint32_t& height) {
  nglTexture* back = nglGetBackBuffer();
  width = back != nullptr ? back->width : nglVideoMode.width;
  height = back != nullptr ? back->height : nglVideoMode.height;
}

}  // namespace

radar_rectangle radar_rectangle_for(uint32_t width, uint32_t height, bool widescreen) {
  // Single-precision constants; 0.23 / a is rounded to single precision,
  // the rest is formed in double (which makes the right edge 261 and not
  // 262 on a 1280-pixel screen).
  const float aspect = widescreen ? 1.7777778f : 1.3333334f;
  const float share = 0.23f / aspect;
  const double half = static_cast<double>(share) * 0.5;
  const double centre = static_cast<double>(widescreen ? 0.14f : 0.16f);
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  radar_rectangle r;
  r.left = static_cast<int32_t>((centre - half) * w);
  r.right = static_cast<int32_t>((centre + half) * w);
  r.top = static_cast<int32_t>(static_cast<double>(0.698f) * h);
  r.bottom = static_cast<int32_t>(static_cast<double>(0.928f) * h);
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, static_cast<int32_t>(width));
  r.bottom = std::min(r.bottom, static_cast<int32_t>(height));
  return r;
}

void radar_city_view_render(float zoom, bool north_up, bool setup_only) {
  ngl_record_callf("radar_city_view_render", "%g %d %d", zoom, north_up ? 1 : 0, setup_only ? 1 : 0);
  radar_city_view_state& s = g_radar_city_view;
  const vector3d focus = s.has_focus ? s.focus : po_axis(g_world_view.camera, 3);
  s.view_direction = view_direction(north_up);
  const vector3d& d = s.view_direction;
  const float reach = eye_height * zoom;
  const vector3d eye(focus.x - d.x * reach, focus.y - d.y * reach, focus.z - d.z * reach);
  const vector3d up = view_up(d);

  nglSetSceneName("radar");
  nglSetSceneCallback(1, radar_scene_pre_render, nullptr);
  nglSetSceneCallback(3, radar_scene_post_render, nullptr);
  nglSetClearFlags(0);
  nglSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  uint32_t width = 0, height = 0;
  back_buffer_size(width, height);
  s.rectangle = radar_rectangle_for(width, height, nglIsWidescreen());
  // The rectangle is in back-buffer pixels; the scene takes it in
  // normalised target coordinates.
  if (width > 0 && height > 0) {
    const radar_rectangle& r = s.rectangle;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float x0 = r.left / w * 2.0f - 1.0f, y0 = r.top / h * 2.0f - 1.0f;
    const float x1 = r.right / w * 2.0f - 1.0f, y1 = r.bottom / h * 2.0f - 1.0f;
    nglSetSceneViewport(x0, y0, x1, y1);
    nglSetSceneScissor(x0, y0, x1, y1);
  }

  nglSetSceneAspect(1.0f);
  // The radar's nodes are made under its own view; the frame's view comes
  // back once they are, since the game reads it until the next camera
  // update (targeting searches run before the next render).
  const world_view frame_view = g_world_view;
  const camera_view_matrices frame_matrices = camera_view();
  struct view_restore {
    const world_view& view;
    const camera_view_matrices& matrices;
    ~view_restore() {
      g_world_view = view;
      camera_view() = matrices;
    }
  } restore{frame_view, frame_matrices};
  world_view_setup(eye, focus, up);
  nglSetScenePerspective(field_of_view_degrees, near_plane, far_plane);
  matrix4x4 view;
  nglSetSceneMatrix(look_at_matrix(view, eye, focus, up));
  nglScene* scene = nglGetCurrentScene();
  scene_environment_put(scene);
  nglSetSceneDepthMode(1);
  nglSetSceneStencilMode(1);
  if (scene != nullptr) nglSceneUpdateMatricesIfDirty(scene);
  if (setup_only) return;
  add_buildings();
}

void radar_scene_pre_render(void*) {
  const radar_rectangle& r = g_radar_city_view.rectangle;
  if (!set_device_rectangle(r)) return;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  radar_blit(1.0f, 1.0f, r, white, g_radar_city_view.background);
}

void radar_scene_post_render(void*) {
  const radar_rectangle& r = g_radar_city_view.rectangle;
  const float half_width = static_cast<float>(r.right - r.left) / 2.0f;
  const float margin = 0.05f * half_width;
  uint32_t width = 0, height = 0;
  back_buffer_size(width, height);
  // The frame reaches a little past the buildings on every side.
  const float grow = margin / 2.0f;
  radar_rectangle framed;
  framed.left = std::max(static_cast<int32_t>(static_cast<float>(r.left) - grow), 0);
  framed.top = std::max(static_cast<int32_t>(static_cast<float>(r.top) - grow), 0);
  framed.right = std::min(static_cast<int32_t>(static_cast<float>(r.right) + grow), static_cast<int32_t>(width));
  framed.bottom = std::min(static_cast<int32_t>(static_cast<float>(r.bottom) + grow), static_cast<int32_t>(height));
  if (!set_device_rectangle(framed)) return;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  radar_blit(margin / (half_width + grow), 0.0f, framed, white, g_radar_city_view.mask);
}

void radar_blit(float cutoff, float depth, const radar_rectangle& rectangle, const float colour[4],
                nglTexture* texture) {
  ngl_record_callf("radar_blit", "%g %g %d %d %d %d", cutoff, depth, rectangle.left, rectangle.top,
                   rectangle.right, rectangle.bottom);
  Blitter* blitter = g_post_process_chain != nullptr ? g_post_process_chain->blitter : nullptr;
  if (texture == nullptr || blitter == nullptr || nglDevice == nullptr) return;
  nglSetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD);
  set_alpha_test_state(D3DCMP_GREATER, 0);
  // The shader ramps alpha up over the last stretch before the cutoff:
  // a = 1 - t, scaled by 1 / (1 - a).
  const float a = 1.0f - cutoff;
  const float ramp[4] = {a, 1.0f / (1.0f - a), 0.0f, 0.0f};
  nglSetPixelShader(ngl_builtin_pixel_shader(ngl_ps_radar_blit));
  nglDevice->SetPixelShaderConstantF(0, ramp, 1);
  nglDevice->SetPixelShaderConstantF(1, colour, 1);
  nglSetTexture(0, texture);
  nglSetSamplerFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, 1);
  nglSetSamplerAddress(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  nglSetZTestFunc(D3DCMP_ALWAYS);
  blitter->draw(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, depth);
  nglSetZTestFunc(D3DCMP_LESSEQUAL);
}
