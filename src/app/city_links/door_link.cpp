/*
 * Supplies the hero's entity handle, looked up on each call, or 0 without a hero.
 */
#include "app/city_links/door_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "world/world_game.h"

void door_answers(world_game_services& s) {
  s.hero_handle = []() -> uint32_t { return g_world != nullptr && g_world->hero != nullptr ? g_world->hero->handle : 0; };
}
