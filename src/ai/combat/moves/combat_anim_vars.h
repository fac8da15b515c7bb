#pragma once
// What a combat state tells its fighter's animation logic each frame: the
// targets it knows of and how its last attack went (the combat layer), what
// it knows of its primary target (layer 0), and where the fighter is to
// face, which way is up and where it is to stand (layer 0). The operations
// themselves are combat_state's update_als_* (ai/framework/combat/combat_state.h); this
// header holds what they share with the rest of the combat code.

#include "core/math/vector3d.h"

class entity_base;

// Whether e dodges or blocks the attacker now: e is an actor with an AI
// and either its hero interface or its combat brain says so, for every
// attacker or for this one. The out-flags (may be null) receive the
// dodging and blocking flags once there is a defence to report.
bool is_evading_attacker(entity_base* e, entity_base* attacker, bool* dodging, bool* blocking);

// The wrapped degrees of an angle in radians: [0, 360).
float combat_wrapped_degrees(float radians);

// The up angle of a unit direction d in the frame of the unit up y and
// forward z: 0 level ahead, 90 straight up, 180 level behind, 270 straight
// down.
float combat_up_angle(const vector3d& d, const vector3d& y, const vector3d& z);
