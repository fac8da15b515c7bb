/*
 * Maps pad control names, name hashes and ids to table entries, and ids to prompt glyphs and
 * animations. Both name searches skip entry 0 and return 25 on a miss, which pad_control_for_id
 * turns into null. The two switches also accept ids above the table, and to them 25 is an axis
 * slot rather than the not-found value.
 */
#include "hero/challenges/pad_control_ids.h"

#include <array>
#include <cstring>

#include "core/strings/string_hash.h"

#include "hwospc/input/devices/input_device.h"

// A row's position is its id, so inserting or reordering rows would shift the ids that the
// switches below rely on. GAMEPAD_L_AXIS_U, for example, is entry 13 and reads the negative half
// of left_y.
const pad_control_id_entry pad_control_ids[pad_control_id_count] = {
    {"control_null", pad_controls::disconnected, 0},
    {"GAMEPAD_X", pad_controls::a, 0},
    {"GAMEPAD_SQUARE", pad_controls::x, 0},
    {"GAMEPAD_CIRCLE", pad_controls::b, 0},
    {"GAMEPAD_TRIANGLE", pad_controls::y, 0},
    {"GAMEPAD_R1", pad_controls::right_shoulder, 0},
    {"GAMEPAD_R2", pad_controls::right_trigger, 0},
    {"GAMEPAD_R3", pad_controls::right_click, 0},
    {"GAMEPAD_L1", pad_controls::left_shoulder, 0},
    {"GAMEPAD_L2", pad_controls::left_trigger, 0},
    {"GAMEPAD_L3", pad_controls::left_click, 0},
    {"GAMEPAD_START", pad_controls::start, 0},
    {"GAMEPAD_SELECT", pad_controls::back, 0},
    // Vertical axes grow downward: up is the negative half.
    {"GAMEPAD_L_AXIS_U", pad_controls::left_y, -1},
    {"GAMEPAD_L_AXIS_D", pad_controls::left_y, +1},
    {"GAMEPAD_L_AXIS_L", pad_controls::left_x, -1},
    {"GAMEPAD_L_AXIS_R", pad_controls::left_x, +1},
    {"GAMEPAD_R_AXIS_U", pad_controls::right_y, -1},
    {"GAMEPAD_R_AXIS_D", pad_controls::right_y, +1},
    {"GAMEPAD_R_AXIS_L", pad_controls::right_x, -1},
    {"GAMEPAD_R_AXIS_R", pad_controls::right_x, +1},
    {"GAMEPAD_D_AXIS_U", pad_controls::dpad_y, -1},
    {"GAMEPAD_D_AXIS_D", pad_controls::dpad_y, +1},
    {"GAMEPAD_D_AXIS_L", pad_controls::dpad_x, -1},
    {"GAMEPAD_D_AXIS_R", pad_controls::dpad_x, +1},
};

uint32_t gamepad_button_from_name(const char* name) {
  if (name == nullptr) return pad_control_id_not_found;
  // strcmp minds case, so "gamepad_x" gives 25 here although the hash lookup finds it.
  for (uint32_t id = 1; id < pad_control_id_count; ++id)
    if (std::strcmp(pad_control_ids[id].name, name) == 0) return id;
  return pad_control_id_not_found;
}

uint32_t gamepad_button_from_hash(uint32_t name_hash) {
  // The names' hashes, made once; the search starts past "control_null".
  static const auto hashes = [] {
    // Runs on the first call, and only once even if several threads arrive together.
    std::array<uint32_t, pad_control_id_count> out{};
    for (uint32_t id = 0; id < pad_control_id_count; ++id) out[id] = compute_string_hash(pad_control_ids[id].name);
    return out;
  }();
  for (uint32_t id = 1; id < pad_control_id_count; ++id)
    if (hashes[id] == name_hash) return id;
  return pad_control_id_not_found;
}

const pad_control_id_entry* pad_control_for_id(uint32_t id) {
  // Both ends need the check: 0 is the null entry, and 25 would point one past the last row.
  return id >= 1 && id < pad_control_id_count ? &pad_control_ids[id] : nullptr;
}

int32_t face_button_glyph_for_control(uint32_t id) {
  // The stick clicks 7 and 10 and the start and select buttons 11 and 12 have no glyph and fall
  // through to -1.
  switch (id) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 3;
    case 4: return 1;
    case 5: return 5;
    case 6: return 7;
    case 8: return 4;
    case 9: return 6;
    case 13: case 14: case 15: case 16: case 25: case 26: case 33: case 34: return 9;  // left stick
    case 17: case 18: case 19: case 20: case 27: case 28: return 10;                    // right stick
    case 21: case 22: case 23: case 24: case 29: case 30: return 8;                     // directional pad
    default: return -1;
  }
}

int32_t face_button_anim_for_control(uint32_t id, bool inverted) {
  switch (id) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: return 0;
    case 13: case 17: case 21: return 3;  // up
    case 14: case 18: case 22: return 4;  // down
    case 15: case 19: case 23: return 1;  // left
    case 16: case 20: case 24: return 2;  // right
    // A whole axis is prompted by its positive end, or by the negative one when inverted: 25 gives
    // 4, down, or 3, up. The half-axis ids above ignore the flag.
    case 25: case 27: case 29: case 33: return inverted ? 3 : 4;
    case 26: case 28: case 30: case 34: return inverted ? 1 : 2;
    default: return -1;
  }
}
