#pragma once
// Hands the world frame's interface step (render/city/world_render_update.h)
// the managers it updates. The game installs them when it is constructed and
// resets them when it is destroyed.
//
// TODO(world): the entity effect, thrown-weapon, vehicle interface and beam
// managers' frame updates of this step. Nothing in the game keeps such a
// manager yet: the beams' own advance is the world frame's beam list pass
// (step 12), the thrown weapons' pass is step 37, the effect interfaces run
// in the effects' passes, and no vehicle interface manager exists; the four
// stay at their defaults until those managers do.

void install_world_interface_managers();
void remove_world_interface_managers();
