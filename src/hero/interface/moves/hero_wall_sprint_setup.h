#pragma once
// The transitions the hero's player interface sets up before the state
// graph enters the wall-sprint transition state: each measures the surfaces
// around the hero with line probes and writes what it found (transition
// type, start and end frames, the points on the way) into the hero's
// wall-sprint module. All answer false, or do nothing, for a hero without
// that module.

#include "core/math/matrix4x4.h"

class quellan_dvx_player_interface;
struct line_info;

// Onto the new surface the crawl layer's corner probes found (type 11).
bool prepare_corner_wall_sprint(quellan_dvx_player_interface& hero, const line_info& line);
// Onto the wall ahead that the start check's probe found (type 12).
bool prepare_wall_sprint(quellan_dvx_player_interface& hero, const line_info& line);
// Over the top of a wall (type 11).
bool prepare_wall_sprint_over_top(quellan_dvx_player_interface& hero, const line_info& line);
// From a wall onto the top a probe found, for the hero standing at
// `transform` (types 8, 9 or 10); used by the wall grind and the sprint.
void prepare_ledge_transition(quellan_dvx_player_interface& hero, const line_info& top, const matrix4x4& transform);
