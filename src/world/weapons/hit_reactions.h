#pragma once
// The weapons' answers to the damage path's hit reactions (damage_receive.h),
// installed with the damage path's services by the app: the partial-body
// flinch of an actor hit with reaction level -2, and the reaction of a hit
// prop or vehicle.

#include "core/math/vector3d.h"

class entity_base;
class weapon_interface;
struct hit_reaction_entry;
struct quat3_record;

// The flinch on the victim's animation layer 1, when its AI has an
// animation-logic module and neither its layer-0 state nor a synchronised
// animation holds it off: "Partial_Body_Hit_Combat" while the AI is in a
// combat state, else "Partial_Body_Hit_React_R" for a hit from the victim's
// left of its x axis (dot < 0), else "Partial_Body_Hit_React_L"; each only
// when layer 1 has it.
void weapon_partial_body_hit(entity_base* victim, const vector3d& direction);

// A manipulable object is pushed by its damage interface
// (damage_interface::push_hit_prop).
void weapon_apply_hit_reaction(entity_base* victim, entity_base* attacker, const vector3d& position,
                               const vector3d& direction, const quat3_record& reaction);

// The two reaction blocks a weapon's hit gives the victim, as guns and
// grenades build them: each from the victim's entry of the weapon's first
// (second) hit-reaction list, the one keyed by its "Combat_ID" at once, else
// the first keyed by its "hit_react_group", else the first for everybody
// (the empty key), taking that entry's level and two values; without an
// entry, the default level levels[0] (levels[1]).
void weapon_reaction_blocks(const weapon_interface* weapon, const entity_base* victim, const int32_t levels[2],
                            quat3_record& first, quat3_record& second);
