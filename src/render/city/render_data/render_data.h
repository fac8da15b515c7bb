#pragma once
// The city's render data as the frame drives it: the values and switches the
// frame render reads and writes, the render-data job's type, and the steps of
// the frame render that are still the render data's own stand-ins.
//
// The passes themselves live beside it: the view set-up, the collecting and
// drawing passes, the job hand-over and the shadows (render/city/passes),
// the visibility passes (render/city/visibility), the job (occlusion).

#include <cstdint>

#include "core/jobs/job_type.h"
#include "core/locks/recursive_lock.h"

struct nglScene;

// ---- values ----

// Set by the world render while a hive mission runs; the late world pass
// reads it.
extern bool hive_mission_flag;
// The scene-override switch and the four values copied into the main scene
// while it is on.
extern bool render_data_scene_override_on;
extern float render_data_scene_override[4];
// Guards the render data's lists between the camera update, the world render
// and the draw passes (the entity draws take it too).
extern recursive_lock render_data_lock;
// The frame stamp: counted once per camera update and once per world render.
extern uint32_t render_data_frame_count;
// The off-screen scene of the render data, made by the render set-up; null
// before it (or when the renderer could not make it).
extern nglScene* render_data_scene;
// The frame's lighting environment value, as the world render applied it;
// the LOD draws put it into the scenes they draw into.
extern uint32_t render_data_environment;
// The scene parameter that carries the lighting environment; registered
// once by the render set-up, ~0u before.
extern uint32_t environment_scene_param;

// ---- the render data's job of the frame ----

// "render_data_async_render_module": registered with the frame render data;
// one job a frame, submitted by the camera update.
extern job_type render_data_job_type;
// Waits for the job queued last, running it here meanwhile; returns at once
// when none is queued.
void render_data_job_wait();

// ---- set-up ----

void render_data_distance_table_setup();
// Runs with the render-data scene current.
void render_data_scene_init();
// The order in which the effects runtime draws its effects.
int render_data_effect_sort(const void* a, const void* b);

// ---- the frame render ----

// Copies the four override values into the scene.
void render_data_apply_scene_override(nglScene* scene);
// The post-process chain's tuning of the frame (when there is a chain).
void render_data_post_process_setup();
// The empty callback of the world scene's slots 1-3.
void render_data_empty_callback(void* data);
void render_data_region_shadows_draw();
void render_data_sky_shadow_setup();
void render_data_sun_shadow_setup();
