#pragma once
// The hero's health capacity and regeneration (the body of
// quellan_dvx_player_interface::update_health): the maximum hit points and
// the special meter's maximum by the step the progress fraction has reached,
// and hit points that come back by suit.
//
// The meters are the progression area's meter manager (nothing is set
// while there is none).

#include <cstdint>

// One step of the table: the maximum hit points and the special meter's
// maximum.
struct hero_health_step {
  float max_hit_points;
  float special_meter_max;
};
// Steps 1 (or less) to 11 (or more), in this order.
inline constexpr int32_t hero_health_step_count = 11;
extern const hero_health_step hero_health_steps[hero_health_step_count];

// The step of a progress fraction: n = trunc(fraction x 10), every n below 2
// the first row and every n above 11 the last.
const hero_health_step& hero_health_step_for(float fraction);
// The store's fraction as the health logic uses it: clamped to [0, 1], and
// 0 for a fraction that is not a number.
float hero_health_fraction(float fraction);

// The meters the step sets: 2 the health meter (the display shows its
// fraction), 0 the special meter the special moves draw from.
inline constexpr uint32_t hero_health_meter_type = 2;
inline constexpr uint32_t hero_special_meter_type = 0;


// Bits of the damage interface's flag word the regeneration reads: hit this
// frame or the frame before, and damage dealt this frame or the frame before.
inline constexpr uint32_t hero_health_hit_flags = 0x10 | 0x20;
inline constexpr uint32_t hero_health_dealt_flags = 0x2000000 | 0x4000000;
// A full combo meter.
inline constexpr float hero_health_full_combo = 0.9999f;
// The step is applied again only when the fraction moves by more than this.
inline constexpr float hero_health_level_change = 0.01f;
// Less regeneration than this in a frame is dropped.
inline constexpr float hero_health_least_gain = 0.0001f;
