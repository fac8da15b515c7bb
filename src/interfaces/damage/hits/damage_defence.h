#pragma once
// The dodge and block offers of the damage path: whether a victim dodges
// (blocks) an attacker's move (damage_interface::offer_dodge, offer_block).
// The answers belong to the AI (the victim's combat brain, with the combat
// interaction lock of the pair held while it is asked) and to the victim's
// player interface, so the damage interface asks them through a table the
// AI installs. Without it nobody dodges or blocks; without an attacker
// nothing is offered.

#include <cstdint>

#include "core/base/service_table.h"

class combo_move_data;
class entity_base;
struct quat3_record;

struct damage_defence_services {
  bool (*try_dodge)(entity_base* victim, entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                    int32_t a, int32_t b, int32_t c);
  bool (*try_block)(entity_base* victim, entity_base* attacker, int32_t chain_size, const combo_move_data* move,
                    const quat3_record* ground_reaction, int32_t a, int32_t b, int32_t c);
};
extern service_table<damage_defence_services> damage_defence;
