#pragma once
// The trick detectors as the player interface's frame runs them: the
// latches the hero's states set, big air, loop, orbit, wall sprint and super
// speed from the owner's movement, and the null move when a frame raised no
// trick event and the hero has been idle long enough. Each feat is an event
// raised on the owner ("TD_..."); the records are the interface's
// (interfaces/player/trick_display.h).

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class player_interface;

// What the detectors read beyond the interface and its owner.
struct trick_event_services {
  // The game clock's game time in seconds.
  float (*game_time)();
  // The world position of the anchor point of a web (the one get_swing_web
  // answers, a web line); false without one.
  bool (*web_anchor)(void* web, vector3d* out);
  // The hero's running and sprinting answers.
  bool (*is_running)(const player_interface* pi);
  bool (*is_sprinting)(const player_interface* pi);
};
extern service_table<trick_event_services> trick_events;

// One frame of the detectors, in order: latches, zip, big air, loop, orbit,
// wall sprint, super speed, null move. Nothing without an owner.
void player_interface_update_trick_events(player_interface& pi, float dt);

// What the hero's states write for the next update to raise once.
enum class trick_latch_kind { wall_jump, wall_zip, wall_tap, ground_bounce, zip };
void player_interface_set_trick_latch(player_interface& pi, trick_latch_kind kind);
