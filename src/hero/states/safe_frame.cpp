/*
 * Chooses a forward that is not parallel to the up, then builds the frame from that choice.
 */
#include "hero/states/safe_frame.h"

bool frame_is_degenerate(const vector3d& facing, const vector3d& up) {
  // For unit vectors this is the squared sine of their angle, so the 1e-6 limit is a sine of
  // 0.001, about 0.06 degrees.
  const float side = vector3d_length_squared(vector3d_cross(facing, up));
  // A NaN side is as useless as a zero one.
  return !(side >= safe_frame_parallel_limit);
}

vector3d safe_forward(const vector3d& facing, const vector3d& up, const vector3d& fallback) {
  if (!frame_is_degenerate(facing, up)) return facing;
  if (!frame_is_degenerate(fallback, up)) return fallback;
  return facing;
}

matrix4x4 safe_frame(const vector3d& facing, const vector3d& up, const vector3d& fallback,
                     const vector3d& position) {
  matrix4x4 frame;
  frame.set_from_facing_up(safe_forward(facing, up, fallback), up, position);
  return frame;
}
