#include "world/missions/mission_manager.h"

#include <cstring>
#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "hero/progression/meter_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"

mission_manager* g_mission_manager = nullptr;

mission_manager::mission_manager() : between_missions(true), pending_transition(0), restart_pending(false) {
  platform::call_log_record("engine", "mission_manager::mission_manager");
}
mission_manager::~mission_manager() { platform::call_log_record("engine", "mission_manager::~mission_manager"); }

void mission_manager::frame(float dt) { frame_trace("mission_manager::frame", dt); }

void mission_manager::restart_mission(int flag) { stub_call("mission_manager::restart_mission"); }

void mission_manager::end_mission(int a, int b) {
  stub_call("mission_manager::end_mission", std::to_string(a) + " " + std::to_string(b));
  // Upgrades lent for the mission go back with it.
  if (g_upgrade_manager != nullptr) g_upgrade_manager->revert_temporary_purchases();
}

float mission_manager::get_meter_one_value() const {
  return g_meter_manager != nullptr ? g_meter_manager->get_meter_value(1) : 0.0f;
}

void mission_manager::place_hero() { stub_call("mission_manager::place_hero"); }

void mission_manager::write_save_block(uint8_t* out) const { std::memcpy(out, save_block, save_block_size); }

void mission_manager::read_save_block(const uint8_t* in) { std::memcpy(save_block, in, save_block_size); }

void hero_reflex_statistics_end() { stub_call("hero_reflex_statistics_end"); }

void mission_manager::ensure_sky_set(const char* name, bool force) {
  if (frame_trace_on()) stub_call("mission_manager::ensure_sky_set", std::string(name) + (force ? " 1" : " 0"));
}
