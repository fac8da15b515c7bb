#pragma once
// Hands the world frame's interface step (render/city/world_render_update.h)
// the managers it updates. The game installs them when it is constructed and
// resets them when it is destroyed.
//
// TODO(world): the collision request ring, and the grenade, entity effect,
// thrown-weapon, vehicle interface, beam and weapon managers' own frame
// updates (the grenade system, the entity effects and the thrown weapons run
// their other steps elsewhere in the world frame).

void install_world_interface_managers();
void remove_world_interface_managers();
