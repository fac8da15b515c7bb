/*
 * Copies the current camera into the render data, chooses the region to draw from and starts the
 * frame's job. The order is fixed: wait for the running job, read the view, fill render_camera,
 * choose the region, refresh the frustum and view, then build the lists and submit them under the
 * lock. An early return leaves the previous camera values in place.
 */
#include "render/world/camera_render_data.h"

#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "render/ngl/ngl.h"
#include "render/ngl/ngl_mesh.h"
#include "render/ngl/ngl_scene.h"
#include "render/world/camera_render_services.h"
#include "render/world/render_data.h"
#include "render/world/render_region_list.h"

int32_t render_data_update_point = render_data_caller_frame_render;
render_camera_values render_camera = {};

namespace {
constexpr camera_render_services defaults = answering_nothing<camera_render_services>();

// The zoom map looks down on the city from this height.
constexpr float zoom_map_height = 999.0f;
}  // namespace

constinit service_table<camera_render_services> camera_render{defaults};

void render_data_set_update_mode(int32_t caller) { render_data_update_point = caller; }

void camera_render_data_update(int32_t caller, camera* current) {
  if (caller != render_data_update_point) return;
  if (frame_trace_on()) stub_call("camera_render_data_update", std::to_string(caller));

  // The camera values are the job's input: never written while it runs.
  render_data_job_wait();
  if (render_data_scene != nullptr && render_data_scene->dirty) return;

  camera_render_view view = {};
  // A view without a world matrix counts as no view, since the matrix is dereferenced next.
  if (current == nullptr || !camera_render().view(current, &view) || view.world == nullptr) return;
  const matrix4x4& m = *view.world;
  render_camera.camera_matrix = m;
  render_camera.fov = view.fov;
  render_camera.lens = view.lens;
  // Row 3 of the matrix is the translation and row 2 the forward axis.
  render_camera.position = vector4(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
  render_camera.forward = vector4(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
  // Mesh levels of detail are measured from the camera of this frame.
  ngl_lod_eye_position[0] = m.m[3][0];
  ngl_lod_eye_position[1] = m.m[3][1];
  ngl_lod_eye_position[2] = m.m[3][2];
  ngl_lod_eye_position[3] = 1.0f;

  camera_render().refresh_regions(current);

  // The camera's own region, unless the district under it says otherwise:
  // then the hero's region (the district when the hero has none).
  region* found = view.entity != nullptr ? view.entity->get_primary_region() : nullptr;
  vector3d position(m.m[3][0], m.m[3][1], m.m[3][2]);
  region* district = camera_render().find_district(position);
  if (district != found) {
    // Without a hero the camera's own region stands, even when it is null or differs from the
    // district.
    if (entity_base* hero = camera_render().hero()) {
      region* hero_region = hero->get_primary_region();
      found = hero_region != nullptr ? hero_region : district;
    }
  }
  // Still no region: with the zoom map open, the same x and z are looked up again from 999 high.
  if (found == nullptr && camera_render().zoom_map_open()) {
    found = camera_render().find_district(vector3d(position.x, zoom_map_height, position.z));
  }
  render_camera.camera_region = found;

  render_data_frustum_refresh();
  render_data_view_refresh();
  render_data_region_list_reset(g_render_region_list);

  // Held until the function returns, so the frame count, the lists and the submit happen under one
  // lock.
  recursive_lock_guard guard(&render_data_lock);
  ++render_data_frame_count;
  render_data_build_lists(g_render_region_list, found);
  render_data_job_submit(g_render_region_list);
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
