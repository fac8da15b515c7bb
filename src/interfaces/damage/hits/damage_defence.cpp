/*
 * Passes an incoming hit to the AI as a chance to dodge or block, and hands back the AI's answer
 * unchanged.
 */
#include "interfaces/damage/hits/damage_defence.h"

#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_interface.h"

bool damage_interface::offer_dodge(entity_base* attacker, int32_t chain_size, const combo_move_data* move, int32_t a,
                                   int32_t b, int32_t c) {
  // Without an attacker there is nobody to dodge, so the AI is not asked.
  if (attacker == nullptr) return false;
  return interfaces_ai().try_dodge(owner, attacker, chain_size, move, a, b, c);
}

bool damage_interface::offer_block(entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                                   const quat3_record* ground_reaction, int32_t a, int32_t b, int32_t c) {
  if (attacker == nullptr) return false;
  return interfaces_ai().try_block(owner, attacker, chain_size, move, ground_reaction, a, b, c);
}
