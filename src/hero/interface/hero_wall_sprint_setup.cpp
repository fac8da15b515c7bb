#include "hero/interface/hero_wall_sprint_setup.h"

// TODO(hero): the probes and the module writes; until they exist nothing is
// set up and no transition starts.
bool prepare_corner_wall_sprint(quellan_dvx_player_interface&, const line_info&) { return false; }
bool prepare_wall_sprint(quellan_dvx_player_interface&, const line_info&) { return false; }
bool prepare_wall_sprint_over_top(quellan_dvx_player_interface&, const line_info&) { return false; }
void prepare_ledge_transition(quellan_dvx_player_interface&, const line_info&, const matrix4x4&) {}
