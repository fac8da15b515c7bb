#pragma once
// What the hero's frame asks of the game, which moves the hero, and of the
// meter manager, which keeps the meter focus mode spends. The game installs
// its answer; the defaults record the call (in the frame trace) and answer
// as a process without them: the hero stays where he is, and the meters are
// asked of the process's meter manager.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct hero_frame_services {
  // game::teleport_hero on the running game's world: the hero goes to the
  // position, his physics and standing reset; the camera goes along only
  // with move_camera.
  void (*teleport_hero)(const vector3d& position, bool move_camera, bool keep_regions);
  // The meter manager's meter of a type: full (its fraction at least 1) and
  // empty (its fraction 0 or below, or no range). The defaults ask the
  // process's meter manager; without one the meter is neither.
  bool (*is_meter_full)(int32_t type);
  bool (*is_meter_empty)(int32_t type);
};
extern service_table<hero_frame_services> hero_frame;

// The meter focus mode spends.
inline constexpr int32_t hero_focus_meter_type = 0;
