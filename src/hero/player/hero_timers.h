#pragma once
// The hero's charged jump, cooldown bank and swing speed. The swing speed
// limits follow the hero's progression through the story, which the upgrade
// store answers (`hero_world`, hero/player/hero_upgrades.h).
//
// The operations themselves are the hero interface's
// (hero/player/quellan_dvx_player_interface.h, "timers"). Timers are seconds
// that the hero's frame counts down; a start never shortens a running timer
// unless it is forced.

// The time a start with a negative time gives each timer.
inline constexpr float hero_cooldown_1_default = 0.2f;
inline constexpr float hero_cooldown_2_default = 0.75f;
inline constexpr float hero_cooldown_3_default = 0.65f;
inline constexpr float hero_cooldown_5_default = 0.0f;
inline constexpr float hero_cooldown_6_default = 0.25f;
inline constexpr float hero_cooldown_7_default = 0.5f;
inline constexpr float hero_landing_recovery_default = 0.33333334f;
