#include "world/missions/mission_state.h"

namespace {

bool no_mission() { return false; }
uint32_t no_script() { return 0; }
bool not_blocked() { return false; }

constexpr mission_state_services defaults = {no_mission, no_script, not_blocked};
mission_state_services in_force = defaults;

}  // namespace

const mission_state_services& mission_state() { return in_force; }

void mission_state_install(const mission_state_services* services) {
  in_force = services != nullptr ? *services : defaults;
  if (in_force.is_in_mission == nullptr) in_force.is_in_mission = defaults.is_in_mission;
  if (in_force.running_script_index == nullptr) in_force.running_script_index = defaults.running_script_index;
  if (in_force.crowd_blocked == nullptr) in_force.crowd_blocked = defaults.crowd_blocked;
}
