#pragma once
// What the hero's wall-sprint states ask of the hero's player interface
// beyond the operations those already have, in one table so that tests can
// drive each exit of the sprint. Each default is the interface's own
// operation where it exists; where it is not built yet the default answers
// false (or nothing) and names the area that completes it.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class quellan_dvx_player_interface;
struct line_info;

struct hero_wall_sprint_services {
  using pi_t = quellan_dvx_player_interface;

  // ---- requests, in the order the sprint asks them ----
  bool (*is_dodge_requested)(pi_t& pi, float dt);

  // ---- surfaces ----
  // The sprint's line probe (the world's two standard filters); true on a
  // hit, the whole record in `out`, off the pending list on return.
  bool (*probe)(const vector3d& from, const vector3d& to, line_info& out);
};
extern service_table<hero_wall_sprint_services> hero_wall_sprint;

// The first 16 floats of a line record (start, end, hit position, hit
// normal and the word after them) copied over another's.
void copy_line_head(line_info& to, const line_info& from);
