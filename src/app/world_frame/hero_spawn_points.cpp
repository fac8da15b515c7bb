#include "app/world_frame/hero_spawn_points.h"

#include <cstring>

#include "core/debug/debug.h"
#include "script/script_manager.h"

uint32_t hero_spawn_point_nearest_of(const vector3d* points, const vector3d& point) {
  uint32_t best = 0;
  float best_distance = 0.0f;
  for (uint32_t i = 0; i < hero_spawn_point_count; ++i) {
    const float dx = points[i].x - point.x, dy = points[i].y - point.y, dz = points[i].z - point.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

uint32_t hero_spawn_point_nearest(const vector3d& point) {
  if (g_script_manager == nullptr) return 0;  // no scripts running: nothing to look up
  const uint8_t* var = g_script_manager->find_var("g_hero_spawn_points");
  if (var == nullptr) {
    debug_printf("hero_spawn_point_nearest: no script variable g_hero_spawn_points\n");
    return 0;
  }
  // The variable lies in the script's variable block with no alignment
  // promise: copy it out.
  vector3d points[hero_spawn_point_count];
  std::memcpy(points, var, sizeof points);
  return hero_spawn_point_nearest_of(points, point);
}
