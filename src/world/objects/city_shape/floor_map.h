#pragma once
// floor_map: the world's map of walkable floors, which the hero camera asks
// for the highest floor under the hero so that it never sinks below it.
// TODO(world): how the game's floor map is built (from which data, with
// which floors) is not known, so the game's map stays disabled; a disabled
// map answers 0 for every point, so the camera is held at least 0.5 above
// y = 0. Tests fill a map with level floor rectangles and enable it.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

class floor_map {
 public:
  // What a query answers when no floor lies under the point.
  static constexpr float no_floor = -999999.0f;

  // A level floor over x in [min_x, max_x] and z in [min_z, max_z].
  struct floor_rect {
    float min_x, min_z, max_x, max_z;
    float height;
  };

  void add_floor(const floor_rect& r) { floors.push_back(r); }
  void clear() { floors.clear(); }

  bool enabled = false;
  std::vector<floor_rect> floors;
};

// The highest floor at or below the point whose rectangle comes within the
// radius of it (in x and z), no_floor when there is none; 0 for a disabled
// (or missing) map. The flag is the callers' and not read.
float floor_map_height_below(const floor_map* map, const vector3d& point, float radius, bool flag);

// The game's floor map.
floor_map& game_floor_map();
