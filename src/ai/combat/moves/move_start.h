#pragma once
// The start of a combat move (combat_state::update_move_params): the move's
// parameters copied into the state, the per-move bookkeeping reset, the
// interface flags the move asks for, the launch, the script's target lists,
// a recovery time, and the notices to the AI brain, the hero's player
// interface and the hero camera. What lies above the AI is reached through
// the hooks below, which the app installs at start-up.

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"

class entity_base;

// The hero camera's combat target records, reached from the combat states.
struct combat_camera_services {
  // Announces a threat of that kind by the entity to the hero camera (the
  // entity's combat target record pings).
  void (*trigger_threat_ping)(entity_base* entity, int32_t kind);
};
extern service_table<combat_camera_services> combat_camera;

// The threat kind a move with the threat-ping flag announces.
inline constexpr int32_t combat_threat_ping_kind = 1;

// What a move start tells the hero's player interface.
struct combat_player_services {
  // The three move-class bytes and the first target of the starting move.
  void (*set_move_start)(entity_base* hero, bool class_a, bool class_b, bool class_c, entity_handle first_target);
  // The hero's recovery time (0 when the hero has none).
  float (*get_recovery_time)(entity_base* hero);
  void (*set_recovery_time)(entity_base* hero, float seconds);
  // The hero's current combat target (0: none).
  void (*set_combat_target)(entity_base* hero, entity_handle target);
};
extern service_table<combat_player_services> combat_player;

// A draw in [0, 1] from the engine's run-time generator (0..32767 / 32767).
float combat_unit_random();
