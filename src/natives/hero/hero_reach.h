#pragma once
// How the hero natives reach the hero: the game object's hero entity and the
// player interface (type 11) in his interface table. Each is null when the
// game has no hero or the hero has no such interface.

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "entity/model/services/game_state.h"

inline entity_base* native_game_hero() { return game_hero(); }

inline player_interface* native_hero_player() {
  entity_base* hero = native_game_hero();
  if (hero == nullptr || !interface_table_has_player(hero)) return nullptr;
  return player_interface_cast(entity_get_interface(hero, interface_type_player));
}

// The hero's own class of interface, for what only it keeps.
inline quellan_dvx_player_interface* native_hero_own() { return quellan_dvx_cast(native_hero_player()); }

// The hero's interface of another type (combo 19, standing 2, ...), or null.
template <class I>
I* native_hero_interface(uint32_t type) {
  entity_base* hero = native_game_hero();
  return hero != nullptr && interface_table_has(hero, type) ? static_cast<I*>(entity_get_interface(hero, type))
                                                            : nullptr;
}
