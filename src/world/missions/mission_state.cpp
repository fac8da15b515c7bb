/*
 * Answers mission queries from the global manager, testing the pointer before each read so that a
 * null one yields false or 0.
 */
#include "world/missions/mission_state.h"

#include "world/missions/mission_manager.h"

bool mission_is_in_mission() { return g_mission_manager != nullptr && g_mission_manager->is_in_mission(); }

uint32_t mission_running_script_index() {
  return g_mission_manager != nullptr ? static_cast<uint32_t>(g_mission_manager->get_running_script_index()) : 0u;
}

bool mission_crowd_blocked() { return false; }

// Any nonzero value counts as blocked.
bool mission_experience_blocked() { return g_mission_manager != nullptr && g_mission_manager->experience_block != 0; }
