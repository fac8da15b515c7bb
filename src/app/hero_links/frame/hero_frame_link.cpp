#include "app/hero_links/frame/hero_frame_link.h"

#include "app/game/game.h"
#include "hero/interface/hero_frame.h"

namespace {

void teleport_hero(const vector3d& position, bool move_camera, bool keep_regions) {
  if (g_game != nullptr) g_game->teleport_hero(g_game->world_object, position, move_camera, keep_regions);
}

}  // namespace

void hero_frame_answers(hero_world_services& services) {
  services.teleport_hero = teleport_hero;
  // The meters' full and empty tests stay the table's own, which ask the
  // hero's meter manager.
}
