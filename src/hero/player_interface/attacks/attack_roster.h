#pragma once
// The player interface's roster of 38 attack slots and the choice, each
// frame, of the attack the player asked for: the one whose accepted press is
// the newest and which has what it needs (targets, or leave to go without).
// Three slots have fixed roles: 5 is taken whenever the interface wants a
// forced attack, 6 is the attack started from outside (no button), tried
// first and alone, and 21 is the one plain attack the base interface makes.
// The combat states read the current index and the selected attack's targets,
// force an attack on given targets and reset the roster when a move is used.
//
// These are the base interface's bodies; the hero's create_attacks
// (hero_create_attacks) runs the base one here and then fills the roster
// with the hero's attack classes.

#include <cstdint>
#include <vector>

#include "ai/behaviours/target_search/target_search.h"

class player_interface;

// Roster slots with a fixed role in the selection.
inline constexpr int32_t roster_forced_slot = 5;
inline constexpr int32_t roster_outside_slot = 6;
inline constexpr int32_t roster_slot_7 = 7;
inline constexpr int32_t roster_plain_slot = 21;
inline constexpr int32_t roster_no_attack = 38;

// Deletes every attack and clears the slots, makes one plain attack at
// slot 21 (none when the allocation fails), then resets the roster.
void player_interface_create_attacks(player_interface& pi);
// Deletes every attack and clears the slots; the interface's tear-down.
void player_interface_delete_attacks(player_interface& pi);
// Every attack back to idle and no current attack. The flag is the callers'
// and changes nothing.
void player_interface_reset_attacks(player_interface& pi, bool full);
// The frame's choice of the current attack (the player interface's frame
// calls it with the frame time).
void player_interface_update_attack_selection(player_interface& pi, float dt);
// Resets the roster, starts the attack at index on the targets given with the
// caller's tag and makes it current. An index outside the roster or an empty
// slot changes nothing.
void player_interface_force_attack_with_targets(player_interface& pi, int32_t index,
                                                const std::vector<target_hit_info>& targets, uint32_t tag);
void player_interface_force_attack_with_target(player_interface& pi, int32_t index, const target_hit_info* target,
                                               uint32_t tag);
// Whether the current attack's press came within the last dt of animation
// time; false without a current attack.
bool player_interface_is_current_attack_fresh(player_interface& pi, float dt);
// Whether the combat input chose an attack this frame.
bool player_interface_has_chosen_attack(const player_interface& pi);
bool player_interface_is_attack_6_current(const player_interface& pi);
bool player_interface_is_attack_7_current(const player_interface& pi);
