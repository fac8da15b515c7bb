#include "render/city/render_data/camera_render_data.h"

#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "render/ngl/ngl.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/render_game_services.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/passes/lod_pass.h"
#include "render/city/passes/region_mesh_pass.h"
#include "render/city/passes/render_data_handover.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/visibility/region_visibility.h"
#include "render/city/visibility/view_frustum.h"
#include "render/city/view/world_view.h"
#include "render/ngl/frame/ngl_record.h"
#include "entity/model/services/game_state.h"

int32_t render_data_update_point = render_data_caller_frame_render;
render_camera_values render_camera = {};

namespace {
// The zoom map looks down on the city from this height.
constexpr float zoom_map_height = 999.0f;
}  // namespace

void render_data_set_update_mode(int32_t caller) { render_data_update_point = caller; }

void camera_render_data_update(int32_t caller, camera* current) {
  if (caller != render_data_update_point) return;
  if (frame_trace_on()) stub_call("camera_render_data_update", std::to_string(caller));

  // The camera values are the job's input: never written while it runs.
  render_data_job_wait();
  if (render_data_scene != nullptr && render_data_scene->dirty) return;

  camera_render_view view = {};
  if (current == nullptr || !render_game().view(current, &view) || view.world == nullptr) return;
  const matrix4x4& m = *view.world;
  render_camera.fov = view.fov;
  render_camera.lens = view.lens;
  render_camera.position = vector4(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
  render_camera.forward = vector4(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
  g_world_view.camera = m;
  // Mesh levels of detail are measured from the camera of this frame.
  ngl_lod_eye_position[0] = m.m[3][0];
  ngl_lod_eye_position[1] = m.m[3][1];
  ngl_lod_eye_position[2] = m.m[3][2];
  ngl_lod_eye_position[3] = 1.0f;

  render_game().refresh_regions(current);

  // The camera's own region, unless the district under it says otherwise:
  // then the hero's region (the district when the hero has none).
  region* found = view.entity != nullptr ? view.entity->get_primary_region() : nullptr;
  vector3d position(m.m[3][0], m.m[3][1], m.m[3][2]);
  region* district = render_game().find_district(position);
  if (district != found) {
    if (entity_base* hero = game_hero()) {
      region* hero_region = hero->get_primary_region();
      found = hero_region != nullptr ? hero_region : district;
    }
  }
  if (found == nullptr && render_game().zoom_map_open()) {
    found = render_game().find_district(vector3d(position.x, zoom_map_height, position.z));
  }
  render_camera.camera_region = found;

  world_view_from_camera();
  // TODO(hero): the camera's own view-angle value for its pitch; until the
  // cameras give it, the field of view stands for it.
  g_world_view.view_angle = g_world_view.field_of_view;
  ngl_record_call("view_frustum_update");
  view_frustum_update();
  if (g_frame_render_data == nullptr) return;
  frame_render_data& data = *g_frame_render_data;
  ngl_record_call("frame_render_data::clear");
  data.clear();

  recursive_lock_guard guard(&render_data_lock);
  ++render_data_frame_count;
  ngl_record_call("region_visibility_update");
  region_visibility_update(data);
  region_mesh_collect(data);
  lod_list_collect(data);
  ngl_record_call("occluder_collect");
  occluder_collect(data);
  render_data_job_submit(data);
}

void blank_frames() {
  platform::call_log_record("engine", "blank_frames");
  for (int i = 0; i < 2; ++i) {
    nglSetClearFlags(ngl_clear_target | ngl_clear_depth | ngl_clear_stencil);
    nglSetClearColor(render_camera.clear_colour[0], render_camera.clear_colour[1], render_camera.clear_colour[2],
                     0.0f);
    nglPresent();
  }
}
