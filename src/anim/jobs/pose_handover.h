#pragma once
// Handing a controller's evaluated pose to its owner; the operations
// themselves are animation_controller_handle's (apply_pose, get_camera_fov,
// get_camera_data, entity/actor/actor.h).

#include "core/math/matrix4x4.h"

struct animation_controller_handle;

// This frame's root-motion delta of the controller (its pose's trajectory:
// the rotation and translation the animation advanced) as a matrix in the
// owner's local frame; the identity without a controller. The motion
// compensators take their animation delta from it.
matrix4x4& als_root_motion_delta(const animation_controller_handle* handle, matrix4x4& out);

// The displacement times of the root motion that moves an owner without a
// logic system.
inline constexpr float root_motion_time_actor = 0.033f;
inline constexpr float root_motion_time_conglomerate = 0.0333333f;
