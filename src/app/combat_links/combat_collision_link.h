#pragma once
// The physics area's line check that the combat motion compensators make:
// the obstacle stop of a momentum attack and the wall slide of a swing
// attack. The crawl collision link lends it through als_game_source.

#include "core/math/vector3d.h"

bool combat_line_check(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal);
