#pragma once
// The trackers' and tips' tests look through one camera: at the origin
// looking down +z (the identity view), with the screen point x = 320 +
// 320 vx / vz, y = 240 - 700 vy / vz, depth vz / vz and w = vz.

#include <cstring>

#include "core/math/matrix4x4.h"

namespace tracker_test {

inline matrix4x4 simple_projection() {
  matrix4x4 p;
  std::memset(&p, 0, sizeof p);
  p.m[0][0] = 320.0f;
  p.m[2][0] = 320.0f;
  p.m[1][1] = -700.0f;
  p.m[2][1] = 240.0f;
  p.m[2][2] = 1.0f;
  p.m[2][3] = 1.0f;
  return p;
}

}  // namespace tracker_test
