#pragma once
// The presentation a combat move asks of the game: its own animated-camera
// shot, the hit dilations that slow down the fighter, its targets or the
// world, and the hints an AI fighter's move gives the hero's player
// interface about the attack coming at him. The operations themselves are
// combat_state's (update_custom_camera, start_custom_camera,
// stop_custom_camera, on_hit_dilation, apply_hit_dilation,
// publish_attacker_move_flags); what lies above the AI is reached through
// the hooks below, which the app installs at start-up.
//
// The fighters run in AI jobs off the main thread: the camera hooks queue
// their requests, and the camera switch applies them on the main thread.

#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/time_interface.h"

class entity_base;

// The scopes of apply_hit_dilation.
namespace hit_dilation_scope {
inline constexpr int32_t world = 0;
inline constexpr int32_t fighter = 1;
inline constexpr int32_t targets = 2;
}  // namespace hit_dilation_scope

// The slow-down of a hit-dilation level (1 to 6); any other level ends a
// running one.
time_dilation_record hit_dilation_record(int32_t level);

class combat_state;
// Runs step (with context) on each time interface of a scope of the
// fighter's: the world's (none without one), the fighter's own or every
// target's that resolves; the fighter's and the targets' are made when
// missing. Any other scope runs nothing.
using time_interface_step = void (*)(time_interface* t, const void* context);
void for_each_scope_time_interface(combat_state& state, int32_t scope, time_interface_step step, const void* context);
// Hands the record to each time interface of the scope (as above).
void set_scope_time_dilation(combat_state& state, int32_t scope, const time_dilation_record& record);
