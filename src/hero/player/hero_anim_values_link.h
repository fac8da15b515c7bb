#pragma once
// The player interface's answers to what the animation's computed variables
// read of it (als_owner.player_values, which the app's mocomp
// answers install):
// the jump charge, the swing's time, angles and hand, the smoothed and the
// kept velocity, the state id, the current target and the car-combat
// vehicle, each through the interface's own query, so the hero's interface
// answers with his values and any other player interface with the base's.

class actor;
struct als_player_values;

// False for an owner without a player interface.
bool hero_anim_values(actor* owner, als_player_values* out);
