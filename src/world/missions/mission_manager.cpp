#include "world/missions/mission_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "hero/progression/meter_manager.h"
#include "world/missions/mission_manager_hooks.h"

mission_manager* g_mission_manager = nullptr;

namespace {

constexpr mission_ui_services ui_defaults = [] {
  mission_ui_services s = answering_nothing<mission_ui_services>();
  s.chosen_dialog_option = [] { return int32_t{1}; };
  s.zoom_map_selected_id = [] { return int32_t{-1}; };
  return s;
}();

constexpr mission_sound_services sound_defaults = [] {
  mission_sound_services s = answering_nothing<mission_sound_services>();
  s.sound_bank_loader_idle = [] { return true; };
  return s;
}();

}  // namespace

constinit service_table<mission_ui_services> mission_ui{ui_defaults};
constinit service_table<mission_sound_services> mission_sound{sound_defaults};

// TODO(world): the starting act from the "STARTING_ACT" option, the
// zoom-map callbacks' removal.
mission_manager::mission_manager() {
  platform::call_log_record("engine", "mission_manager::mission_manager");
  eligible_list.reserve(20);
  start_point_list.reserve(20);
  collected_headers.reserve(40);
}

mission_manager::~mission_manager() {
  platform::call_log_record("engine", "mission_manager::~mission_manager");
  delete marker_clone_pool;
}

void mission_manager::place_hero() {
  stub_call("mission_manager::place_hero");
  request_hero_start_restart();
}

// TODO(world): the frame.
void mission_manager::update(float dt) { frame_trace("mission_manager::update", dt); }

void mission_manager::restart_mission(int flag) { (void)flag; }

int32_t mission_manager::get_running_script_index() const { return state == ms_in_mission ? running.script_index : 0; }

const char* mission_manager::get_running_mission_name() const {
  return state == ms_in_mission ? running.name.c_str() : nullptr;
}

script_executable* mission_manager::get_running_executable() const {
  return state == ms_in_mission ? running.executable : nullptr;
}

int32_t mission_manager::get_mission_script_retry_count() const {
  return state == ms_in_mission ? running.retry_count : 0;
}

int32_t mission_manager::get_total_times_script_has_been_successfully_completed() const {
  if (state != ms_in_mission) return -1;
  return static_cast<int32_t>(mission_count_at(running.script_index));
}

vector3d mission_manager::get_current_key_position() const {
  return state == ms_in_mission ? running.key_position : vector3d{0.0f, 0.0f, 0.0f};
}

float mission_manager::get_meter_one_value() const {
  return g_meter_manager != nullptr ? g_meter_manager->get_meter_value(1) : 0.0f;
}

float mission_manager::mission_count_at(int32_t index) const {
  if (missions_var == nullptr || index < 0 || static_cast<uint32_t>(index) >= missions_count) return 0.0f;
  return missions_var[index];
}

void mission_manager::set_mission_count_at(int32_t index, float value) {
  if (missions_var == nullptr || index < 0 || static_cast<uint32_t>(index) >= missions_count) return;
  missions_var[index] = value;
}

float mission_manager::upgrade_value_at(int32_t index) const {
  if (upgrades_var == nullptr || index < 0 || static_cast<uint32_t>(index) >= upgrades_count) return 0.0f;
  return upgrades_var[index];
}

void hero_reflex_statistics_end() { stub_call("hero_reflex_statistics_end"); }
