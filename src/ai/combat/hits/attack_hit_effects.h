#pragma once
// The visual feedback of one connected attack: the camera shake and the hit
// effect on the attacker and the got-hit effects on the victim, chosen by
// the parameters of the attacker's current animation state.
//
// Attacks connect inside the AI jobs, but effects are started on the main
// thread: the choice is made at the call and the effect commands it gives
// are queued, by entity handle, to run after the AI frame (at once when
// the caller is the main thread). An entity gone by then plays nothing.

#include "core/math/vector3d.h"

class als_inode;
class entity_base;

// Parameters of the attacker's layer-0 state, each a string hash:
// "hit_cam_shake" (none by default) plays on the attacker; "hit_effect"
// plays on the attacker at the hit point brought at least 1.0 in front of
// him along the attack ("no_effect" plays nothing; without one the hero's
// suit colour, "red_hit_effect" or "black_hit_effect", or "hit_effect" for
// anyone else); "got_hit_effect" (by default itself) plays on the victim at
// that point, turned along the attack, on the member nearest to it when
// the victim is a conglomerate; then at most one of "got_hit_hero_effect"
// (a hero conglomerate's nearest marked member), "got_hit_body_effect" (an
// AI actor conglomerate's nearest member) and "got_hit_obj_effect" (a
// victim without an AI, at the point). Nothing without both entities.
void play_attack_hit_effects(entity_base* attacker, entity_base* victim, const als_inode* als,
                             const vector3d& hit_point);
