#pragma once
// The one table of the pad's named controls: the ids 1-24 that challenge
// data and detectors name buttons and stick directions by ("GAMEPAD_X" ...
// "GAMEPAD_D_AXIS_R"; 25 for a name not in the table), and the device's pad
// control (0-24, see pad_controls) with the half of it each id reads.
//
// The ids are also game-control sources: 1-12 are slots of their own, 13-24
// the halves of the axis slots 25-30 (game_control::set_source).

#include <cstdint>

struct pad_control_id_entry {
  const char* name;
  uint32_t device_control;  // pad_controls
  int8_t half;              // -1 the negative half, +1 the positive half, 0 the whole control
};

inline constexpr uint32_t pad_control_id_count = 25;  // with the null entry 0
inline constexpr uint32_t pad_control_id_not_found = 25;

// Entry 0 is "control_null", never matched by a name.
extern const pad_control_id_entry pad_control_ids[pad_control_id_count];

// The id of a name (1-24), 25 when it is not in the table or null.
uint32_t gamepad_button_from_name(const char* name);
// The same by the name's string_hash, as loaded settings give it (the hash
// folds case, so "gamepad_x" names X here).
uint32_t gamepad_button_from_hash(uint32_t name_hash);
// The table's entry of an id, or null outside 1-24.
const pad_control_id_entry* pad_control_for_id(uint32_t id);

// The glyph types and animations the detectors name themselves.
inline constexpr int32_t glyph_left_stick = 9;
inline constexpr int32_t glyph_right_stick = 10;
inline constexpr int32_t glyph_anim_down = 4;
inline constexpr int32_t glyph_anim_clockwise = 5;
inline constexpr int32_t glyph_anim_counter_clockwise = 6;

// Control id -> face-button glyph type, -1 for none.
int32_t face_button_glyph_for_control(uint32_t id);
// Control id and the control's inverted flag -> glyph animation index, -1
// for none.
int32_t face_button_anim_for_control(uint32_t id, bool inverted);
