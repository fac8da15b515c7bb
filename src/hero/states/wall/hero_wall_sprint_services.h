#pragma once
// What the hero's wall sprint still asks through a table: the dodge request,
// which the hero's interface does not answer yet (tests fake it to drive
// that exit), and the sprint's line probe, through which the follow
// benchmark records the probes it replays as its reference. Everything else
// the sprint asks of the interface directly.

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class quellan_dvx_player_interface;
struct line_info;

struct hero_wall_sprint_services {
  using pi_t = quellan_dvx_player_interface;

  // The hero interface's dodge request (wants_dodge).
  bool (*is_dodge_requested)(pi_t& pi, float dt);

  // The sprint's line probe (the world's two standard filters); true on a
  // hit, the whole record in `out`, off the pending list on return.
  bool (*probe)(const vector3d& from, const vector3d& to, line_info& out);
};
extern service_table<hero_wall_sprint_services> hero_wall_sprint;

// The first 16 floats of a line record (start, end, hit position, hit
// normal and the word after them) copied over another's.
void copy_line_head(line_info& to, const line_info& from);
