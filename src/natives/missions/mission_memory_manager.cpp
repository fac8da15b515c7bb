/*
 * Defines the global manager pointer, null until other code sets it, and a constructor and
 * destructor that only log their call.
 */
#include "natives/missions/mission_memory_manager.h"

#include "common/call_log.h"

mission_memory_manager* g_mission_memory_manager = nullptr;

mission_memory_manager::mission_memory_manager() {
  platform::call_log_record("engine", "mission_memory_manager::mission_memory_manager");
}
mission_memory_manager::~mission_memory_manager() {
  platform::call_log_record("engine", "mission_memory_manager::~mission_memory_manager");
}
