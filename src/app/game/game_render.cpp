/*
 * Turns the game's state into one frame of renderer scenes. game_render leaves early for a
 * full-screen movie or when no world runs. Otherwise it updates the camera, fills the shadow
 * scenes and opens the main scene for world_render, which opens the depth pre-pass beneath it. The
 * main scene is closed before the overlay and made current again afterwards for
 * shadow_render_pass. The steps share the current scene, render_camera, g_world_view and
 * g_frame_render_data rather than passing them along, so a step that moves can read last frame's
 * values or draw into another scene.
 */
#include "app/game/game_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/traffic/traffic.h"
#include "app/world_frame/frame_observers.h"
#include "app/game/game.h"
#include "app/entity_links/variant_link.h"
#include "app/world_frame/world.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "entity/searches/entity_query.h"
#include "hero/cameras/camera.h"
#include "hero/progression/health_screen_effect.h"
#include "hero/player_interface/player_interface_steps.h"
#include "interfaces/runtime/interface_statics.h"
#include "render/entity_draw/props/card_impostor.h"
#include "render/lights/frame_lights.h"
#include "render/materials/outdoors.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_fx_shader.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/trees/tree_manager.h"
#include "render/trees/tree_render_lists.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/render_game_services.h"
#include "render/city/far_away_list.h"
#include "render/city/render_data/material_anim_frame.h"
#include "render/environment_record.h"
#include "render/city/radar_city_view.h"
#include "render/city/render_data/render_data.h"
#include "render/city/render_data/render_material_set.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/legos/render_legos.h"
#include "render/city/occlusion/occlusion_queries.h"
#include "render/city/passes/lod_pass.h"
#include "render/city/passes/region_mesh_pass.h"
#include "render/city/passes/render_data_handover.h"
#include "render/city/passes/shadows.h"
#include "render/city/passes/world_scene.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/visibility/entity_visibility.h"
#include "render/city/visibility/view_frustum.h"
#include "render/city/view/world_view.h"
#include "ui/front_end.h"
#include "ui/movies/movie_manager.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/ise_manager.h"
#include "world/lights/world_light_pass.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/objects/beam.h"
#include "world/streaming/regions/region.h"
#include "world/weapons/frame/weapon_frames.h"
#include "world/zombies/zombie_manager.h"

uint32_t shadow_draw_counters[2] = {0, 0};
// Assigned once world_render is past its camera-region test. A frame that stops at that test
// leaves the pointer as it was, so a non-null value does not prove that this frame has a pre-pass.
nglScene* z_prepass_scene = nullptr;
// Starts all null, which the lookups read as not found yet.
frame_render_handles g_frame_render_handles = {};

