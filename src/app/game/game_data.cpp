#include "app/game/game_data.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/game/game.h"
#include "audio/game_sound.h"
#include "app/world_frame/hero_spawn_points.h"
#include "app/wide_text.h"
#include "app/world_frame/world.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/options/program_options.h"
#include "core/saves/calendar_time.h"
#include "core/saves/save_payload.h"
#include "core/saves/storage.h"
#include "core/services/online.h"
#include "core/services/profile.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/cameras/camera_switch.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/runtime/interface_save_data.h"
#include "resources/text/localized_string_table.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/script_manager.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"

save_state::save_state() {
  save_buffer.reserve(save_buffer_capacity);
  for (uint32_t slot = 0; slot < game_save_slot_count; ++slot)
    slot_headers[slot] = save_slot_header_make(static_cast<int32_t>(slot));
  game_header = save_slot_header_make(-1);
}

game_data::game_data() {
  state.autosave_enabled = option_enable_auto_save.value;
  soap::online::get()->attach(this);
  soap::storage::get()->attach(this);
  soap::profile::get()->attach(this);
}

game_data::~game_data() {
  soap::online::get()->detach(this);
  soap::storage::get()->detach(this);
  soap::profile::get()->detach(this);
}

void game_data::on_notify(soap::subject* source) {
  if (source == soap::profile::get() || source == soap::storage::get()) return;
  if (state.autosave_enabled) mark_dirty_if_watched(source);
}

void game_data::mark_dirty_if_watched(soap::subject* source) {
  for (soap::subject* watched : state.watched_subjects)
    if (watched == source) state.dirty = true;
}

void game_data::set_autosave_enabled(bool enabled) {
  if (option_enable_auto_save.value) state.autosave_enabled = enabled;
}

// ---- the slots' names ----

