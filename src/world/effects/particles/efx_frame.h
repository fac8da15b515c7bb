#pragma once
// What the rest of the game calls of the particle runtime each frame: the
// clock, the view, the collision planes, and the order in which the world's
// particle step drives them. The instance operations themselves are
// efx_instances.h's; the lookup by name is efx_directory.h's.
//
// The particle step, once per frame, with the frame time dt:
//   1. one collision plane: the world's up vector through the origin;
//   2. the frame's start time for new instances (efx_get_time_ms);
//   3. the marks table's frame;
//   4. efx_advance_time (dt);
//   5. efx_set_camera (identity without a camera);
//   6. the particle generators spawn, restart, stop, release and move
//      their instances;
//   7. efx_update_all;
//   8. efx_publish_view.
// efx_frame_begin runs steps 1 to 5, efx_frame_end steps 7 and 8.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

constexpr int efx_collision_plane_limit = 6;

// The pending view is invalid until the camera is set; time += dt;
// frame_number + 1, back to 1 when it is not above 0; time_ms = time × 1000
// truncated, the old one kept as previous_time_ms.
void efx_advance_time(float dt);
// The runtime's clock in ms: new instances start at it. 0 without a runtime.
int32_t efx_get_time_ms();
// The pending view's camera, no planes yet (drawing fills six), then valid.
void efx_set_camera(const matrix4x4& camera);
// The pending view becomes the current one for the next update and draw.
void efx_publish_view();
// At most six planes (normal x, y, z, distance) are kept; the rest are cut.
void efx_set_collision_planes(const float (*planes)[4], int count);

// Steps 1 to 5; answers the start time read in step 2. Nothing without a
// runtime (the answer is then 0).
int32_t efx_frame_begin(const vector3d& up, float dt, const matrix4x4* camera);
// Steps 7 and 8.
void efx_frame_end();

// True when x, y and z are all equal, compared in double precision (NaN is
// never equal).
bool vector3d_equal(const vector3d& a, const vector3d& b);
// matrix3x4_copy (the first three rows of a matrix) is core's
// (core/math/matrix4x4.h).
