#include "app/hero_links/frame/camera_game_link.h"

#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "world/objects/city_shape/floor_map.h"

namespace {

bool view(game* the_game, camera_game_view* out) {
  if (the_game == nullptr) return false;
  *out = {};
  out->world_running = &the_game->world_running;
  out->frame_step_mode = &the_game->frame_step_mode;
  out->frame_step_once = &the_game->frame_step_once;
  out->animated_camera_suppressed = &the_game->animated_camera_suppressed;
  out->current_camera = &the_game->current_camera;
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

// TODO(app): the focus handle; the game's switch focuses the hero itself.
void set_animated_camera(game* the_game, bool on, uint32_t, float blend_time, uint32_t source, uint32_t member,
                         bool collide) {
  if (the_game != nullptr) the_game->set_animated_camera_enabled(on, source, member, blend_time, collide);
}

void reset_hero_after_teleport(entity* hero) {
  generic_interface* player = hero != nullptr ? entity_get_interface(hero, interface_type_player) : nullptr;
  if (player != nullptr) player_interface_reset_after_teleport(player);
}

}  // namespace

void install_camera_game_services() {
  camera_game_services services = {};
  services.view = view;
  services.teleport_hero = teleport_hero;
  // TODO(entity): the hero's velocity cancelled through its physical
  // interface; TODO(render): the render data's view of the current camera.
  services.reset_hero_after_teleport = reset_hero_after_teleport;
  services.set_animated_camera = set_animated_camera;
  camera_game.install(services);
  // The unprojection and the view matrix are the renderer's own (the
  // defaults). The camera-invert settings are the save data's, which the
  // options page switches; the camera reads them every frame.
  camera_mode_services modes = {};
  modes.camera_invert = [](bool* x, bool* y) {
    game_data* storage = g_game != nullptr ? g_game->storage : nullptr;
    *x = storage != nullptr && *storage->camera_lr_setting();
    *y = storage != nullptr && *storage->camera_ud_setting();
  };
  modes.world_running = world_running;
  modes.floor_height_below = floor_height_below;
  modes.set_time_dilation = [](float scale) {
    if (g_world != nullptr) set_global_time_dilation(&g_world->clock, scale);
  };
  camera_mode_world.install(modes);
}