std::string save_slot_name_text(const char* pattern, uint32_t number) {
  std::string out;
  bool numbered = false;
  for (const char* p = pattern != nullptr ? pattern : ""; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && !numbered && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u')) {
      out += std::to_string(number);
      numbered = true;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

namespace {

// The texts of the slots' names in the game's text table.
constexpr int32_t autosave_slot_text = 3457;
constexpr int32_t save_slot_text = 3456;
// Wide characters a slot's name keeps, its end included.
constexpr size_t slot_name_capacity = 64;

}  // namespace

void game_data::name_storage_slots(const localized_string_table* strings) {
  soap::storage* storage = soap::storage::get();
  for (uint32_t slot = 0; slot < game_save_slot_count; ++slot) {
    const char* text = strings != nullptr ? strings->get_string_by_index(slot == 0 ? autosave_slot_text : save_slot_text)
                                          : "";
    std::string name = slot == 0 ? std::string(text != nullptr ? text : "") : save_slot_name_text(text, slot);
    char16_t wide[slot_name_capacity];
    wide_text_copy(wide, slot_name_capacity, name.c_str());
    storage->set_slot_display_name(0, slot, wide);
  }
}

// ---- what a save holds ----

namespace {

entity* the_hero() { return g_world != nullptr ? g_world->hero : nullptr; }

generic_interface* hero_interface(uint32_t type) {
  entity* hero = the_hero();
  return hero != nullptr ? entity_get_interface(hero, type) : nullptr;
}

// The script game variables' block size (0 without a script manager).
uint32_t script_block_size() { return g_script_manager != nullptr ? g_script_manager->save_game_vars(nullptr) : 0; }

// The stats block is counted at its full size when there is no hero to ask.
constexpr uint32_t stats_block_size_without_hero = 56;

uint32_t quest_block_size() { return g_quest_manager != nullptr ? g_quest_manager->save_data_size() : 0; }
uint32_t progression_block_size() {
  return g_upgrade_manager != nullptr ? g_upgrade_manager->progression_save_size() : 0;
}

}  // namespace

int32_t game_data::save_data_size() const {
  achievement_tracker* tracker = achievement_tracker::existing();
  if (tracker == nullptr || !tracker->is_ready()) return -1;
  uint32_t rpg = the_hero() != nullptr ? rpg_interface_save_size(hero_interface(interface_type_rpg))
                                       : stats_block_size_without_hero;
  uint32_t size =
      save_payload_size(tracker->saved_size(), script_block_size(), quest_block_size(), rpg, progression_block_size());
  return size > INT32_MAX - 4 ? -1 : static_cast<int32_t>(size);
}

int32_t game_data::save_needed_size() const {
  int32_t size = save_data_size();
  return size < 0 ? -1 : size + 4;
}

void game_data::fill_hero_state() {
  hero_saved_state& hero = state.hero;
  hero.district_hash = hero_saved_state::fixed_district_hash;
  entity* e = the_hero();
  if (e != nullptr) e->get_abs_position(hero.position);
  hero.spawn_point = hero_spawn_point_nearest(hero.position);
  float hit_points = 0.0f, maximum = 0.0f;
  hero.hit_points = damage_interface_hit_points(hero_interface(interface_type_damage), &hit_points, &maximum)
                        ? hit_points
                        : 0.0f;
  generic_interface* combo = hero_interface(interface_type_combo);
  hero.has_combo = combo != nullptr;
  if (combo != nullptr) combo_interface_saved_words(combo, hero.combo_words);
}

void game_data::apply_hero_state() {
  const hero_saved_state& hero = state.hero;
  const vector3d& p = hero.position;
  if (p.x * p.x + p.y * p.y + p.z * p.z > 0.0001f) {
    if (g_game != nullptr) g_game->teleport_hero(g_world, p, false, false);
  } else if (g_mission_manager != nullptr) {
    g_mission_manager->place_hero();
  }
  // TODO(ui): when the front end's map flag is set the front end is told
  // the hero's position; what it does with it is not known.
  if (generic_interface* damage = hero_interface(interface_type_damage)) {
    float hit_points = 0.0f, maximum = 0.0f;
    if (hero.hit_points != 0.0f)
      damage_interface_set_hit_points(damage, hero.hit_points);
    else if (damage_interface_hit_points(damage, &hit_points, &maximum))
      damage_interface_set_hit_points(damage, maximum);
  }
  if (hero.has_combo) {
    if (generic_interface* combo = hero_interface(interface_type_combo))
      combo_interface_restore_words(combo, hero.combo_words);
  }
}

void game_data::snapshot_options() {
  // TODO(ui): the two further option values the save keeps are not known.
  sound_saved_volumes(state.options.volumes);
  state.options.rumble = g_input_mgr == nullptr || !g_input_mgr->rumble_muted;
}

void game_data::apply_options() {
  sound_restore_volumes(state.options.volumes);
  if (g_input_mgr != nullptr) g_input_mgr->rumble_muted = !state.options.rumble;
}

void game_data::build_payload(uint32_t slot, bool autosave) {
  std::vector<uint8_t>& out = state.save_buffer;
  out.clear();
  save_payload_writer writer(&out);
  achievement_tracker* tracker = achievement_tracker::existing();
  const uint32_t achievement_size = tracker->saved_size();
  tracker->write_save_record(writer.begin(state.slot_headers[slot], state.game_header, achievement_size),
                             achievement_size);
  // The slot header was stamped with this size just before.
  uint8_t* script_vars = writer.raw(state.slot_headers[slot].script_data_size);
  if (g_script_manager != nullptr) g_script_manager->save_game_vars(script_vars);
  uint8_t* quest = writer.block(quest_block_size());
  if (g_quest_manager != nullptr) g_quest_manager->write_save_data(quest);
  uint8_t* mission = writer.block(save_payload_mission_block_size);
  if (g_mission_manager != nullptr) g_mission_manager->write_save_block(mission);
  generic_interface* rpg = hero_interface(interface_type_rpg);
  uint8_t* stats = writer.block(rpg_interface_save_size(rpg));
  if (rpg != nullptr) rpg_interface_write_save(rpg, stats);
  uint8_t* progression = writer.block(progression_block_size());
  if (g_upgrade_manager != nullptr) g_upgrade_manager->write_progression(progression);
  // The rest of the progress would take the autosave flag here.
  (void)autosave;
}

// ---- saving ----

bool game_data::save_game(bool autosave, bool write) {
  uint32_t slot = state.mode == save_mode_copy ? state.copy_target_slot : state.current_slot;
  if (autosave) slot = 0;
  state.autosave = autosave;
  soap::storage* storage = soap::storage::get();
  if (state.busy || !storage->is_ready()) return false;
  achievement_tracker* tracker = achievement_tracker::existing();
  if (tracker == nullptr || !tracker->is_ready()) return false;
  // Only four slots have headers and files.
  if (slot >= game_save_slot_count) {
    debug_printf("game_data: no save slot %u (there are %u)\n", slot, game_save_slot_count);
    return false;
  }
  if (state.slot_state[slot] == save_slot_unwritable) return false;
  if (state.mode == save_mode_copy && state.source_slot >= game_save_slot_count) {
    debug_printf("game_data: no save slot %u to copy from\n", state.source_slot);
    return false;
  }
  state.busy = true;
  // What a refused payload puts back: the slot must not claim a save that
  // was never written.
  const save_slot_header header_before = state.slot_headers[slot];
  const int32_t slot_state_before = state.slot_state[slot];
  const bool new_slot_before = state.new_slot;

  if (state.mode != save_mode_copy) {
    float timer = 0.0f;
    if (g_script_manager != nullptr) {
      if (const uint8_t* value = g_script_manager->find_var("gv_real_world_timer")) std::memcpy(&timer, value, 4);
    }
    save_slot_header_stamp(&state.slot_headers[slot], calendar_local_now(), static_cast<int32_t>(timer),
                           script_block_size());
    state.new_slot = state.slot_state[slot] == save_slot_empty;
    state.slot_state[slot] = save_slot_used;
    fill_hero_state();
    snapshot_options();
    build_payload(slot, autosave);
  } else {
    state.slot_headers[slot] = state.slot_headers[state.source_slot];
  }

  if (!write) {
    state.busy = false;
    request_pending = false;
    return true;
  }
  // A payload the storage refuses must not be followed by a write: the
  // storage's buffer still holds the image before it.
  if (!storage->set_save_data(state.save_buffer.data(), static_cast<uint32_t>(state.save_buffer.size()))) {
    debug_printf("game_data: the save of slot %u was not written\n", slot + 1);
    state.slot_headers[slot] = header_before;
    state.slot_state[slot] = slot_state_before;
    state.new_slot = new_slot_before;
    state.busy = false;
    return false;
  }
  save_slot_info* info = storage->get_slot_info(0, slot);
  if (info != nullptr) std::memset(info->spare, 0, sizeof info->spare);
  bool written = storage->request_save(0, slot);
  // A failed write kept the slot's previous file, so its record stays too.
  if (written && info != nullptr) info->state = save_slot_used;
  if (written) {
    ++counts.written;
    if (autosave) ++counts.autosaves;
  }
  return written;
}

// ---- loading ----

namespace {

bool refuse(const char* reason) {
  debug_printf("game_data: the loaded save is damaged (%s); the game goes on as it was\n", reason);
  return false;
}

// Everything a payload must pass before any of it is applied.
bool check_payload(const uint8_t* payload, uint32_t size, uint32_t current_slot, save_payload_view* view) {
  const char* reason = "";
  if (!save_payload_read(payload, size, view, &reason)) return refuse(reason);
  if (view->script_vars.size != script_block_size()) return refuse("its script variables are not the game's");
  if (!achievement_tracker::is_save_record_sound(view->achievements.data, view->achievements.size))
    return refuse("its achievement record does not fit its size");
  if (current_slot >= game_save_slot_count) return refuse("the current slot has no header");
  return true;
}

// The game's systems before a loaded save is applied.
// TODO(app): whether anything is reset before the saved state is applied,
// and what (the running mission, spawned peds, the hero's transient state),
// is not known: the restore only copies the saved blocks back.
void reset_game_systems() { stub_call("reset_game_systems"); }

}  // namespace

void game_data::apply_payload(const save_payload_view& view) {
  save_slot_header& record = state.slot_headers[state.current_slot];
  calendar_time kept = record.time_stamp;
  record = view.slot_header;
  record.time_stamp = kept;
  state.game_header = view.game_header;
  if (achievement_tracker* tracker = achievement_tracker::get())
    tracker->read_save_record(view.achievements.data, view.achievements.size);
  if (g_script_manager != nullptr && view.script_vars.size != 0) g_script_manager->restore_game_vars(view.script_vars.data);
  if (g_quest_manager != nullptr) g_quest_manager->read_save_data(view.quest_givers.data, view.quest_givers.size);
  if (g_mission_manager != nullptr) {
    g_mission_manager->read_save_block(view.mission.data);
    // The timers and the clock continue from the loaded variables.
    g_mission_manager->reload_clocks();
  }
  if (generic_interface* rpg = hero_interface(interface_type_rpg))
    rpg_interface_read_save(rpg, view.rpg.data, view.rpg.size);
  if (g_upgrade_manager != nullptr) g_upgrade_manager->read_progression(view.progression.data, view.progression.size);
  spawn_table_selector_reselect();
}

bool game_data::restore_payload(const uint8_t* payload, uint32_t size) {
  save_payload_view view;
  if (!check_payload(payload, size, state.current_slot, &view)) return false;
  apply_payload(view);
  return true;
}

bool game_data::apply_loaded_save(const uint8_t* payload, uint32_t size) {
  // A copy of its own, checked before the reset, so a damaged save leaves
  // the game and the save buffer as they were.
  if (payload == nullptr) size = 0;
  std::vector<uint8_t> loaded(payload, payload + size);
  save_payload_view view;
  if (!check_payload(loaded.data(), size, state.current_slot, &view)) {
    ++counts.refused;
    return false;
  }
  reset_game_systems();
  // The pause menu's pages unlock again by the loaded game's quests.
  IGO3DScrapbook::instance().ResetPageFlags();
  apply_payload(view);
  state.save_buffer.swap(loaded);
  on_soft_load();
  ++counts.loaded;
  return true;
}

void game_data::on_soft_load() {
  apply_hero_state();
  apply_options();
  generic_interface* player = hero_interface(interface_type_player);
  if (player != nullptr) player_interface_reset_motion_aids(player, 0, 1);
  if (generic_interface* standing = hero_interface(interface_type_standing)) standing_interface_settle_now(standing);
  if (player != nullptr) {
    player_interface_refresh_helpers(player);
    player_interface_clear_held_controls(player);
    player_interface_reset_pending_state(player);
  }
  if (g_game != nullptr && is_tavik_camera_enabled(g_game) && g_world != nullptr &&
      g_world->debug_cameras.tavik != nullptr) {
    // Only the request that owns the free camera may switch it off.
    set_tavik_camera_enabled(g_game, false, true, g_world->debug_cameras.tavik->control_priority, 0.0f);
  }
  vm_thread* thread = spawn_entity_script_callback_by_name(nullptr, compute_string_hash("on_soft_load()"));
  if (thread != nullptr) script_thread_run_now(thread);
}
