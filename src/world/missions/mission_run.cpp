#include "world/missions/mission_manager.h"

#include <cstring>
#include <string>

#include "core/base/stub_log.h"

#include "world/peds/upgrades/upgrade_manager.h"

// TODO(world): the start, end and clean-up of a run.
void mission_manager::fill_run_record(script_instance* header, mission_run_record& record) const {
  (void)header, (void)record;
}
void mission_manager::start_from_queue(script_instance* header) { (void)header; }
void mission_manager::request_mission(const char* mission_name) { (void)mission_name; }
void mission_manager::end_mission(bool success, bool silent) {
  stub_call("mission_manager::end_mission", std::to_string(success ? 1 : 0) + " " + std::to_string(silent ? 1 : 0));
  // Upgrades lent for the mission go back with it.
  if (g_upgrade_manager != nullptr) g_upgrade_manager->revert_temporary_purchases();
}
void mission_manager::retry_mission() {}
void mission_manager::quit_mission() {}
void mission_manager::restart_mission_core() {}
void mission_manager::request_hero_start_restart() {}
bool mission_manager::find_hero_start(vector3d& position, vector3d& facing) const {
  (void)position, (void)facing;
  return false;
}
bool mission_manager::restart_from_checkpoint(vector3d& position, vector3d& facing) {
  (void)position, (void)facing;
  return false;
}
void mission_manager::save_checkpoint(const vector3d& position, const vector3d& facing, float number) {
  (void)position, (void)facing, (void)number;
}
float mission_manager::registry_get_number(uint32_t scope, uint32_t name, float def, bool reset) {
  float out = def;
  checkpoint_live.get_num(scope, name, def, &out, reset);
  return out;
}
vector3d mission_manager::registry_get_vector(uint32_t scope, uint32_t name, const vector3d& def, bool reset) {
  vector3d out = def;
  checkpoint_live.get_vector(scope, name, def, &out, reset);
  return out;
}
void mission_manager::write_save_record(mission_save_record& record) {
  saved_mission_key = state == ms_in_mission ? string_hash(running.name.c_str()) : string_hash();
  record.act_index = act_index;
  record.mission_key = saved_mission_key.value;
  record.reserved = 0;
  record.meter_one = static_cast<int32_t>(get_meter_one_value());
  record.clock_seconds = clock_seconds;
}

// TODO(world): the meter, the act change and the quest manager's part.
void mission_manager::read_save_record(const mission_save_record& record) {
  saved_mission_key = string_hash(record.mission_key);
  game_vars_reset = 0;
  clock_seconds = record.clock_seconds;
}
void mission_manager::award_meter_points(int32_t amount) { (void)amount; }
void mission_manager::reset_game_vars() {}
void mission_manager::side_script_loaded(const char* district_name, region* district, resource_pack_slot* slot) {
  (void)district_name, (void)district, (void)slot;
}
void mission_manager::side_script_unloaded(region* district, resource_pack_slot* slot) { (void)district, (void)slot; }
void mission_manager::run_side_scripts() {}
void mission_manager::restore_city_music() {}
void mission_manager::play_failure_stinger() {}
int32_t mission_manager::find_mission_act(const char* mission_name) const {
  (void)mission_name;
  return -1;
}
void mission_manager::launch_bookkeeping() {}
bool mission_manager::launch_load_executable() { return false; }

void mission_manager::write_save_block(uint8_t* out) {
  mission_save_record record{};
  write_save_record(record);
  std::memcpy(out, &record, sizeof record);
}

void mission_manager::read_save_block(const uint8_t* in) {
  mission_save_record record{};
  std::memcpy(&record, in, sizeof record);
  read_save_record(record);
}
