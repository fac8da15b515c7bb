/*
 * Looks up the player interface of the world's hero and ends his reflexes through it.
 */
#include "app/hero_links/frame/hero_senses_link.h"

#include "app/world_frame/world.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "hero/player_interface/quell_senses_state.h"

namespace {
entity_base* world_hero_entity() { return g_world != nullptr ? g_world->hero : nullptr; }
}  // namespace

void end_world_hero_reflexes() {
  entity_base* hero = world_hero_entity();
  // The table is asked before the fetch, so a hero without a player interface stops here.
  if (hero == nullptr || !interface_table_has_player(hero)) return;
  auto* pi = static_cast<player_interface*>(entity_get_interface(hero, interface_type_player));
  if (pi != nullptr) quell_reflexes_end(player_reflexes(*pi), false);
}
