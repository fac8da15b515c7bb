/*
 * Answers height queries by scanning a map's floor rectangles and keeping the highest one that
 * passes.
 */
#include "world/objects/city_shape/floor_map.h"

#include <algorithm>

float floor_map_height_below(const floor_map* map, const vector3d& point, float radius, bool) {
  if (map == nullptr || !map->enabled) return 0.0f;
  const float r = std::max(radius, 0.0f);
  float best = floor_map::no_floor;
  for (const floor_map::floor_rect& f : map->floors) {
    if (f.height > point.y || f.height <= best) continue;
    // The edges count as inside: x 15 with radius 5 still meets a floor ending at 10.
    if (point.x < f.min_x - r || point.x > f.max_x + r || point.z < f.min_z - r || point.z > f.max_z + r) continue;
    best = f.height;
  }
  return best;
}

floor_map& game_floor_map() {
  static floor_map map;
  return map;
}
