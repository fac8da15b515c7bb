#include "app/hero_links/frame/camera_game_link.h"

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "interfaces/physical/physical_interface.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/render_game_services.h"
#include "render/city/view/world_view.h"
#include "render/city/visibility/view_frustum.h"
#include "world/objects/city_shape/floor_map.h"

namespace {

bool view(game* the_game, camera_game_view* out) {
  if (the_game == nullptr) return false;
  *out = {};
  out->world_running = &the_game->world_running;
  out->frame_step_mode = &the_game->frame_step_mode;
  out->frame_step_once = &the_game->frame_step_once;
  out->animated_camera_suppressed = &the_game->animated_camera_suppressed;
  out->current_camera = &g_game_state.current_camera;
  out->chase_camera = &the_game->chase_camera;
  out->station_entity = &the_game->station_entity;
  out->station_last_position = &the_game->station_last_position;
  world* w = the_game->world_object;
  if (w != nullptr) {
    out->hero = &w->hero;
    out->world_camera = &w->camera_object;
    out->tavik_camera = &w->director.tavik_camera;
    out->tavik_enabled = &w->director.tavik_enabled;
    out->animated_camera = &w->director.animated_camera;
    out->animated_enabled = &w->director.animated_enabled;
  }
  return true;
}

void teleport_hero(game* the_game, const vector3d& position, bool move_camera, bool keep_regions) {
  if (the_game != nullptr) the_game->teleport_hero(the_game->world_object, position, move_camera, keep_regions);
}


bool world_running() { return g_game != nullptr && g_game->world_running; }

float floor_height_below(const vector3d& point, float radius) {
  return floor_map_height_below(&game_floor_map(), point, radius, false);
}

// The game's switch takes no focus handle: it focuses the hero itself.
void set_animated_camera(game* the_game, bool on, uint32_t, float blend_time, uint32_t source, uint32_t member,
                         bool collide) {
  if (the_game != nullptr) the_game->set_animated_camera_enabled(on, source, member, blend_time, collide);
}

// A teleported hero arrives still: his body's velocity goes, whatever its
// direction.
void cancel_hero_velocity(entity* hero) {
  auto* body = hero != nullptr ? static_cast<physical_interface*>(entity_get_interface(hero, interface_type_physical))
                               : nullptr;
  if (body != nullptr) body->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
}

// A camera made current is seen at once: the world view and its frustum
// follow it before the next frame's render data update copies the rest.
void refresh_render_view(camera* current) {
  camera_render_view view = {};
  if (current == nullptr || !render_game().view(current, &view) || view.world == nullptr) return;
  render_camera.fov = view.fov;
  render_camera.lens = view.lens;
  g_world_view.camera = *view.world;
  world_view_from_camera();
  view_frustum_update();
}

void reset_hero_after_teleport(entity* hero) {
  generic_interface* player = hero != nullptr ? entity_get_interface(hero, interface_type_player) : nullptr;
  if (player != nullptr) player_interface_reset_after_teleport(player);
}

}  // namespace

void camera_game_answers(hero_world_services& services) {
  services.view = view;
  services.game_teleport_hero = teleport_hero;
  services.cancel_hero_velocity = cancel_hero_velocity;
  services.refresh_render_view = refresh_render_view;
  services.reset_hero_after_teleport = reset_hero_after_teleport;
  services.game_set_animated_camera = set_animated_camera;
  // The unprojection and the view matrix are the renderer's own (the
  // defaults). The camera-invert settings are the save data's, which the
  // options page switches; the camera reads them every frame.
  services.camera_invert = [](bool* x, bool* y) {
    game_data* storage = g_game != nullptr ? g_game->storage : nullptr;
    *x = storage != nullptr && *storage->camera_lr_setting();
    *y = storage != nullptr && *storage->camera_ud_setting();
  };
  services.world_running = world_running;
  services.floor_height_below = floor_height_below;
  // The script's inhibit byte is the game's.
  services.animated_cameras_inhibited = [] { return g_game != nullptr && g_game->animated_camera_suppressed; };
}
