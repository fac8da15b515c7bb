#pragma once
// The save state of the running game, which the game's save data object
// owns: the serialised save, the four slots as the game and the storage
// know them, the hero's state and the options as they were saved, and the
// flags of the save flow (sign-in, storage device, loading and autosave).

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/saves/save_slot_header.h"
#include "core/saves/save_slot_info.h"

namespace soap {
class subject;
}

inline constexpr uint32_t game_save_slot_count = 4;
// Room the save buffer has from the start.
inline constexpr uint32_t save_buffer_capacity = 24000;
// The sign-in and device flow at rest.
inline constexpr int32_t sign_in_ready = 8;
// The save mode that copies one slot's header onto another instead of saving.
inline constexpr uint32_t save_mode_copy = 2;

// A slot as the storage last described it.
struct save_slot_record {
  save_slot_info info;
  uint32_t valid = 0;
};

// Filled before saving, applied by the soft load.
struct hero_saved_state {
  // The hero's district is always saved as this one.
  static constexpr uint32_t fixed_district_hash = 117072;
  uint32_t district_hash = fixed_district_hash;
  vector3d position = vector3d(0.0f, 0.0f, 0.0f);
  uint32_t spawn_point = 0;  // from the script global "g_hero_spawn_points"
  float hit_points = 0.0f;   // 0: restore to the maximum
  bool has_combo = false;
  uint32_t combo_words[2] = {};
};

// The options a save carries.
struct saved_options {
  float volumes[3] = {1.0f, 1.0f, 1.0f};  // the sound layer's music, sfx and voice volumes, 0 to 1
  bool rumble = true;                      // the input manager's rumble is not muted
};

struct save_state {
  save_state();

  // Subjects whose notices make the save dirty.
  std::vector<soap::subject*> watched_subjects;
  // The serialised save (the payload the storage writes).
  std::vector<uint8_t> save_buffer;
  save_slot_record slot_records[game_save_slot_count];
  // Per slot: 0 no save, 1 a save, 2 a save that cannot be loaded, 3 a slot
  // that cannot be saved to (save_slot_state).
  int32_t slot_state[game_save_slot_count] = {};
  // The header records the payloads start with, one per slot, and the
  // game's own.
  save_slot_header slot_headers[game_save_slot_count];
  save_slot_header game_header;
  hero_saved_state hero;
  saved_options options;
  // The last pack a level asked for and waited on (zero-padded; at most 31
  // characters and the terminator).
  char last_level_pack[32] = {};

  // ---- making a save ----
  bool busy = false;      // a save is being made
  bool autosave = false;  // the current save is an autosave
  uint32_t current_slot = 0;
  uint32_t source_slot = 0;       // copy mode: the slot copied from
  uint32_t copy_target_slot = 0;  // copy mode: the slot copied onto
  uint32_t mode = 0;              // save_mode_copy, or 0
  bool new_slot = false;          // the last save went to an empty slot

  // ---- the save flow ----
  bool dirty = false;               // changed since the last write
  bool reset_requested = false;     // clear the dirty state at the next step
  bool slot_check_pending = false;  // a storage operation's outcome is still to be handled
  bool load_requested = false;
  bool load_flag = false;
  int32_t requested_slot = 0;
  int32_t alternate_slot = 0;   // loaded when storage_state is 1
  int32_t storage_state = 0;    // 0 nothing, 1 and 2 a load to start, 3 the slot list to refresh
  bool slots_known = false;
  bool autosave_enabled = true;
  uint32_t frames_since_save = 0;
  bool online_announced = false;
  int32_t sign_in_state = sign_in_ready;
  bool system_ui_open = false;
  bool slot_recheck = false;
  bool operation_pending = false;
  bool force_device_choice = false;
  bool save_now = false;  // write at the next chance without waiting

  // ---- requests of the menus and scripts (game_data::request_*) ----
  bool request_is_save = false;  // the request saves (else it loads)
  bool menu_save = false;        // a save chosen in the menu
  uint32_t request_slot = 0;     // the slot of the request
  uint32_t timed_slot = 0;       // a save with a time stamp: its two extra words
  uint32_t timed_value = 0;
  uint32_t request_op = 0;       // save_request_op; 0 when idle
  bool autosave_request_flag = false;  // the argument of the automatic-save request
  bool menu_request_active = false;    // a request's end is still to be seen

  // ---- the storage as the menus see it ----
  bool storage_checked = false;  // the storage has been queried
  bool storage_present = false;  // and answered that it is ready

  // ---- settings and switches the menus, scripts and cameras read ----
  bool camera_ud_inverted = false;
  bool camera_lr_inverted = false;
  bool option_flag = false;        // the options panel's boolean option
  bool menu_busy_flag = false;     // while set the pause menu is not available
  bool quest_switch_flag = false;  // set by the quest givers
};

// What a request of the menus and scripts asks the flow to do.
enum save_request_op : uint32_t {
  save_request_plain = 0,
  save_request_timed = 1,  // a save with a time stamp
  save_request_automatic = 3,
};
