#include "render/city/render_setup.h"

#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "render/entity_draw/entity_draw_install.h"
#include "render/lights/light_manager.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/far_away_list.h"
#include "render/city/legos/render_legos.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/render_material_set.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/lod_pass.h"
#include "render/city/passes/shadows.h"
#include "render/city/view/world_view.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/postprocess/post_process_resources.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"

void* render_manager = nullptr;
float render_configured_far_distance = 0.0f;

namespace {

constexpr uint32_t render_manager_type = 72;
constexpr float default_far_plane = 13000.0f;
// Height over width of the display.
constexpr float standard_aspect = 0.75f;
constexpr float wide_screen_aspect = 0.5625f;
// Until the world render sets the frame's own.
constexpr float default_near_plane = 0.3f;

}  // namespace

void render_setup() {
  platform::call_log_record("engine", "render_setup");
  // Before any scene is made, so every parameter block has room for it.
  if (environment_scene_param == ~0u) environment_scene_param = ngl_register_scene_param();
  // The instance parameter kinds too, before the first draw takes a block.
  entity_draw_install();

  render_data_scene = ngl_create_scene("render data");
  if (render_data_scene != nullptr) {
    nglScene* previous = nglSetCurrentScene(render_data_scene);
    render_data_scene_init();
    nglSetCurrentScene(previous);
  }
  render_data_distance_table_setup();

  far_away_pool_setup();
  render_legos_setup();

  // The frame render data brings the render-data job's type with it.
  delete g_frame_render_data;
  g_frame_render_data = new frame_render_data();

  g_world_view.camera.set_identity();
  // TODO(render): what the render data's default light matrix holds is not
  // known; the light views start as the identity.
  for (matrix4x4& view : render_camera.light_view) view.set_identity();
  render_camera.fov = 1.0f;
  render_camera.lens = 1.0f;
  render_camera.clear_colour[0] = render_camera.clear_colour[1] = render_camera.clear_colour[2] = 0.0f;
  render_camera.far_plane = default_far_plane;
  if (render_configured_far_distance + 1.0f > render_camera.far_plane)
    render_camera.far_plane = render_configured_far_distance + 1.0f;
  render_camera.camera_region = nullptr;
  render_camera.scene_analyzer_on = false;

  // The world view's fixed values: the display's shape, the far plane, the
  // scene the region meshes are culled against (last frame's world scene).
  const ngl_settings& video = ngl_current_settings();
  const bool wide = video.width > 0 && video.height > 0 && video.width * 3 > video.height * 4;
  g_world_view.aspect = wide ? wide_screen_aspect : standard_aspect;
  g_world_view.near_plane = default_near_plane;
  g_world_view.far_plane = render_camera.far_plane;
  if (g_world_view.culling_scene == nullptr) g_world_view.culling_scene = ngl_create_scene("culling");
  lod_list_refresh_request();
  shadow_targets_setup();

  light_manager_create();
  if (g_render_material_set == nullptr) g_render_material_set = new render_material_set();
  // A device reset takes the post-process resources down and builds them
  // again. TODO(ui): the movie player's surfaces go and come back with them.
  nglSetLostDeviceHooks(post_process_lost_device_release, post_process_lost_device_restore);
}

void render_teardown() {
  render_data_job_wait();
  entity_draw_uninstall();
  delete g_frame_render_data;
  g_frame_render_data = nullptr;
  // The job queue outlives the app; the type's id goes back before the
  // queue's table does, so a later queue hands it out afresh.
  render_data_job_type.unregister_type();
  far_away_list_clear();
  ngl_destroy_scene(render_data_scene);
  render_data_scene = nullptr;
  ngl_destroy_scene(g_world_view.culling_scene);
  g_world_view.culling_scene = nullptr;
  shadow_targets_release();
  for (nglScene*& scene : shadow_scenes) scene = nullptr;
  render_camera.camera_region = nullptr;
  nglSetLostDeviceHooks(nullptr, nullptr);
  post_process_shutdown();
}

void render_statics_reset() { platform::call_log_record("engine", "render_statics_reset"); }
void material_anim_params_clear() { platform::call_log_record("engine", "material_anim_params_clear"); }
void tree_layer_end_session() { platform::call_log_record("engine", "tree_layer_end_session"); }
void material_animators_reset() { platform::call_log_record("engine", "material_animators_reset"); }

void render_manager_lookup() {
  render_manager = resource_find(resource_key(compute_string_hash("dvx_render_mgr"), render_manager_type), nullptr,
                                 nullptr);
}
