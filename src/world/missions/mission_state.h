#pragma once
// What the objective records and the zombie crowd ask of the mission
// manager. TODO(world): the mission manager installs its answers; until then
// no mission runs and nothing blocks the crowd.

#include <cstdint>

#include "core/base/service_table.h"

struct mission_state_services {
  bool (*is_in_mission)();
  // The running mission script's index, 0 when no mission script runs.
  uint32_t (*running_script_index)();
  // The mission manager's crowd-blocking flag.
  bool (*crowd_blocked)();
};

extern service_table<mission_state_services> mission_state;
