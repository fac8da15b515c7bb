/*
 * Looks up the current hero's held prop on each call and stores the yes or no in the frame's input
 * record.
 */
#include "hero/player_interface/controls/player_interface_input.h"

#include "entity/model/services/game_state.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hwospc/input/input_frame.h"
#include "interfaces/player/player_interface.h"

// The hero's held-entity query is the prop he holds.
bool hero_holds_entity() {
  entity_base* hero = game_hero();
  if (hero == nullptr) return false;
  // Null for an actor without this interface, hence the test before the handle is read.
  const quellan_dvx_player_interface* pi = quellan_dvx_cast(player_interface_of(hero));
  return pi != nullptr && pi->get_held_prop() != 0;
}

void hero_write_input_keys() { g_input_frame.hero_keys.holds_entity = hero_holds_entity(); }
