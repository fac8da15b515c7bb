// swing_param_block: the hero's swing tuning and swing memory, one 240-byte
// record that the hero's interface owns through `swing_params`. It holds the
// designers' values (web lengths, the sweet-spot geometry of the anchor
// choice, collision limits, boost angles and forces, drag and jump boost),
// the swing level that boosts raise and that scales several base/rate pairs,
// and values the swing states write while a swing runs.
//
// It is loaded in place behind the hero's interface, so the struct is the
// stored image: no virtual table, every offset pinned below. Lengths whose
// name ends in _sq hold the square of what their tunable speaks; angles are
// radians or a stored cosine (and sine), while the tunable names speak
// degrees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strings/string_hash.h"

class entity_base;

struct swing_param_block {
  // Hand blocks and the avoid-ground word cleared, then every default, and
  // tuning_g, which no default covers, 0.
  swing_param_block();

  // keep false writes every default (the level from initial_swing_level;
  // tuning_g is left as it is); in both forms the hand blocks are cleared.
  void reset_swing_params(bool keep);
  // What the hero does after loading: both hands may hold a web again.
  void clear_hand_blocks() { hand_blocked_0 = hand_blocked_1 = 0; }
  void set_sweet_incline_angle(float degrees);
  void set_sweet_cone_angle(float degrees);
  void set_sweet_spot_distance(float value) { sweet_spot_distance = value; }

  // The 23 swing tunables by name, in the tunable's own unit (degrees for
  // angles, lengths for the squared fields). A name not held answers false
  // and leaves out (or the block) untouched; the flags are not read.
  bool get_swing_param(string_hash name, float& out, uint32_t flags) const;
  bool set_swing_param(string_hash name, float value, uint32_t flags);
  // The same names by their position in the order of comparison, for an
  // owner that files them in its own lookup: the text of each, and the two
  // operations once the name is found (false for a position out of range).
  static constexpr uint32_t swing_param_count = 23;
  static const char* swing_param_name(uint32_t position);
  bool get_swing_param_at(uint32_t position, float& out) const;
  bool set_swing_param_at(uint32_t position, float value);

  // Single fields, as the hero's accessors hand them on. Web lengths are kept
  // squared; the two sweet angles take radians as they are (the by-name
  // setter of the same tunables converts degrees).
  void set_max_web_length(float value) { max_web_length_sq = value * value; }
  void set_min_web_length(float value) { min_web_length_sq = value * value; }
  void set_max_dynamic_sweet_length(float value) { max_dynamic_sweet_length = value; }
  void set_max_high_speed_sweet_length(float value) { max_high_speed_sweet_length = value; }
  void set_max_no_anchor_sweet_length(float value) { max_no_anchor_sweet_length = value; }
  void set_min_dynamic_sweet_angle(float radians) { min_dynamic_sweet_angle = radians; }
  void set_max_dynamic_sweet_angle(float radians) { max_dynamic_sweet_angle = radians; }
  void set_ground_clearance(float value) { ground_clearance = value; }
  void set_tuning_c(float value) { tuning_c = value; }
  void set_tuning_d(float value) { tuning_d = value; }
  void set_tuning_e(float value) { tuning_e = value; }
  void set_tuning_f(float value) { tuning_f = value; }
  void set_tuning_g(float value) { tuning_g = value; }

  // The actor's player interface's three angles about the current anchor
  // (its side and facing bearings and the heading to its velocity, radians)
  // into swing_angle, swing_side_angle and start_web_angle, in degrees. An
  // actor without a player interface changes nothing.
  void capture_swing_angles(entity_base* actor);
  // The hero frame's pose cache: while the actor's player interface is in
  // the swing state, swing_horizontal_speed takes its horizontal speed (as
  // stored last frame) and the angles are captured; in any other state the
  // angles read 270, 0, 0 and the speed keeps its last value. dt is unused.
  void sample_pose(entity_base* actor, float dt);

  // Values derived from the level: base + swing_level * rate.
  float boost_impulse() const { return boost_impulse_base + swing_level * boost_impulse_rate; }
  float jump_boost() const { return jump_boost_base + swing_level * jump_boost_rate; }
  float drag_coefficient() const { return drag_base + swing_level * drag_rate; }
  float drag_min_speed() const { return drag_min_speed_base + swing_level * drag_min_speed_rate; }

