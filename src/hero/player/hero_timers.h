#pragma once
// What the hero's charged jump, cooldown bank and swing speed ask of the
// areas above the hero: the hero's progression through the story, which
// raises the swing speed limits. The default records the call in the call
// log ("engine" channel) and answers 0 (the start of the story).
//
// The operations themselves are the hero interface's
// (hero/player/quellan_dvx_player_interface.h, "timers"). Timers are seconds
// that the hero's frame counts down; a start never shortens a running timer
// unless it is forced.

#include "core/base/service_table.h"

struct hero_progression_services {
  // The share of the progression thresholds the story has reached, 0 to 1.
  // TODO(world): upgrade_manager::get_progress_fraction.
  float (*progress_fraction)();
};
extern service_table<hero_progression_services> hero_progression;

// The time a start with a negative time gives each timer.
inline constexpr float hero_cooldown_1_default = 0.2f;
inline constexpr float hero_cooldown_2_default = 0.75f;
inline constexpr float hero_cooldown_3_default = 0.65f;
inline constexpr float hero_cooldown_5_default = 0.0f;
inline constexpr float hero_cooldown_6_default = 0.25f;
inline constexpr float hero_cooldown_7_default = 0.5f;
inline constexpr float hero_landing_recovery_default = 0.33333334f;
