#include "app/city_links/door_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "world/weapons/frame/door_play.h"

void install_door_services() {
  door_play_services s{};
  s.hero_handle = []() -> uint32_t { return g_world != nullptr && g_world->hero != nullptr ? g_world->hero->handle : 0; };
  door_play_hooks.install(s);
}

void remove_door_services() { door_play_hooks.install({}); }
