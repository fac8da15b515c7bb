#pragma once
// What one hit of an attack-enabled state asks beyond the damage path, and
// the AI's answers to the damage path's dodge and block questions.
//
// attack_enabled_state::apply_hit (attack_hit.cpp) takes the attacker/victim
// pair, lets the victim dodge or block through its damage interface, pushes
// it away, applies the move's damage, plays the sounds and hit effects,
// tells the victim's combat brain and steps the attacker's combo counter
// and, for the hero, his meter.

#include <cstdint>

#include "core/base/service_table.h"

class combo_move_data;
class entity_base;
struct quat3_record;
namespace als {
class state_machine;
}

// The hit reaction the machine's current state gives for the victim (air
// false: the ground reaction; true: the air reaction), as the damage path
// takes it; null without a machine, for a victim that is not an actor, or
// when the state has none for it.
const quat3_record* state_hit_react(const als::state_machine* machine, bool air, entity_base* victim);

// The damage path's dodge and block decisions for a victim: false without an
// attacker; with an AI victim the combat interaction lock of the pair (the
// victim with itself when the attacker has no AI) is taken first (false when
// refused) and given back after; a player interface answers for its owner
// (only the hero's blocks), the combat brain for anyone else. Installed into
// interfaces_ai at start-up (ai_damage_defence_answers).
bool ai_defence_try_dodge(entity_base* victim, entity_base* attacker, int32_t chain_size,
                          const combo_move_data* move, int32_t a, int32_t b, int32_t c);
bool ai_defence_try_block(entity_base* victim, entity_base* attacker, int32_t chain_size,
                          const combo_move_data* move, const quat3_record* ground_reaction, int32_t a, int32_t b,
                          int32_t c);
// The base layer's state of the owner's animation logic for the damage
// interface's counter chance (damage_services.h); false without an ALS
// module. Installed with the dodge and block answers.
struct damage_animation_state;
bool ai_damage_animation_state(entity_base* owner, damage_animation_state* out);
// Sets those three members of s (installed with the actor AI services).
struct interfaces_ai_services;
void ai_damage_defence_answers(interfaces_ai_services& s);

// The combo kind the attacker's move steps the combo counter with: 5 when
// the move's word 4 bit 19 is set; else by the attacker's standing (4 on a
// wall, 6 on the floor, else 5); else 6 without a move; else 4 for word 4
// bit 15, else 6 minus word 4 bit 16.
int32_t combo_hit_kind(entity_base* attacker, const combo_move_data* move);
