#include "render/city/render_data/render_data.h"

#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/postprocess/post_process_chain.h"
#include "render/city/render_data/render_data_descriptor.h"

bool hive_mission_flag = false;
bool render_data_scene_override_on = false;
float render_data_scene_override[4] = {0.0f, 0.0f, 0.0f, 0.0f};
recursive_lock render_data_lock = {};
uint32_t render_data_frame_count = 0;
nglScene* render_data_scene = nullptr;
uint32_t environment_scene_param = ~0u;
uint32_t render_data_environment = 0;

job_type render_data_job_type{"render_data_async_render_module", render_data_job};

void render_data_job_wait() { render_data_job_type.wait(true, true); }

// ---- set-up ----

// TODO(render): what these set-up steps do is not known (the distance table
// of the level-of-detail lists, the renderer's own state of the render-data
// scene, the effects' sort key); each only records its call, and every pair
// of effects sorts as equal.
void render_data_distance_table_setup() { ngl_record_call("render_data_distance_table_setup"); }
void render_data_scene_init() { ngl_record_call("render_data_scene_init"); }
int render_data_effect_sort(const void*, const void*) { return 0; }

// ---- the frame render ----

// TODO(render): what the four override values stand for in the scene is not
// known; they are only recorded.
void render_data_apply_scene_override(nglScene*) {
  ngl_record_callf("render_data_apply_scene_override", "%g %g %g %g", render_data_scene_override[0],
                   render_data_scene_override[1], render_data_scene_override[2], render_data_scene_override[3]);
}

void render_data_post_process_setup() {
  ngl_record_call("render_data_post_process_setup");
  // TODO(render): which of the "global" Environment's values are its
  // post-process settings, and the flag that says it carries them, are not
  // known (the record's layout names neither), so none are applied.
  if (g_post_process_chain != nullptr) g_post_process_chain->apply_tuning(nullptr);
}
void render_data_empty_callback(void*) {}
// TODO(render): how the regions' own shadows and the sky's and the sun's
// shadow views are made is not known; each only records its call.
void render_data_region_shadows_draw() { ngl_record_call("render_data_region_shadows_draw"); }
void render_data_sky_shadow_setup() { ngl_record_call("render_data_sky_shadow_setup"); }
void render_data_sun_shadow_setup() { ngl_record_call("render_data_sun_shadow_setup"); }
