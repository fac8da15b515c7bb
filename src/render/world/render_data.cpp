#include "render/world/render_data.h"

#include <cstdio>
#include <string>

#include "render/ngl/ngl_record.h"
#include "render/ngl/ngl_scene.h"
#include "render/trees/tree_render_lists.h"
#include "render/world/render_region_list.h"
#include "render/world/visibility_pass.h"

float far_draw_distance = 250.0f;
bool hive_mission_flag = false;
bool render_data_shadows_on = true;
bool render_data_scene_override_on = false;
float render_data_scene_override[4] = {0.0f, 0.0f, 0.0f, 0.0f};
recursive_lock render_data_lock = {};
uint32_t render_data_frame_count = 0;
uint32_t render_data_job_results[3] = {0, 0, 0};
nglScene* render_data_scene = nullptr;
nglScene* shadow_scenes[2] = {nullptr, nullptr};
uint32_t environment_scene_param = ~0u;

namespace {

// TODO(render): the visibility, level-of-detail and list work of the frame
// on the job's worker. It writes only the render data's own records; until
// it exists it finds nothing.
void render_data_job(jq_job* job) {
  (void)job;
  render_data_job_results[0] = render_data_job_results[1] = render_data_job_results[2] = 0;
}

}  // namespace

job_type render_data_job_type{"render_data_async_render_module", render_data_job};

void render_data_job_submit(render_region_list* list) {
  ngl_record_call("render_data_job_submit");
  jq_job job = {};
  // The job's first word leads to what it works on.
  job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list));
  render_data_job_type.submit(job, jq_priority_high);
}

void render_data_job_wait() { render_data_job_type.wait(true, true); }

void render_data_frame_counts_copy(render_region_list* list) {
  if (list == nullptr) return;
  for (int i = 0; i < 3; ++i) list->result_counts[i] = render_data_job_results[i];
}

// ---- set-up ----

// TODO(render): the distance table of the level-of-detail lists.
void render_data_distance_table_setup() { ngl_record_call("render_data_distance_table_setup"); }
// TODO(render): the renderer's own state of the render-data scene.
void render_data_scene_init() { ngl_record_call("render_data_scene_init"); }
// TODO(render): effects by their sort key; until then every pair is equal.
int render_data_effect_sort(const void*, const void*) { return 0; }

// ---- the camera update ----

// TODO(render): the world view from the camera values.
void render_data_view_refresh() { ngl_record_call("render_data_view_refresh"); }
// TODO(render): the six clipping planes of the view.
void render_data_frustum_refresh() { ngl_record_call("view_frustum_update"); }
// TODO(render): the frame's render data records cleared.
// Entries of the last frame are dropped: their regions may have gone with
// their world since.
void render_data_region_list_reset(render_region_list* list) {
  ngl_record_call("frame_render_data::clear");
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->used && i < list->entries.size(); ++i) list->entries[i] = render_region_entry{nullptr, 0};
  list->used = 0;
}

// TODO(render): region visibility, region meshes, LOD lists and occluders.
// Until visibility exists the camera's region is the one entry in use.
void render_data_build_lists(render_region_list* list, region* camera_region) {
  ngl_record_call("region_visibility_update");
  ngl_record_call("region_mesh_collect");
  ngl_record_call("lod_list_collect");
  ngl_record_call("occluder_collect");
  if (list == nullptr || camera_region == nullptr) return;
  if (list->entries.empty()) list->grow(1);
  list->entries[0] = render_region_entry{camera_region, 0};
  list->used = 1;
}

// ---- the frame render ----

// TODO(render): the shadow maps of the frame.
void render_data_shadow_prepare() { ngl_record_call("render_data_shadow_prepare"); }

// TODO(render): what the four override values stand for in the scene.
void render_data_apply_scene_override(nglScene* scene) {
  ngl_record_callf("render_data_apply_scene_override", "%g %g %g %g", render_data_scene_override[0],
                   render_data_scene_override[1], render_data_scene_override[2], render_data_scene_override[3]);
}

// TODO(render): the culling scene copied from the main scene.
void render_data_scene_setup(nglScene* scene) { ngl_record_call("render_data_scene_setup"); }
// TODO(render): the post-process filter chain's set-up for the frame.
void render_data_post_process_setup() { ngl_record_call("render_data_post_process_setup"); }
// TODO(render): the post-process passes once the scene is drawn.
void render_data_post_process_callback(void*) {}
void render_data_empty_callback(void*) {}
// TODO(render): the opaque pre-pass list.
void render_data_prepass_draw(int mode) {
  ngl_record_callf("render_data_prepass_draw", "%d", mode);
}
// TODO(render): the opaque, transparent and highlight lists.
// TODO(render): the city's own lists (buildings, roads, LODs); the entities
// of the visible regions are drawn by the visibility pass.
void render_data_main_lists_draw() {
  ngl_record_call("render_data_main_lists_draw");
  render_data_visibility_pass(g_render_region_list);
}
// TODO(render): the shadow casters' list.
void render_data_shadow_list_draw() { ngl_record_call("render_data_shadow_list_draw"); }
// TODO(render): the regions' own shadows.
void render_data_region_shadows_draw(render_region_list*) { ngl_record_call("render_data_region_shadows_draw"); }
// TODO(render): the sky's and the sun's shadow views.
void render_data_sky_shadow_setup() { ngl_record_call("render_data_sky_shadow_setup"); }
void render_data_sun_shadow_setup() { ngl_record_call("render_data_sun_shadow_setup"); }

// TODO(render): the direction from the region's sun; until then straight down.
vector4 render_data_shadow_direction(region*, const vector4& up) {
  ngl_record_call("render_data_shadow_direction");
  return vector4(-up.x, -up.y, -up.z, 0.0f);
}

// TODO(render): the footprint of the region's shadow casters; none yet.
uint32_t render_data_shadow_footprint(region*, float, vector4*, uint32_t) {
  ngl_record_call("render_data_shadow_footprint");
  return 0;
}

void shadow_scenes_draw() {
  nglScene* previous = nglGetCurrentScene();
  for (nglScene* scene : shadow_scenes) {
    if (scene == nullptr) continue;
    nglSetCurrentScene(scene);
    render_data_shadow_list_draw();
  }
  for (nglScene* scene : shadow_scenes) {
    if (scene == nullptr) continue;
    nglSetCurrentScene(scene);
    tree_render_lists_flush();
  }
  nglSetCurrentScene(previous);
}
