/*
 * Lays the hero's move start record over reserved bytes of the player interface. The clear
 * constructs the record there, and both accessors then view it in place, so the clear has to come
 * first.
 */
#include "hero/interface/hero_move_start.h"

#include <cstddef>
#include <new>

#include "interfaces/player/player_interface.h"

namespace {

constexpr size_t record_offset = 0;

// A record that outgrows the reserved bytes or loses its alignment stops the build.
static_assert(sizeof(player_interface::reserved_14c) >= record_offset + sizeof(hero_move_start_record));
static_assert((offsetof(player_interface, reserved_14c) + record_offset) % alignof(hero_move_start_record) == 0);

}  // namespace

hero_move_start_record& hero_move_start(player_interface& pi) {
  return *std::launder(reinterpret_cast<hero_move_start_record*>(pi.reserved_14c + record_offset));
}

const hero_move_start_record& hero_move_start(const player_interface& pi) {
  return *std::launder(reinterpret_cast<const hero_move_start_record*>(pi.reserved_14c + record_offset));
}

void hero_move_start_clear(player_interface& pi) { new (pi.reserved_14c + record_offset) hero_move_start_record{}; }
