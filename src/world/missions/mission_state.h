#pragma once
// What the objective records and the zombie crowd ask of the mission
// manager. TODO(world): the mission manager installs its answers; until then
// no mission runs and nothing blocks the crowd.

#include <cstdint>

struct mission_state_services {
  bool (*is_in_mission)();
  // The running mission script's index, 0 when no mission script runs.
  uint32_t (*running_script_index)();
  // The mission manager's crowd-blocking flag.
  bool (*crowd_blocked)();
};

// The services in force (never null entries).
const mission_state_services& mission_state();
// Copies the table (null entries keep the defaults); null restores the defaults.
void mission_state_install(const mission_state_services* services);
