#pragma once
// What each combat move start leaves in the hero's player interface: the
// three move-class bytes of the move that started last and the recovery time
// the combat states ask of him. The move's first target is the interface's
// combat target (set_combat_target), kept with the other targets.
//
// The record lies over bytes of the base image that nothing loaded reads
// (its 44 bytes at 0x14C), like the trick window and the wall sprint record;
// the hero's reset clears it, so nothing a pack left there is ever read.

#include <cstdint>

class player_interface;

struct hero_move_start_record {
  uint8_t move_class[3];  // a, b, c of the move that started last
  uint8_t pad;
  // The longest recovery time a move start asked for since the reset; the
  // hero's combat state hands it to the animation logic every frame.
  float recovery_time;
};
static_assert(sizeof(hero_move_start_record) == 8);

hero_move_start_record& hero_move_start(player_interface& pi);
const hero_move_start_record& hero_move_start(const player_interface& pi);

// The record back to no move: no class, recovery time 0.
void hero_move_start_clear(player_interface& pi);
