#include "world/missions/mission_state.h"

namespace {

bool no_mission() { return false; }
uint32_t no_script() { return 0; }
bool not_blocked() { return false; }

constexpr mission_state_services defaults = {no_mission, no_script, not_blocked};
}  // namespace

constinit service_table<mission_state_services> mission_state{defaults};
