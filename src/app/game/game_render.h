#pragma once
// The frame render pass: what game::render asks of the renderer each frame
// and in which order. Three short paths (a full-screen movie, the front end
// without a world, the world); for the world the shadow scenes, the main
// scene with its clear scene, the world's passes (view, render-data job's
// results, Z pre-pass, LOD records, effects, lights), vehicles, fake peds,
// colour adjustments and effects, the in-game overlay, and last the late
// world pass (legos, region meshes, shadow casters, entities).

#include <cstdint>

#include "core/math/vector4.h"

class game;
struct nglScene;

// game::render's body.
void game_render(game* g);
// The world's part of the frame render; called only by game_render.
void world_render();
// The late world pass, last in the frame render, on the main scene: the
// legos and region meshes (unless the world view skips them), the sky and
// sun shadow set-ups (not in a hive mission), the shadow casters (with
// shadows on and a camera region) and the entity pass; nothing while the zoom
// map is open.
void shadow_render_pass();
// The world render's lists after its main-scene set-up.
void world_main_lists_draw();

// The hive mission flag's rule: the running mission's name begins with
// "act4_h" (case counts) or is "Act3_Skarth_Hive", and no cut scene plays.
bool hive_mission_flag_for(const char* mission_name, bool cut_scene_playing);
// The near plane of the frame: during a cut scene its scene's own value (0.25
// without a current scene); otherwise the distance from the camera to the
// hero less 2, clamped to [0.3, 0.5].
float near_plane_for(bool cut_scene_playing, bool has_scene, float scene_near_plane, float hero_distance);

// Reset at the start of every frame render; handed to every entity that the
// shadow pass draws.
extern uint32_t shadow_draw_counters[2];
// The scene of the frame's depth pre-pass; null before the first. Like every
// scene of the frame it goes with the frame's present.
extern nglScene* z_prepass_scene;

// The renderer handles the frame looks up by name, once each, retried every
// frame while the lookup fails (0).
struct frame_render_handles {
  void* highlight_fx[4];      // "highlight_zprime_shader", "highlight_shader", "highlight_skin_zprime_shader", "highlight_skin_shader"
  void* building_lod_fx[4];   // "buildinglod_zpass", "roadlod_FoamCore", "buildinglod_FoamCore", "buildinglod_radar"
  void* radar_material;       // "dvx_radar" from the render material set
  void* radar_stroke_texture; // "ui_hud_radar_stroke"
  void* dither_texture;       // "dithertexture"
  void* horizon_cloud_texture;  // "horizon_clouds_day"
};
extern frame_render_handles g_frame_render_handles;
void frame_render_handles_lookup();

// The camera render-data update's members of the renderer's game services
// (render/render_game_services.h), answered from the game, the world, the
// cameras and the user interface; the app's world hooks install them.
struct render_game_services;
void camera_render_answers(render_game_services& s);

// Draws the visibility pass has asked of entities since start-up, for the
// runner's frame summary.
uint32_t frame_render_entity_draws();
// Mesh sections the renderer has drawn through their effects since start-up.
uint32_t frame_render_mesh_section_draws();
