#include "app/entity_links/entity_draw_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "render/entity_draw/entity_draw_services.h"

void install_entity_draw_game_services() {
  entity_draw_services s = {};
  s.hero = []() -> entity_base* { return g_world != nullptr ? g_world->hero : nullptr; };
  entity_draw.install(s);
}

void remove_entity_draw_game_services() {
  entity_draw.reset();
}
