#pragma once
// The trick detectors as the player interface's frame runs them: the
// latches the hero's states set, big air, loop, orbit, wall sprint and super
// speed from the owner's movement, and the null move when a frame raised no
// trick event and the hero has been idle long enough. Each feat is an event
// raised on the owner ("TD_..."); the records are the interface's
// (interfaces/player/trick_display.h).

#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"

class player_interface;

// What the detectors read beyond the interface and its owner they ask of
// hero_world (hero/interface/hero_world.h).

// One frame of the detectors, in order: latches, zip, big air, loop, orbit,
// wall sprint, super speed, null move. Nothing without an owner.
void player_interface_update_trick_events(player_interface& pi, float dt);

// What the hero's states write for the next update to raise once.
enum class trick_latch_kind { wall_jump, wall_zip, wall_tap, ground_bounce, zip };
void player_interface_set_trick_latch(player_interface& pi, trick_latch_kind kind);
