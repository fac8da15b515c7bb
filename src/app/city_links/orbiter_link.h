#pragma once
// The tentacle orbiters joined to the game: the rpg interface's orbs go to
// the orbiter manager, and the strand pool lives from a world's start to
// its end.

class world;

void install_orbiter_services();
void remove_orbiter_services();
// The strand pool, made for the world that starts (before its world entity)
// and destroyed with it.
void orbiter_world_start(world* w);
void orbiter_world_end(world* w);
