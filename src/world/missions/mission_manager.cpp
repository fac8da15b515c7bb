#include "world/missions/mission_manager.h"

#include <string>

#include "common/call_log.h"
#include "core/base/stub_log.h"

mission_manager* g_mission_manager = nullptr;

mission_manager::mission_manager() : between_missions(true), pending_transition(0), restart_pending(false) {
  platform::call_log_record("engine", "mission_manager::mission_manager");
}
mission_manager::~mission_manager() { platform::call_log_record("engine", "mission_manager::~mission_manager"); }

void mission_manager::frame(float dt) { frame_trace("mission_manager::frame", dt); }

void mission_manager::restart_mission(int flag) { stub_call("mission_manager::restart_mission"); }

void hero_reflex_statistics_end() { stub_call("hero_reflex_statistics_end"); }

void mission_manager::ensure_sky_set(const char* name, bool force) {
  if (frame_trace_on()) stub_call("mission_manager::ensure_sky_set", std::string(name) + (force ? " 1" : " 0"));
}
