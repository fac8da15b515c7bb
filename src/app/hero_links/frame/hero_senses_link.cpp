#include "app/hero_links/frame/hero_senses_link.h"

#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "hero/player_interface/quell_senses_state.h"
#include "ui/hud_senses.h"

namespace {
entity_base* world_hero_entity() { return g_world != nullptr ? g_world->hero : nullptr; }
}  // namespace

void install_hero_senses_services() {
  hero_senses_services s{};
  s.hero = &world_hero_entity;
  s.hud_senses_start = &hud_senses_start;
  hero_senses.install(s);
}

void remove_hero_senses_services() { hero_senses.reset(); }
