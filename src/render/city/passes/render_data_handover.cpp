/*
 * Passes the frame's lists to the render-data job and takes its results back through one shared
 * descriptor, g_render_data_descriptor. Submitting stores pointers into the lists' own storage,
 * not copies, together with the camera, the view planes and the occluders. The world view and the
 * render camera must therefore be up to date beforehand, and the lists must stay in place until
 * the finish call has waited for the job. Finishing then copies back counts, since the records
 * themselves were changed where they lie.
 */
#include "render/city/passes/render_data_handover.h"

#include <algorithm>
#include <cmath>

#include "core/jobs/job_queue.h"
#include "core/math/scalar/fast_math.h"
#include "entity/model/entity_base.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/render_game_services.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/render_data_descriptor.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"
#include "entity/model/services/game_state.h"

namespace {

// The job is queued behind the frame's other work.
constexpr int32_t render_data_job_priority = 2;

template <class T>
render_data_list_in list_in(const mash_vector<T>& v) {
  return render_data_list_in{v.data, v.count};
}
// The count goes out as 0 and the capacity tells the job how much room it may fill.
template <class T>
render_data_list_out list_out(const mash_vector<T>& v) {
  return render_data_list_out{v.data, 0, v.capacity};
}

// Counts that the job wrote back; a count never passes what was submitted
// for a thinned list, nor the storage of a filled one, so the storage holds
// it already.
template <class T>
void take_count(mash_vector<T>& v, uint32_t count) {
  v.count = count;
}

// Without a hero the height is 0, and without a home region the ground is taken as 0. A hero below
// the ground also gives 0, so the reach derived from this does not grow for a negative height.
float height_above_ground() {
  entity_base* hero = game_hero();
  if (hero == nullptr) return 0.0f;
  vector3d p;
  hero->get_abs_position(p);
  region* home = hero->get_primary_region();
  const float ground = home != nullptr ? region_records().ground_height(home) : 0.0f;
  return std::max(p.y - ground, 0.0f);
}

}  // namespace

void render_data_job_planes(vector4 out[5], const matrix4x4& camera, float fov_degrees, float aspect) {
  // Dividing by 360 instead of 180 converts to radians and halves the angle at once: 90 degrees
  // becomes a half angle of 45.
  const float half = (fov_degrees != 0.0f ? fov_degrees : default_camera_fov_degrees) * pi / 360.0f;
  const float c = std::cos(half);
  const float s = std::cos(half + 1.5f * pi);  // sin(half)
  // Camera-space normals pointing into the view. At 90 degrees the first side is (0.707, 0,
  // 0.707), which gives 0 for the edge point (-1, 0, 1). Scaling s by the aspect narrows the
  // vertical sides: with 0.75 the view is 0.75 high to either side at depth 1.
  const float view[5][3] = {{0.0f, 0.0f, 1.0f}, {c, 0.0f, s}, {-c, 0.0f, s}, {0.0f, c, s * aspect},
                            {0.0f, -c, s * aspect}};
  const float px = camera.m[3][0], py = camera.m[3][1], pz = camera.m[3][2];
  for (int i = 0; i < 5; ++i) {
    float n[3];
    for (int k = 0; k < 3; ++k)
      n[k] = view[i][0] * camera.m[0][k] + view[i][1] * camera.m[1][k] + view[i][2] * camera.m[2][k];
    // The offset is added when testing a point, the opposite sign to the scene frustum planes,
    // whose w is subtracted. The two kinds of plane cannot be swapped in a test.
    out[i] = vector4(n[0], n[1], n[2], -(n[0] * px + n[1] * py + n[2] * pz));
  }
}

void render_data_job_submit(frame_render_data& data) {
  ngl_record_call("render_data_job_submit");
  render_data_descriptor& d = g_render_data_descriptor;
  const float h = height_above_ground();
  d.height_above_ground = h;
  // The slant distance to the edge of the ground reach: 12500 at height 0, about 17678 at a height
  // of 12500.
  d.lego_reach = std::sqrt(h * h + lego_ground_reach * lego_ground_reach);
  d.camera = g_world_view.camera;
  render_data_job_planes(d.view_planes, g_world_view.camera, render_camera.fov, g_world_view.aspect);
  for (int i = 0; i < 5; ++i) d.view_pyramid[i] = g_world_view.pyramid[i];
  d.view_pyramid_count = g_world_view.pyramid_count;
  d.visible_regions = list_in(data.visible_regions);
  d.occluder_boxes = list_in(data.occluder_boxes);
  d.sphere_legos = list_out(data.sphere_legos);
  d.box_legos = list_out(data.box_legos);
  d.region_meshes = list_in(data.region_meshes);
  d.lod_records = list_in(data.lod_records);
  d.shadow_lod_records = list_in(data.shadow_lod_records);
  // The occluders are passed by address, so the job reads the global tree and quads as they stand
  // when it runs.
  d.occluder_planes = g_occluder_tree.planes;
  d.occluder_quads = &g_occluder_quads.quads[0][0];

  jq_job job = {};
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&d));
  render_data_job_type.submit(job, render_data_job_priority);
}

void render_data_job_finish(frame_render_data& data) {
  // Must come first, because until the job is done the counts below may still change.
  render_data_job_wait();
  const render_data_descriptor& d = g_render_data_descriptor;
  // The smaller count wins, so a list can shrink but not grow here: 5 submitted and 2 kept gives
  // 2, and a descriptor count of 9 against a list of 2 leaves 2.
  take_count(data.region_meshes, std::min(d.region_meshes.count, data.region_meshes.count));
  take_count(data.lod_records, std::min(d.lod_records.count, data.lod_records.count));
  take_count(data.shadow_lod_records, std::min(d.shadow_lod_records.count, data.shadow_lod_records.count));
  // The lego step writes into the lists' own storage; anything else (a job
  // that ran on other storage, or no job this frame) leaves them as they are.
  if (d.sphere_legos.data == data.sphere_legos.data && d.sphere_legos.count <= data.sphere_legos.capacity)
    data.sphere_legos.count = std::max(data.sphere_legos.count, d.sphere_legos.count);
  // The larger count is taken because submitting sent 0: a job that picked nothing does not lower
  // what the list already holds.
  if (d.box_legos.data == data.box_legos.data && d.box_legos.count <= data.box_legos.capacity)
    data.box_legos.count = std::max(data.box_legos.count, d.box_legos.count);
}
