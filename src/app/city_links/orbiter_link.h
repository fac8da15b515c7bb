#pragma once
// The tentacle orbiters joined to the game: the rpg interface's orbs go to
// the orbiter manager (the reward link installs the answer below), and the
// strand pool lives from a world's start to its end.

#include <cstdint>

class entity_base;
struct vector3d;
class world;

// The rpg interface's reward orb: strands of the world's pool from a start
// point to a target member of the owner (the owner himself for none).
bool orbiter_spawn_reward_orb(entity_base* owner, float amount, int32_t kind, const vector3d& start,
                              uint32_t target);

// The strand pool, made for the world that starts (before its world entity)
// and destroyed with it.
void orbiter_world_start(world* w);
void orbiter_world_end(world* w);
