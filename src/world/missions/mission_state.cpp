#include "world/missions/mission_state.h"

namespace {
constexpr mission_state_services defaults = answering_nothing<mission_state_services>();
}  // namespace

constinit service_table<mission_state_services> mission_state{defaults};
