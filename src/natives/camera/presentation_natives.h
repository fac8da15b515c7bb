#pragma once
// The global natives that switch the free debug and animated cameras, set
// fields of view, freeze the hero, and flip the presentation switches: blur,
// pause and interface availability, points of interest and bloom.

#include <cstdint>
#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

class camera;
class game;

// What of the game the natives reach (the app installs it). Defaults: no
// game, no cameras; the hero is never frozen.
struct natives_presentation_services {
  game* (*the_game)();
  // The world's free debug camera and animated camera, or null.
  camera* (*debug_camera)();
  camera* (*animated_camera)();
  // game::set_animated_camera_enabled switching the animated camera on (no
  // driving entity, no member, no blend, out of walls).
  void (*enable_animated_camera)();
  // The camera controller's animated-camera inhibit byte, or null.
  bool* (*animated_camera_inhibit)();
  // game::set_hero_frozen.
  void (*set_hero_frozen)(bool freeze);
  // The application's presentation values, or null without an app: the
  // blur amount the post-process reads and the interface- and
  // pause-disabled bytes the HUD and the pause gate read.
  float* (*blur_amount)();
  uint8_t* (*interface_disabled)();
  uint8_t* (*pause_disabled)();
};
extern service_table<natives_presentation_services> natives_presentation;

// The bloom switch is the renderer's own byte (g_post_process_bloom_on) and
// the points-of-interest switch the UI root's.
std::span<const script_core_native> presentation_natives();
