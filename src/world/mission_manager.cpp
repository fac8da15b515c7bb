/*
 * Holds the global mission manager pointer, null at start, and records the manager's construction
 * and destruction in the call log.
 */
#include "world/mission_manager.h"

#include "common/call_log.h"

mission_manager* g_mission_manager = nullptr;

mission_manager::mission_manager() { platform::call_log_record("engine", "mission_manager::mission_manager"); }
mission_manager::~mission_manager() { platform::call_log_record("engine", "mission_manager::~mission_manager"); }