namespace {

constexpr int present_interval_frame = 4;
// Also the reach in a cut scene whose flags keep the near range.
constexpr float near_draw_distance = 250.0f;
constexpr float cut_scene_draw_distance = 2500.0f;
// May lie below near_plane_min, because the cut-scene branch of near_plane_for does not clamp.
constexpr float cut_scene_default_near = 0.25f;
constexpr float near_plane_min = 0.3f;
constexpr float near_plane_max = 0.5f;
constexpr float hero_near_margin = 2.0f;
// The pre-pass lays its depth a little in front of the main scene's.
constexpr float prepass_near_offset = 0.19f;

// Reads the flag published in the shared game state, not the player object. Callers dereference
// g_cut_scene_player without a null check once this is true, so the flag may only be set while a
// player exists.
bool cut_scene_playing() { return g_game_state.cut_scene_playing; }

// Null without a world or hero, and the interface lookup's own result is tested by the caller too.
generic_interface* hero_player_interface() {
  if (g_world == nullptr || g_world->hero == nullptr) return nullptr;
  return entity_get_interface(g_world->hero, interface_type_player);
}

void player_render_prepare() {
  if (generic_interface* player = hero_player_interface()) player_interface_render_prepare(player);
}

// The entity whose region's directional light applies: the hero, or the
// tavik camera while it is on.
entity_base* light_view_entity() {
  // The result can be null, with no world or no hero, and world_render passes it on to the light
  // pass as it is.
  if (g_world == nullptr) return nullptr;
  const camera_director& director = g_world->director;
  // The flag alone does not switch the view: with it on but no camera set, the hero still decides.
  if (director.tavik_enabled && director.tavik_camera != nullptr) return director.tavik_camera;
  return g_world->hero;
}

// The handle comes in by reference so that a hit sticks: later calls skip both the hash and the
// lookup. Null is the one state that asks again.
void lookup_fx(void*& handle, const char* name) {
  if (handle == nullptr) handle = nglGetFX(compute_string_hash(name));
}
void lookup_texture(void*& handle, const char* name) {
  if (handle == nullptr) handle = nglGetTexture(compute_string_hash(name));
}

// Gathers the inputs for near_plane_for from the globals. Without a hero, or before the hero has a
// matrix, the distance stays 0 and the result is the lower limit, 0.3.
float frame_near_plane() {
  bool playing = cut_scene_playing();
  // The short circuit keeps the cut scene player from being touched while nothing plays.
  bool has_scene = playing && g_cut_scene_player->has_current_scene;
  float scene_near = has_scene ? g_cut_scene_player->scene_near_plane : cut_scene_default_near;
  float distance = 0.0f;
  if (!playing && g_world != nullptr && g_world->hero != nullptr && g_world->hero->world_po != nullptr) {
    // Row 3 of the matrix holds the position.
    const matrix4x4& hero = *g_world->hero->world_po;
    float dx = hero.m[3][0] - render_camera.position.x;
    float dy = hero.m[3][1] - render_camera.position.y;
    float dz = hero.m[3][2] - render_camera.position.z;
    distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return near_plane_for(playing, has_scene, scene_near, distance);
}

// A scene's near plane moves with its field of view and far plane kept.
void set_near_plane(nglScene* scene, float near_plane) {
  // The perspective call acts on the current scene while the angle and far plane are read from the
  // argument, so the caller must have made this scene current first.
  if (scene != nullptr) nglSetScenePerspective(scene->fov, near_plane, scene->far_plane);
}


}  // namespace

bool hive_mission_flag_for(const char* mission_name, bool playing) {
  if (playing || mission_name == nullptr) return false;
  // The first test compares six characters, so "act4_hq_assault" counts as well. The second needs
  // the whole name, so "Act3_Skarth_Hive2" does not.
  return std::strncmp(mission_name, "act4_h", 6) == 0 || std::strcmp(mission_name, "Act3_Skarth_Hive") == 0;
}

float near_plane_for(bool playing, bool has_scene, float scene_near_plane, float hero_distance) {
  if (playing) return has_scene ? scene_near_plane : cut_scene_default_near;
  // The plane moves just for distances between 2.3 and 2.5: 2.1 gives 0.1 and is raised to 0.3,
  // 2.4 gives 0.4, and 90 gives 88 and is cut to 0.5.
  return std::clamp(hero_distance - hero_near_margin, near_plane_min, near_plane_max);
}

void frame_render_handles_lookup() {
  frame_render_handles& h = g_frame_render_handles;
  lookup_fx(h.highlight_fx[0], "highlight_zprime_shader");
  lookup_fx(h.highlight_fx[1], "highlight_shader");
  lookup_fx(h.highlight_fx[2], "highlight_skin_zprime_shader");
  lookup_fx(h.highlight_fx[3], "highlight_skin_shader");
  lookup_fx(h.building_lod_fx[0], "buildinglod_zpass");
  lookup_fx(h.building_lod_fx[1], "roadlod_FoamCore");
  lookup_fx(h.building_lod_fx[2], "buildinglod_FoamCore");
  lookup_fx(h.building_lod_fx[3], "buildinglod_radar");
  // Copied on each call, so the radar view gets the effect in the same frame its lookup first
  // succeeds and null until then.
  g_radar_city_view.effect = h.building_lod_fx[3];
  // The material set may not exist yet. The handle then stays null and the next frame tries again.
  if (h.radar_material == nullptr && g_render_material_set != nullptr)
    h.radar_material = g_render_material_set->find_material("dvx_radar");
  lookup_texture(h.radar_stroke_texture, "ui_hud_radar_stroke");
  lookup_texture(h.dither_texture, "dithertexture");
  lookup_texture(h.horizon_cloud_texture, "horizon_clouds_day");
}

// ---- game::render ----

void game_render(game* g) {
  // Last frame's environment records went with its render lists.
  environment_frame_caches_reset();
  // Placed before the early returns so that movie and front-end frames get the interval too, and
  // called only when the setting differs.
  if (ngl_current_settings().present_interval != present_interval_frame) nglSetPresentInterval(present_interval_frame);
  // Callbacks belong to the current scene, here the frame's root, so a new frame starts without
  // them. Slot 0 stands for both: if it is taken, slot 4 is not set either.
  if (nglGetSceneCallback(0) == nullptr) {
    nglSetSceneCallback(0, frame_light_rebuild, nullptr);
    nglSetSceneCallback(4, light_grids_release, nullptr);
  }
  shadow_draw_counters[0] = shadow_draw_counters[1] = 0;
  light_flickers_render_update();

  // A movie that is not full screen does not end the frame here; it is drawn after the overlay
  // further down.
  if (g_movie_manager != nullptr && g_movie_manager->state == movie_manager::state_playing &&
      g_movie_settings.full_screen) {
    g_movie_manager->render();
    return;
  }
  // Observers of this path get their own frame point. The world-rendered point is notified solely
  // at the end of a world frame.
  if (!g->world_running) {
    fe_manager_draw_igo();
    frame_observers_notify(frame_point_front_end_rendered, g->world_object, 0.0f);
    return;
  }

  interfaces_deferred_release_step();
  // Cards queued by last frame's draws get their materials and textures
  // before anything of this frame draws them.
  card_texture_pass();
  variant_link_render_frame();
  // Must come before anything that reads render_camera. When the frame render drives the update,
  // it also collects the visible regions and submits the render-data job that world_render
  // finishes.
  if (g->current_camera != nullptr) camera_render_data_update(render_data_caller_frame_render, g->current_camera);

  nglSetClearFlags(0);
  nglSetClearDepth(0.0f);
  // Kept for the checks in this function; world_render and shadow_render_pass ask the interface
  // again themselves.
  bool zoom_map = ui_zoom_map_is_open();
  // The shadow scenes of the last frame went with its present.
  shadow_scenes[0] = shadow_scenes[1] = nullptr;
  if (!zoom_map && g_world_view.shadows_enabled) {
    ngl_record_call("view_frustum_update");
    view_frustum_update();
    shadow_scenes_render();
  }
  switch_objects_render();

  // The pointer is kept because the scene is closed before the overlay and made current again by
  // it for the late pass.
  nglScene* main_scene = nglListBeginScene(0);
  nglSetSceneName("game::render");
  const ngl_settings& video = ngl_current_settings();
  // The width is converted before the division: 1280 by 720 gives 1.78, where whole-number
  // division would give 1. Without a valid size the picture counts as 4:3, which also avoids
  // dividing by zero.
  float aspect = video.width > 0 && video.height > 0 ? static_cast<float>(video.width) / video.height : 4.0f / 3.0f;
  world_scene_set_perspective();
  nglSetSceneAspect(aspect);
  nglSetSceneTargetFlagsA(false, true, false);
  nglSetSceneTargetFlagsB(false, true, false);
  nglSetSceneHookValue(1);

  // The main scene clears nothing itself; an empty child scene does it.
  nglSetClearFlags(0);
  nglListBeginScene(0);
  nglSetSceneName("game::render (clear)");
  // These setters act on the current scene, so they must stay between the child's begin and end.
  // After the end they would change the main scene.
  nglSetClearFlags(ngl_clear_target | ngl_clear_depth | ngl_clear_stencil);
  nglSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  nglSetSceneHookValue(1);
  nglListEndScene();

  // The shadow scenes' light cameras took the world view over.
  world_view_from_camera();
  ngl_record_call("view_frustum_update");
  view_frustum_update();
  if (render_data_scene_override_on) render_data_apply_scene_override(main_scene);

  world_render();

  if (!zoom_map) {
    // The render camera's position is the fallback; the game camera's own replaces it when there
    // is one.
    vector3d camera_position(render_camera.position.x, render_camera.position.y, render_camera.position.z);
    if (g->current_camera != nullptr) g->current_camera->get_abs_position(camera_position);
    traffic_render_update(camera_position);
    fake_peds_draw();
    if (g_zombie_manager != nullptr) g_zombie_manager->crowd.draw_impostors();
    traffic_draw();
    colour_adjustments_draw();
  }
  // Outside the zoom map test, so these effects draw with the map open as well.
  Ise::Manager::instance()->render();
  // Closes the main scene for the first time, so that the overlay's scenes hang under the root and
  // not under the world.
  nglListEndScene();

  // The radar draws inside the UI's draw, between its two scenes.
  fe_manager_draw_igo();
  if (g_movie_manager != nullptr && g_movie_manager->state == movie_manager::state_playing)
    g_movie_manager->render();

  // Back into the main scene, so the late pass adds to the scene that world_render filled. The end
  // call below closes it for good.
  nglSetCurrentScene(main_scene);
  shadow_render_pass();
  nglListEndScene();
  frame_observers_notify(frame_point_world_rendered, g->world_object, 0.0f);
}

// ---- the world ----

void world_render() {
  world_view_from_camera();

  bool playing = cut_scene_playing();
  // True for a playing cut scene unless its flags keep the near range. The reach below follows it:
  // 2500 or 250 units.
  g_world_view.far_cut_scene =
      playing && (g_cut_scene_player->scene_flags & cut_scene_player::scene_flag_keep_near) == 0;
  g_world_view.entity_reach = g_world_view.far_cut_scene ? cut_scene_draw_distance : near_draw_distance;

  if (g_frame_render_data != nullptr) {
    ngl_record_call("render_data_job_finish");
    // The job must be finished before the lists and the light pass below read what it collected.
    render_data_job_finish(*g_frame_render_data);
  }
  frame_render_handles_lookup();

  if (g_mission_manager != nullptr && g_mission_manager->sky_set == nullptr)
    g_mission_manager->ensure_sky_set("", false);
  // Set before the camera-region return, since shadow_render_pass reads it even in a frame that
  // stops there.
  hive_mission_flag = hive_mission_flag_for(
      g_mission_manager != nullptr ? g_mission_manager->get_running_mission_name() : nullptr, playing);

  nglSetSceneMatrix(g_world_view.camera);
  nglScene* scene = nglGetCurrentScene();
  nglSceneUpdateMatrices(scene);

  render_data_environment = global_lighting_environment_apply();
  scene_environment_put(scene);
  // The region meshes of the next frame are culled against this scene.
  ngl_record_call("ngl_scene_copy");
  // The copy comes after the matrices are up to date and before the camera-region return, so the
  // next frame has a scene to cull against even if this one draws no regions.
  ngl_scene_copy(g_world_view.culling_scene, scene);

  // With no region there is no pre-pass, list, sky, particle or light pass. The post-render
  // callback is still set, so the scene ends as in a full frame.
  if (render_camera.camera_region == nullptr) {
    nglSetSceneCallback(4, world_scene_post_render, nullptr);
    return;
  }

  // Held to the end of the function, through the zoom map return and the light pass too. The lock
  // is recursive, so code called from here may take it again.
  recursive_lock_guard guard(&render_data_lock);
  ++render_data_frame_count;
  if (g_frame_render_data != nullptr) {
    int32_t regions = g_world != nullptr && g_world->regions != nullptr ? g_world->regions->region_count : 0;
    // A missing table or a negative count becomes 0, which still reserves one entry; 12 regions
    // reserve 13.
    g_frame_render_data->visible_regions.reserve(static_cast<uint32_t>(std::max(regions, 0)) + 1);
  }
  for (int slot = 1; slot <= 3; ++slot) nglSetSceneCallback(slot, render_data_empty_callback, nullptr);
  nglSetSceneTargetFlagsA(false, true, false);
  nglSetSceneTargetFlagsB(true, true, false);
  // The low-health effect hands its strength to the mixer before the
  // chain reads its tuning.
  health_screen_effect::get().apply();
  render_data_post_process_setup();
  nglSetSceneCallback(4, world_scene_post_render, nullptr);

  float near_plane = frame_near_plane();
  g_world_view.near_plane = near_plane;

  // The child begins as a copy of the main scene's camera and projection, so set_near_plane can
  // read the angle and far plane from it.
  z_prepass_scene = nglListBeginScene(1);
  nglSetSceneName("Z pre pass");
  nglSetClearFlags(0);
  nglSetSceneStencilMode(1);
  nglSetSceneDepthMode(1);
  nglSetSceneUserFlag(0);
  if (z_prepass_scene != nullptr) z_prepass_scene->prepass = true;
  // A main near plane of 0.4 gives 0.21 here, the lower limit 0.3 gives 0.11, and the cut-scene
  // default 0.25 gives 0.06.
  set_near_plane(z_prepass_scene, near_plane - prepass_near_offset);
  nglSceneUpdateMatricesIfDirty(z_prepass_scene);
  nglListEndScene();
  // Returns the scene that was current, which after the end above is the main scene. That is how
  // this function finds its way back.
  nglScene* main_scene = nglSetCurrentScene(z_prepass_scene);
  lod_building_render(true);
  nglSetCurrentScene(main_scene);

  nglSetCurrentScene(main_scene);
  set_near_plane(main_scene, near_plane);
  // The new near plane changes the projection after the matrices were worked out at the start of
  // this function.
  nglSceneUpdateMatricesIfDirty(main_scene);

  world_main_lists_draw();
  // The sky around the camera, with the camera's environment.
  ngl_record_call("environment_render_sky");
  environment_render_sky();

  // The lists and the sky are drawn by now; particles and world lights are left out under the map.
  if (ui_zoom_map_is_open()) {
    player_render_prepare();
    far_away_list_frame_update(1.0f);
    return;
  }

  // Particles feather against the scene's readable depth copy and skip
  // what the occluders hide.
  efx_set_sort_callback(render_data_effect_sort);
  efx_set_depth_texture(nglGetDepthCopyTexture());
  efx_set_occlusion_test(is_bounding_sphere_culled);
  efx_draw();
  player_render_prepare();

  if (g_frame_render_data != nullptr) world_light_pass(g_frame_render_data->visible_regions, light_view_entity());
}

void world_main_lists_draw() {
  if (!ui_zoom_map_is_open()) {
    // The near regions of the trees are the hero's; the camera stands in
    // while there is no hero.
    vector3d centre(render_camera.position.x, render_camera.position.y, render_camera.position.z);
    if (g_world != nullptr && g_world->hero != nullptr) g_world->hero->get_abs_position(centre);
    tree_manager_frame(centre);
    // The lists built here are used twice: flushed into the main scene now, and again into the
    // shadow scenes when the casters are drawn.
    tree_render_lists_build();
    tree_render_lists_flush();
  }
  // Outside the test above, so the LOD records are drawn under the zoom map too.
  lod_list_render();
}

// ---- the late world pass ----

void shadow_render_pass() {
  if (ui_zoom_map_is_open()) return;
  if (!g_world_view.skip_region_meshes) {
    ngl_record_call("lego_render");
    lego_render();
    region_mesh_render();
  }
  if (!hive_mission_flag) render_data_sky_shadow_setup();
  if (!hive_mission_flag) render_data_sun_shadow_setup();
  // Relies on the shadow scenes opened earlier in the same frame by game_render.
  if (g_world_view.shadows_enabled && render_camera.camera_region != nullptr) shadow_casters_render();
  if (g_frame_render_data != nullptr) {
    ngl_record_call("entity_visibility_update");
    entity_visibility_update(*g_frame_render_data);
  }
  // Needs neither a camera region nor shadows switched on, and runs in a hive mission too; of this
  // function's tests, the zoom map's alone stops it.
  render_data_region_shadows_draw();
}

// ---- the camera update's services ----

namespace {

// On false nothing in out has been written. On true it points at the camera's own matrix, not a
// copy, so the view must not be used after the camera is gone.
bool camera_view(camera* c, camera_render_view* out) {
  if (c == nullptr || c->world_po == nullptr) return false;
  out->entity = c;
  out->world = c->world_po;
  out->fov = c->get_fov();
  // The second of the camera animation's lens values; 1 without one.
  float first = 0.0f, second = 1.0f, third = 0.0f;
  // Set again so that 1 holds whatever the failed call left in the variable.
  if (!c->get_anim_lens_values(&first, &second, &third)) second = 1.0f;
  out->lens = second;
  return true;
}

// The camera's region membership against the world's table: its region
// update request, which the next moved-entity pass answers.
void camera_refresh_regions(camera* c) {
  ngl_record_call("camera_region_refresh");
  if (c != nullptr) c->request_region_update();
}

region* district_at(const vector3d& point) {
  if (g_world == nullptr || g_world->regions == nullptr) return nullptr;
  return find_district_for_point(point, nullptr);
}


}  // namespace

// Fills these members alone and leaves the other services in the table as they are.
void camera_render_answers(render_game_services& s) {
  s.view = camera_view;
  s.refresh_regions = camera_refresh_regions;
  s.find_district = district_at;
  s.zoom_map_open = ui_zoom_map_is_open;
}

uint32_t frame_render_entity_draws() { return static_cast<uint32_t>(entity_visibility_totals().drawn); }
uint32_t frame_render_mesh_section_draws() { return ngl_fx_section_draws(); }
