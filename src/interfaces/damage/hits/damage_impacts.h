#pragma once
// Impact damage beside the damage interface's own landing and wall hits
// (damage_interface::apply_fall_damage / apply_wall_damage): the knockdown
// sphere, the double-sphere trigger a flying ragdoll carries (the physical
// interface's weapon trigger), which knocks down the actors it passes.

#include <cstdint>

class event;

// A flier must be faster than this for its sphere to knock anyone down.
inline constexpr float knockdown_speed_threshold = 5.0f;

// The code callback of the sphere's "ENTER": recipient is the trigger's
// handle, data the handle of the actor carrying it. The actor that entered
// (an alive AI actor other than the hero and the carrier, carrying no sphere
// of its own) takes one point of knockdown damage, pushed away
// horizontally and up.
void knockdown_sphere_on_enter(event* e, uint32_t trigger, uint32_t carrier);
