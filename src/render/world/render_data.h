#pragma once
// The city's render data as the frame passes drive it: the view of the
// camera, the frustum, the lists it builds for the camera's region, the
// passes that draw them and the shadow set-ups, with the switches and
// values the frame render reads and writes.
//
// TODO(render): the render data itself (city geometry, visibility, lists,
// shadows, post-process filters). Each operation here only records itself in
// the frame's renderer record (render/ngl/ngl_record.h) so the order of the
// passes can be read back; none of them draws anything yet.

#include <cstdint>

#include "core/jobs/job_type.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector4.h"

struct nglScene;
struct region;
class render_region_list;

// ---- values ----

// How far entities are drawn: written by the world render every frame
// (2,500 during a cut scene that does not keep the near range, else 250).
extern float far_draw_distance;
// Set by the world render while a hive mission runs; the shadow pass and one
// of the list-building steps read it.
extern bool hive_mission_flag;
// The render data's shadow switch; on at start.
extern bool render_data_shadows_on;
// The scene-override switch and the four values copied into the main scene
// while it is on.
extern bool render_data_scene_override_on;
extern float render_data_scene_override[4];
// Guards the render data's lists between the camera update, the world render
// and the render data's job.
extern recursive_lock render_data_lock;
// Counted once per camera update and once per world render.
extern uint32_t render_data_frame_count;
// What the render data's job of the frame found (copied into the render
// region list once the job is done).
extern uint32_t render_data_job_results[3];
// The off-screen scene of the render data, made by the render set-up; null
// before it (or when the renderer could not make it).
extern nglScene* render_data_scene;
// The two scenes the shadow pass draws into; made by the render set-up.
extern nglScene* shadow_scenes[2];
// The scene parameter that carries the lighting environment; registered
// once by the render set-up, ~0u before.
extern uint32_t environment_scene_param;

// ---- the render data's job of the frame ----

// "render_data_async_render_module": registered by the render region list's
// constructor; one job a frame, submitted by the camera update.
extern job_type render_data_job_type;
// Queues the frame's job (inline while jobs are off or the type has no id).
void render_data_job_submit(render_region_list* list);
// Waits for the job queued last, running it here meanwhile; returns at once
// when none is queued.
void render_data_job_wait();
// Copies the job's three result counts into the list.
void render_data_frame_counts_copy(render_region_list* list);

// ---- set-up ----

void render_data_distance_table_setup();
// Runs with the render-data scene current.
void render_data_scene_init();
// The order in which the effects runtime draws its effects.
int render_data_effect_sort(const void* a, const void* b);

// ---- the camera update ----

void render_data_view_refresh();
void render_data_frustum_refresh();
// The render region list's per-frame bookkeeping before it is rebuilt.
void render_data_region_list_reset(render_region_list* list);
// The four list-building steps for the camera's region.
void render_data_build_lists(render_region_list* list, region* camera_region);

// ---- the frame render ----

void render_data_shadow_prepare();
// Copies the four override values into the scene.
void render_data_apply_scene_override(nglScene* scene);
void render_data_scene_setup(nglScene* scene);
void render_data_post_process_setup();
// Scene callbacks: the post-process pass (slot 4) and the empty callback of
// slots 1-3.
void render_data_post_process_callback(void* data);
void render_data_empty_callback(void* data);
// Draws the opaque pre-pass list into the current scene.
void render_data_prepass_draw(int mode);
void render_data_main_lists_draw();
void render_data_shadow_list_draw();
void render_data_region_shadows_draw(render_region_list* list);
void render_data_sky_shadow_setup();
void render_data_sun_shadow_setup();
// The direction of the region's sun shadow with the given up vector.
vector4 render_data_shadow_direction(region* r, const vector4& up);
// The outline of the region's shadow footprint at the height, at most `max`
// points into `out`; the number of points.
uint32_t render_data_shadow_footprint(region* r, float height, vector4* out, uint32_t max);

// Makes each shadow scene current and draws the shadow list into it, then
// makes each current again and flushes the tree render lists into it; the
// scene current before is current again after.
void shadow_scenes_draw();
