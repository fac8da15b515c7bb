// One logical input control: a leaf that samples one control slot of the
// input manager, or a node that combines two child controls. The player
// interface's loaded image and the pattern detectors hold these records by
// value, so the layout is the stored one.
//
// TODO(hero): the reset, update, combine modes, binding and the queries; the
// flag bits.
#pragma once

#include <cstddef>
#include <cstdint>

struct game_control {
  uint32_t combine_mode;     // 0x00
  int32_t device;            // 0x04: 11 = any device
  uint32_t source;           // 0x08: control slot a leaf samples
  game_control* child_a;     // 0x0C: null for a leaf
  game_control* child_b;     // 0x10
  float previous_value;      // 0x14
  float value;               // 0x18
  float previous_analog;     // 0x1C
  float analog;              // 0x20
  float held_time;           // 0x24
  float last_held_time;      // 0x28
  float tap_timer;           // 0x2C
  float tap_window;          // 0x30
  float press_delay_timer;   // 0x34
  float press_delay;         // 0x38
  float dead_zone;           // 0x3C
  float press_threshold;     // 0x40
  float release_threshold;   // 0x44
  uint16_t tap_count;        // 0x48
  uint16_t flags;            // 0x4A
};
static_assert(sizeof(game_control) == 76);
static_assert(offsetof(game_control, child_a) == 0x0C);
static_assert(offsetof(game_control, press_threshold) == 0x40);
static_assert(offsetof(game_control, flags) == 0x4A);
