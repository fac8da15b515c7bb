// The actor's record of where it was for collision: the placement the
// dynamic collision world last swept from, and the motion record's last
// position and distance moved. An actor put somewhere new at once (a thrown
// grenade taken from its pool) must not sweep or count the jump from its
// old place.
#pragma once

class actor;

// Both records say the actor has always been where it is now: the placement
// takes the current world po and the motion record the current position
// with no distance moved. Records the actor does not have are left unmade.
void actor_reset_collision_history(actor* a);
