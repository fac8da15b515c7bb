#pragma once
// What the hero can interact with and who threatens it: the switch it could
// flick (near, on INTERACT; far, on RANGED_INTERACT; or either without a
// button), the two nearest opponents, and the best damageable target round a
// point. Every candidate is ranked by the AI's target evaluation, as the
// attacks' targets are.
//
// They stand beside the player interface as free functions: the frame runs
// the opponents and the either-switch search, and the hero's states
// (standing, crawl, flight, yo-yo) run the near and ranged searches on their
// buttons.

#include <cstdint>

#include "core/math/vector3d.h"

class player_interface;
class switch_obj_interface;
class entity_base;

// interaction_target := the owner of the best near switch (within its radius
// mod, not web-target-only) while INTERACT shows a press; a switch with no
// flick animation is used at once. True when the target resolves.
bool player_interface_find_near_switch(player_interface& pi);
// interaction_target := the best switch within ranged_max_switch_range
// while RANGED_INTERACT shows a press, when it is web-targetable.
bool player_interface_find_ranged_switch(player_interface& pi);
// Both searches without a button: the near one first. *out, *near_found and
// *from_range are written (null, 0, 0 when nothing is found); false in the
// yo-yo state and without switches.
bool player_interface_find_flickable_switch(player_interface& pi, switch_obj_interface** out, uint8_t* near_found,
                                            uint8_t* from_range);
// near_opponent (within 30 m) and close_opponent (within 10 m) from the
// first AI core list. `dt` is not read.
void player_interface_update_nearby_targets(player_interface& pi, float dt);
// The damageable entity round `position` that scores best, or null.
entity_base* player_interface_find_best_damage_target(player_interface& pi, const vector3d& position,
                                                      float min_distance, float radius, float cone_cosine,
                                                      const vector3d& facing, const vector3d& up);
