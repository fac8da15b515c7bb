#include "interfaces/damage/hits/damage_defence.h"

#include "interfaces/damage/damage_interface.h"

constinit service_table<damage_defence_services> damage_defence{answering_nothing<damage_defence_services>()};

bool damage_interface::offer_dodge(entity_base* attacker, int32_t chain_size, const combo_move_data* move, int32_t a,
                                   int32_t b, int32_t c) {
  if (attacker == nullptr) return false;
  return damage_defence().try_dodge(owner, attacker, chain_size, move, a, b, c);
}

bool damage_interface::offer_block(entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                                   const quat3_record* ground_reaction, int32_t a, int32_t b, int32_t c) {
  if (attacker == nullptr) return false;
  return damage_defence().try_block(owner, attacker, chain_size, move, ground_reaction, a, b, c);
}