  float swing_angle;               // 0x00: degrees around the web; 270 while not swinging
  float swing_side_angle;          // 0x04
  float start_horizontal_speed;    // 0x08: when the current swing began
  float swing_horizontal_speed;    // 0x0C: refreshed while swinging
  float start_web_angle;           // 0x10: above 180 the second hand's side
  float start_web_length;          // 0x14
  uint8_t hand_blocked_0;          // 0x18: the hand holds something, no web
  uint8_t hand_blocked_1;          // 0x19
  uint8_t padding_1a[2];
  float min_web_length_sq;         // 0x1C
  float max_web_length_sq;         // 0x20
  float sweet_incline_cos;         // 0x24
  float sweet_incline_sin;         // 0x28
  float sweet_spot_distance;       // 0x2C
  float sweet_cone_cos;            // 0x30
  float min_dynamic_sweet_length;  // 0x34
  float max_dynamic_sweet_length;  // 0x38
  float sweet_spot_overdrive_velocity;  // 0x3C
  float max_high_speed_sweet_length;    // 0x40
  float max_no_anchor_sweet_length;     // 0x44
  float no_anchor_blend_time;      // 0x48
  float min_dynamic_sweet_angle;   // 0x4C: radians
  float max_dynamic_sweet_angle;   // 0x50: radians
  float reserved_a;                // 0x54: kept, never read
  float reserved_b;                // 0x58: kept, never read
  float collision_break_length;    // 0x5C
  float collision_stick_length;    // 0x60
  float collision_min_time;        // 0x64
  float ground_clearance;          // 0x68: kept between a swing's low point and the ground
  float velocity_preservation_cos;  // 0x6C
  float tuning_c;                  // 0x70
  float tuning_d;                  // 0x74
  float tuning_e;                  // 0x78
  float tuning_f;                  // 0x7C
  float tuning_g;                  // 0x80: no default; 0 in a block built at run time
  float tuning_h;                  // 0x84
  float tuning_i;                  // 0x88
  float boost_cooldown_time;       // 0x8C
  float min_boost_angle;           // 0x90: radians
  float max_boost_angle;           // 0x94: radians
  float boost_force;               // 0x98
  float boost_impulse_base;        // 0x9C
  float boost_impulse_rate;        // 0xA0
  float tuning_j;                  // 0xA4
  float tuning_k;                  // 0xA8
  float drag_base;                 // 0xAC
  float drag_rate;                 // 0xB0
  float drag_min_speed_base;       // 0xB4
  float drag_min_speed_rate;       // 0xB8
  float jump_boost_base;           // 0xBC
  float jump_boost_rate;           // 0xC0
  float initial_swing_level;       // 0xC4
  float swing_level_limit;         // 0xC8: kept; the hero gives the level's bounds
  float swing_level;               // 0xCC: the current swing speed
  float drag_horizontal_scale;     // 0xD0
  float drag_up_scale;             // 0xD4
  float drag_down_scale;           // 0xD8
  float mean_web_length;           // 0xDC
  float web_length_deviation;      // 0xE0
  int32_t web_length_count;        // 0xE4
  float current_web_length;        // 0xE8
  uint8_t avoid_ground;            // 0xEC
  uint8_t padding_ed[3];
};

