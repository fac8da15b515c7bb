#pragma once
// The interface's side of the fog markers (finger_of_god, world/objects):
// each marker's tracker with its fog column, and its zoom map point, set up,
// shown and hidden as the marker asks; the markers the quest givers make
// and steer by handle (mission_ui, world/objects); the radar's switching of its markers
// with the mission state; and the fog column's fade as the camera comes
// near.

#include <vector>

#include "core/math/vector3d.h"

class entity_tracker;
class finger_of_god;

// The marker's answers and the quest givers' markers over them, filled into
// the table the mission UI link installs.
struct mission_ui_services;
void fog_marker_answers(mission_ui_services& s);

// The marker's tracker, or null without one or without the tracker table.
entity_tracker* fog_marker_tracker(const finger_of_god& marker);

// A mission is running and its finished screen has not been shown yet.
bool fog_markers_in_mission();
// The frame's switching: a mission marker that is off comes on with the
// mission; any other marker shows only outside missions. A null entry is
// skipped.
void fog_markers_switch(const std::vector<finger_of_god*>& markers, bool in_mission);

// The column's alpha at a horizontal camera distance d for a fade radius r:
// hidden (shown false, alpha 1) nearer than r / 2, rising from 0 at r / 2 to
// 1 at r, opaque beyond.
float fog_column_alpha(float d, float r, bool& shown);
// The tracker's fog column stands on the tracked entity and fades by the
// camera's distance; nothing without a visible column and both entities.
void fog_column_update(entity_tracker& t, const vector3d& camera);
