#include "hero/states/wall/hero_wall_sprint_services.h"

#include <cstring>

#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

void copy_line_head(line_info& to, const line_info& from) {
  static_assert(sizeof(line_info) >= 16 * sizeof(float));
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), 16 * sizeof(float));
}

namespace {

using pi_t = quellan_dvx_player_interface;

bool dodge(pi_t& pi, float dt) { return pi.wants_dodge(dt); }

bool line_probe(const vector3d& from, const vector3d& to, line_info& out) { return hero_state::probe(from, to, &out); }

constexpr hero_wall_sprint_services defaults = [] {
  hero_wall_sprint_services s = answering_nothing<hero_wall_sprint_services>();
  s.is_dodge_requested = dodge;
  s.probe = line_probe;
  return s;
}();

}  // namespace

constinit service_table<hero_wall_sprint_services> hero_wall_sprint{defaults};

// Both are the hero's own: his interface's dodge request and the states'
// shared line probe.
const service_default_declared wall_sprint_dodge_declared{hero_wall_sprint, "is_dodge_requested",
                                                          "the hero interface's own dodge request"};
const service_default_declared wall_sprint_probe_declared{hero_wall_sprint, "probe",
                                                          "the hero states' own line probe"};
