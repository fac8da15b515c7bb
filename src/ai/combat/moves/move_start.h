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

// The threat kind a move with the threat-ping flag announces.
inline constexpr int32_t combat_threat_ping_kind = 1;

// A draw in [0, 1] from the engine's run-time generator (0..32767 / 32767).
float combat_unit_random();
