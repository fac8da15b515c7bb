/*
 * Tests the cast before the flag, so a failed cast answers "not blocking".
 */
#include "interfaces/player/player_interface_blocking.h"

#include "interfaces/player/player_interface.h"

bool player_interface_is_blocking(const generic_interface* player) {
  const player_interface* pi = player_interface_cast(player);
  return pi != nullptr && pi->block_state_flag_a != 0;
}