inline constexpr uint32_t swing_param_block_bytes = 240;
static_assert(sizeof(swing_param_block) == swing_param_block_bytes);
static_assert(offsetof(swing_param_block, swing_angle) == 0x00);
static_assert(offsetof(swing_param_block, swing_side_angle) == 0x04);
static_assert(offsetof(swing_param_block, start_horizontal_speed) == 0x08);
static_assert(offsetof(swing_param_block, swing_horizontal_speed) == 0x0C);
static_assert(offsetof(swing_param_block, start_web_angle) == 0x10);
static_assert(offsetof(swing_param_block, start_web_length) == 0x14);
static_assert(offsetof(swing_param_block, hand_blocked_0) == 0x18);
static_assert(offsetof(swing_param_block, hand_blocked_1) == 0x19);
static_assert(offsetof(swing_param_block, min_web_length_sq) == 0x1C);
static_assert(offsetof(swing_param_block, max_web_length_sq) == 0x20);
static_assert(offsetof(swing_param_block, sweet_incline_cos) == 0x24);
static_assert(offsetof(swing_param_block, sweet_incline_sin) == 0x28);
static_assert(offsetof(swing_param_block, sweet_spot_distance) == 0x2C);
static_assert(offsetof(swing_param_block, sweet_cone_cos) == 0x30);
static_assert(offsetof(swing_param_block, min_dynamic_sweet_length) == 0x34);
static_assert(offsetof(swing_param_block, max_dynamic_sweet_length) == 0x38);
static_assert(offsetof(swing_param_block, sweet_spot_overdrive_velocity) == 0x3C);
static_assert(offsetof(swing_param_block, max_high_speed_sweet_length) == 0x40);
static_assert(offsetof(swing_param_block, max_no_anchor_sweet_length) == 0x44);
static_assert(offsetof(swing_param_block, no_anchor_blend_time) == 0x48);
static_assert(offsetof(swing_param_block, min_dynamic_sweet_angle) == 0x4C);
static_assert(offsetof(swing_param_block, max_dynamic_sweet_angle) == 0x50);
static_assert(offsetof(swing_param_block, collision_break_length) == 0x5C);
static_assert(offsetof(swing_param_block, collision_stick_length) == 0x60);
static_assert(offsetof(swing_param_block, collision_min_time) == 0x64);
static_assert(offsetof(swing_param_block, ground_clearance) == 0x68);
static_assert(offsetof(swing_param_block, velocity_preservation_cos) == 0x6C);
static_assert(offsetof(swing_param_block, tuning_c) == 0x70);
static_assert(offsetof(swing_param_block, tuning_g) == 0x80);
static_assert(offsetof(swing_param_block, tuning_h) == 0x84);
static_assert(offsetof(swing_param_block, tuning_i) == 0x88);
static_assert(offsetof(swing_param_block, boost_cooldown_time) == 0x8C);
static_assert(offsetof(swing_param_block, min_boost_angle) == 0x90);
static_assert(offsetof(swing_param_block, max_boost_angle) == 0x94);
static_assert(offsetof(swing_param_block, boost_force) == 0x98);
static_assert(offsetof(swing_param_block, boost_impulse_base) == 0x9C);
static_assert(offsetof(swing_param_block, boost_impulse_rate) == 0xA0);
static_assert(offsetof(swing_param_block, tuning_j) == 0xA4);
static_assert(offsetof(swing_param_block, tuning_k) == 0xA8);
static_assert(offsetof(swing_param_block, drag_base) == 0xAC);
static_assert(offsetof(swing_param_block, drag_rate) == 0xB0);
static_assert(offsetof(swing_param_block, drag_min_speed_base) == 0xB4);
static_assert(offsetof(swing_param_block, drag_min_speed_rate) == 0xB8);
static_assert(offsetof(swing_param_block, jump_boost_base) == 0xBC);
static_assert(offsetof(swing_param_block, jump_boost_rate) == 0xC0);
static_assert(offsetof(swing_param_block, initial_swing_level) == 0xC4);
static_assert(offsetof(swing_param_block, swing_level_limit) == 0xC8);
static_assert(offsetof(swing_param_block, swing_level) == 0xCC);
static_assert(offsetof(swing_param_block, drag_horizontal_scale) == 0xD0);
static_assert(offsetof(swing_param_block, drag_up_scale) == 0xD4);
static_assert(offsetof(swing_param_block, drag_down_scale) == 0xD8);
static_assert(offsetof(swing_param_block, mean_web_length) == 0xDC);
static_assert(offsetof(swing_param_block, web_length_deviation) == 0xE0);
static_assert(offsetof(swing_param_block, web_length_count) == 0xE4);
static_assert(offsetof(swing_param_block, current_web_length) == 0xE8);
static_assert(offsetof(swing_param_block, avoid_ground) == 0xEC);
