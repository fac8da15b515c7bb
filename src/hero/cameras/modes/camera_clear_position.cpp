/*
 * Looks for somewhere to put the camera when its line to the look-at point is blocked. The offset
 * from look_at is turned into spherical coordinates, varied step by step and turned back into
 * candidates; each must pass a line test and then the camera's safety test. If none does, a last
 * line cast decides between the original position and a point just short of the obstacle.
 */
#include "hero/cameras/modes/camera_clear_position.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"

namespace {

constexpr float step_angle = 0.2617994f;  // 15 degrees
constexpr int step_count = 6;

}  // namespace

vector3d find_clear_position(quellan_camera* camera, const vector3d& position, const vector3d& look_at) {
  const hero_world_services& world = hero_world();
  const spherical s = to_spherical(vector3d_sub(position, look_at));
  const float near_radius = std::min(s.r, clear_position_max_radius);
  for (float r : {near_radius, near_radius * 1.25f}) {
    for (int k = 1; k <= step_count; ++k) {
      const float a = static_cast<float>(k) * step_angle;
      // Clamping phi stops a candidate from passing over a pole: phi 0.1 less the first step of
      // 0.26 gives 0, straight above look_at.
      const spherical tries[4] = {
          {r, s.theta, std::clamp(s.phi - a, 0.0f, pi)},
          {r, s.theta, std::clamp(s.phi + a, 0.0f, pi)},
          {r, s.theta + a, s.phi},
          {r, s.theta - a, s.phi},
      };
      for (const spherical& t : tries) {
        vector3d candidate = vector3d_add(look_at, from_spherical(t.r, t.theta, t.phi));
        if (world.camera_line_blocked(candidate, look_at, nullptr, nullptr)) continue;
        // The safety test gets a copy because it can move the point it is given; the candidate
        // itself is returned unchanged.
        vector3d tested = candidate;
        if (world.safety_test_moves(camera, &tested)) continue;
        return candidate;
      }
    }
  }
  vector3d hit;
  // This cast runs outward from look_at. With position 4 away and a hit at 3, the result lies 2.5
  // from look_at.
  if (!world.camera_line_blocked(look_at, position, &hit, nullptr)) return position;
  vector3d toward = vector3d_sub(look_at, position);
  const float l2 = vector3d_dot(toward, toward);
  toward = l2 > 0.0f ? vector3d_scale(toward, 1.0f / std::sqrt(l2)) : vector3d(0.0f, 0.0f, 1.0f);
  return vector3d_add_scaled(hit, toward, clear_position_surface_gap);
}
