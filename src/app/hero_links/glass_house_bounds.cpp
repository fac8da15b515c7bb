/*
 * Tests points against the walls of the global glass house, each treated as an oriented box.
 * Missing bounds count as containing the point, so callers need no null check of their own.
 */
#include "app/hero_links/glass_house_bounds.h"

#include <cstddef>
#include <cstdint>

#include "physics/collision/subdivision/box_leaf.h"
#include "world/objects/city_shape/glass_house.h"

bool glass_house_wall_contains(const glass_house_wall& wall, const vector3d& point) {
  const float* t = wall.transform;
  alignas(16) uint8_t box[box_leaf_max_bytes];
  // Elements 0 to 8 hold the three scaled axes and 9 to 11 the centre.
  obb_large_leaf_init(box, 0, 0, nullptr, vector3d(t[9], t[10], t[11]), vector3d(t[0], t[1], t[2]),
                      vector3d(t[3], t[4], t[5]), vector3d(t[6], t[7], t[8]));
  return leaf_node_contains_point(box, point);
}

bool glass_house_level_contains(const vector3d& point) {
  const glass_house* g = g_glass_house;
  if (g == nullptr || g->level < 0 || static_cast<size_t>(g->level) >= g->walls.size()) return true;
  return glass_house_wall_contains(g->walls[static_cast<size_t>(g->level)], point);
}

bool glass_house_any_contains(const vector3d& point) {
  const glass_house* g = g_glass_house;
  // Only level -1 lifts the bounds here: with two walls, level 5 still tests both.
  if (g == nullptr || g->level == -1 || g->walls.empty()) return true;
  for (const glass_house_wall& wall : g->walls)
    if (glass_house_wall_contains(wall, point)) return true;
  return false;
}

int32_t glass_house_selection() { return g_glass_house != nullptr ? g_glass_house->level : -1; }

bool glass_house_empty() { return g_glass_house == nullptr || g_glass_house->walls.empty(); }
