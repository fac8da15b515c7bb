// The player tunables by name: scripts and designers read and write the
// control configuration, the jump values of every kind, the enable switches
// of the commands, buttons and axes, and a few combat values. The names are
// tested in one fixed order, the first match winning, so that a name the
// hero's subclass does not answer falls through to these.

#include "interfaces/player/player_tunables.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "interfaces/player/player_interface.h"

namespace {

// Enable switches count as on above this; 0.0001 itself is off.
constexpr float switch_threshold = 0.0001f;
// Jump kinds 0 to 41 have names.
constexpr int32_t jump_name_kinds = 42;

// The command words of the 89 logical controls, by control number.
constexpr const char* command_words[player_logical_controls] = {
    "JUMP", "DOUBLE_JUMP", "DUAL_SWING", "SWING", "ZIP", "CRAWL_ATTACH", "SPRINT", "SWING_BOOST", "ZIP_BOOST",
    "WALL_SPRINT_ATTACH", "POLE_SWING_ATTACH", "YOYO", "WALLPLANT", "EVADE", "AIR_EVADE", "BLOCK", "BLACK",
    "PARKOUR", "PROP_THROW", "TRICK_MODE", "RECENTER_CAMERA", "ENGAGE_FREELOOK", "CAMERA_LOCKON",
    "FOCUS_TARGET", "COMBAT_BRANCH_X", "COMBAT_BRANCH_Y", "COMBAT_BRANCH_A", "COMBAT_BRANCH_B",
    "COMBAT_LIGHT_MELEE", "COMBAT_HEAVY_MELEE", "COMBAT_SPECIAL_ATTACK", "COMBAT_JUMP_ATTACK",
    "COMBAT_BOUNCE_ATTACK", "COMBAT_COUNTER_ATTACK", "COMBAT_DODGE", "COMBAT_BLOCK", "COMBAT_BRENK_SAVE_CIV",
    "COMBAT_LIGHT_RANGED", "COMBAT_HEAVY_RANGED", "COMBAT_GRAPPLE", "COMBAT_THROW_MANIP", "COMBAT_GRAB_CIV",
    "COMBAT_BOSS_FINISHER", "COMBAT_CAR_FINISHER", "COMBAT_BOOST_POWER_ATTACK", "COMBAT_BOOST_SPEED_ATTACK",
    "COMBAT_BOOST_AIR_ATTACK", "COMBAT_BOOST_WEB_ATTACK", "COMBAT_MANUAL_DODGE", "COMBAT_SCRIPT_MOVE",
    "COMBAT_MOMENTUM_LIGHT", "COMBAT_MOMENTUM_HEAVY", "COMBAT_MOMENTUM_GRAPPLE", "COMBAT_STEALTH_KILL",
    "COMBAT_SWING_LIGHT", "COMBAT_SWING_HEAVY", "COMBAT_SWING_GRAPPLE", "COMBAT_LIGHT_WALL_ATTACK",
    "COMBAT_HEAVY_WALL_ATTACK", "COMBAT_ENEMY_SWING_LIGHT", "COMBAT_ENEMY_SWING_HEAVY",
    "COMBAT_ENEMY_SWING_GRAPPLE", "COMBAT_POLE_SWING_LIGHT", "COMBAT_POLE_SWING_HEAVY",
    "COMBAT_POLE_SWING_GRAPPLE", "COMBAT_GRAB_OBJ", "TRICK_A", "TRICK_B", "TRICK_C", "TRICK_D", "WEB_SHOT",
    "INTERACT", "DODGE", "RARURORED", "REDSUIT", "RANGED_INTERACT", "RECOVER", "REFLEXES", "SENSES",
    "FOCUS_MODE", "REEL_WEB", "STRENGTH_TEST_INTERACT", "STRENGTH_TEST_LEFT", "STRENGTH_TEST_RIGHT",
    "STRENGTH_TEST_MAIN", "STRENGTH_TEST_QUIT", "CINEMATIC_CAMERA_R", "CINEMATIC_CAMERA_L", "PAUSE_GAME",
};

// The button and half-axis words of base controls 1 to 24 (0 has none).
constexpr const char* button_words[player_base_controls] = {
    nullptr,    "X",        "SQUARE",   "CIRCLE",   "TRIANGLE", "R1",       "R2",       "R3",       "L1",
    "L2",       "L3",       "START",    "SELECT",   "L_AXIS_U", "L_AXIS_D", "L_AXIS_L", "L_AXIS_R", "R_AXIS_U",
    "R_AXIS_D", "R_AXIS_L", "R_AXIS_R", "D_AXIS_U", "D_AXIS_D", "D_AXIS_L", "D_AXIS_R",
};

constexpr const char* axis_control_names[player_axis_controls] = {
    "ENABLE_PLR_AXIS_MOVEMENT", "ENABLE_PLR_AXIS_CAMERA", "ENABLE_PLR_AXIS_AUX"};
constexpr const char* game_axis_words[player_game_axes] = {"LEFT_ANALOG", "RIGHT_ANALOG", "DPAD", "TILT"};

constexpr const char* jump_patterns[4] = {"PLR_JUMP_%s_HEIGHT", "PLR_JUMP_%s_DISTANCE",
                                          "PLR_JUMP_%s_CHARGED_HEIGHT", "PLR_JUMP_%s_CHARGED_DISTANCE"};

template <uint32_t count>
struct name_hashes {
  uint32_t value[count];
};

template <uint32_t count>
name_hashes<count> hash_prefixed(const char* prefix, const char* const (&words)[count]) {
  name_hashes<count> out{};
  char name[96];
  for (uint32_t i = 0; i < count; ++i) {
    if (words[i] == nullptr) continue;  // 0 hashes no text: no name compares equal to it
    std::snprintf(name, sizeof(name), "%s%s", prefix, words[i]);
    out.value[i] = compute_string_hash(name);
  }
  return out;
}

// The fixed names' hashes, made once on first use.
struct fixed_names {
  uint32_t control_config = compute_string_hash("PLR_CONTROL_CONFIG");
  name_hashes<player_logical_controls> commands = hash_prefixed("ENABLE_PLR_CMD_", command_words);
  name_hashes<player_axis_controls> axis_controls = hash_prefixed("", axis_control_names);
  name_hashes<player_base_controls> buttons = hash_prefixed("ENABLE_GAMEPAD_", button_words);
  name_hashes<player_base_controls> button_aliases = hash_prefixed("ENABLEGAMEPAD_", button_words);
  name_hashes<player_game_axes> game_axes = hash_prefixed("ENABLE_GAMEPAD_", game_axis_words);
  name_hashes<player_game_axes> game_axis_aliases = hash_prefixed("ENABLEGAMEPAD_", game_axis_words);
  uint32_t puny_human = compute_string_hash("PLR_PUNY_HUMAN");
  uint32_t ranged_max_switch_range = compute_string_hash("PLR_RANGED_MAX_SWITCH_RANGE");
  uint32_t min_target_range = compute_string_hash("PLR_MIN_TARGET_RANGE");
  uint32_t reflexes_percent = compute_string_hash("PLR_REFLEXES_PERCENT");
  uint32_t jump_charge = compute_string_hash("PLR_JUMP_CHARGE");
  uint32_t average_velocity = compute_string_hash("PLAYER_AVERGAGE_VELOCITY");
};

const fixed_names& names() {
  static const fixed_names n;
  return n;
}

template <uint32_t count>
int32_t find(const name_hashes<count>& table, uint32_t first, uint32_t name) {
  for (uint32_t i = first; i < count; ++i)
    if (table.value[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// The hashes of the 168 jump names, made from the kind words in force and
// kept until another table of words is installed. Formatting and hashing
// every name on each call cost several hundred times the comparisons alone,
// and the words never change while a table is installed.
struct jump_name_table {
  using words_fn = const char* (*)(int32_t);
  std::atomic<words_fn> made_from{nullptr};
  std::mutex making;
  uint32_t hash[jump_name_kinds * 4] = {};
  bool named[jump_name_kinds] = {};  // false: the kind has no word, hence no names
};

const jump_name_table& jump_names() {
  static jump_name_table table;
  const jump_name_table::words_fn words = player_interface_setup().jump_kind_word;
  if (table.made_from.load(std::memory_order_acquire) == words) return table;
  std::lock_guard<std::mutex> hold(table.making);
  if (table.made_from.load(std::memory_order_relaxed) != words) {
    char text[96];
    for (int32_t kind = 0; kind < jump_name_kinds; ++kind) {
      const char* word = words(kind);
      table.named[kind] = word != nullptr;
      for (int32_t pattern = 0; pattern < 4; ++pattern) {
        if (word != nullptr) std::snprintf(text, sizeof(text), jump_patterns[pattern], word);
        table.hash[kind * 4 + pattern] = word != nullptr ? compute_string_hash(text) : 0;
      }
    }
    table.made_from.store(words, std::memory_order_release);
  }
  return table;
}

// The jump name that the name is, as kind * 4 + pattern, or -1; kinds in
// ascending order, the four patterns of each in order.
int32_t find_jump_name(uint32_t name) {
  const jump_name_table& t = jump_names();
  for (int32_t i = 0; i < jump_name_kinds * 4; ++i)
    if (t.hash[i] == name && t.named[i / 4]) return i;
  return -1;
}

bool record_enabled(const uint8_t* record) {
  uint16_t flags;
  std::memcpy(&flags, record + player_control_flags_offset, sizeof(flags));
  return (flags & player_control_disabled_bit) == 0;
}

float as_num(bool on) { return on ? 1.0f : 0.0f; }

// Truncation toward zero as the processor does it: a value outside the i32
// range (or NaN) gives the "integer indefinite", INT32_MIN, instead of
// undefined behaviour.
int32_t truncate_to_i32(float v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

const char* player_command_word(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(player_logical_controls) ? command_words[index] : nullptr;
}

const char* player_button_word(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(player_base_controls) ? button_words[index] : nullptr;
}

bool player_interface::get_num(string_hash name, float& out, uint32_t flags) {
  const fixed_names& n = names();
  const uint32_t h = name.value;
  if (h == n.control_config) {
    out = static_cast<float>(control_config);
    return true;
  }
  if (const int32_t jump = find_jump_name(h); jump >= 0) {
    float v;
    if (player_interface_setup().read_jump_value(*this, jump / 4, jump % 4, &v)) out = v;
    return true;
  }
  if (const int32_t i = find(n.commands, 0, h); i >= 0) {
    if (const uint8_t* r = control_record(logical_controls, player_logical_controls, i)) out = as_num(record_enabled(r));
    return true;
  }
  if (const int32_t i = find(n.axis_controls, 0, h); i >= 0) {
    if (axis_controls[i] != nullptr)
      if (const uint8_t* b = player_interface_setup().axis_control_enabled(axis_controls[i])) out = as_num(*b != 0);
    return true;
  }
  int32_t button = find(n.buttons, 1, h);
  if (button < 0) button = find(n.button_aliases, 1, h);
  if (button >= 0) {
    if (const uint8_t* r = control_record(base_controls, player_base_controls, button)) out = as_num(record_enabled(r));
    return true;
  }
  int32_t axis = find(n.game_axes, 0, h);
  if (axis < 0) axis = find(n.game_axis_aliases, 0, h);
  if (axis >= 0) {
    if (game_axes[axis] != nullptr)
      if (const uint8_t* b = player_interface_setup().game_axis_enabled(game_axes[axis])) out = as_num(*b != 0);
    return true;
  }
  if (h == n.puny_human) {
    out = as_num(get_puny_human());
    return true;
  }
  if (h == n.ranged_max_switch_range) {
    out = ranged_max_switch_range;
    return true;
  }
  if (h == n.min_target_range) {
    out = min_target_range;
    return true;
  }
  if (h == n.reflexes_percent) {
    out = player_interface_setup().reflexes_level(*this);
    return true;
  }
  if (h == n.jump_charge) {
    out = get_jump_charge_fraction();
    return true;
  }
  return false;
}

bool player_interface::set_num(string_hash name, float value, uint32_t flags) {
  const fixed_names& n = names();
  const uint32_t h = name.value;
  const bool on = value > switch_threshold;
  if (h == n.control_config) {
    set_control_config(truncate_to_i32(value + 0.5f), false);
    return true;
  }
  if (const int32_t jump = find_jump_name(h); jump >= 0) {
    player_interface_setup().write_jump_value(*this, jump / 4, jump % 4, value);
    return true;
  }
  if (const int32_t i = find(n.commands, 0, h); i >= 0) {
    set_logical_control_enabled(static_cast<uint32_t>(i), on);
    return true;
  }
  if (const int32_t i = find(n.axis_controls, 0, h); i >= 0) {
    if (axis_controls[i] != nullptr)
      if (uint8_t* b = player_interface_setup().axis_control_enabled(axis_controls[i])) *b = on ? 1 : 0;
    return true;
  }
  if (const int32_t button = find(n.buttons, 1, h); button >= 0) {
    set_base_control_enabled(static_cast<uint32_t>(button), on);
    return true;
  }
  if (const int32_t axis = find(n.game_axes, 0, h); axis >= 0) {
    if (game_axes[axis] != nullptr)
      if (uint8_t* b = player_interface_setup().game_axis_enabled(game_axes[axis])) *b = on ? 1 : 0;
    return true;
  }
  if (h == n.puny_human) {
    set_puny_human(value > 0.0f);
    return true;
  }
  if (h == n.ranged_max_switch_range) {
    ranged_max_switch_range = value;
    return true;
  }
  if (h == n.min_target_range) {
    min_target_range = value;
    return true;
  }
  if (h == n.reflexes_percent) {
    const float level = player_interface_setup().reflexes_level(*this);
    player_interface_setup().reflexes_add(*this, static_cast<float>(static_cast<double>(value) - level));
    return true;
  }
  return false;
}

bool player_interface::get_vector(string_hash name, vector3d& out, uint32_t flags) {
  if (name.value != names().average_velocity) return false;
  const vector3d* v = get_average_velocity();
  out.x = v->x;
  out.y = v->y;
  out.z = v->z;
  return true;
}
