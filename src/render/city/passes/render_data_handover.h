#pragma once
// The hand-over of the frame render data to the render-data job: the last
// step of the camera render-data update fills the job's descriptor and
// queues the job; the world render waits for it before it draws and takes
// back the counts of the lists the job thinned.

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct frame_render_data;
struct render_data_descriptor;

// How far the lego step looks: the reach along the ground, widened by the
// height of the view above it.
inline constexpr float lego_ground_reach = 12500.0f;

// Fills the descriptor from the lists, the world view and the hero's height
// above its region's ground, and queues the job (priority 2).
void render_data_job_submit(frame_render_data& data);
// Waits for the frame's job; lists 7, 5 and 6 then count what the job kept
// (and lists 2 and 3 what its lego step picked into their storage).
void render_data_job_finish(frame_render_data& data);

// The job's five view planes for a camera matrix, horizontal field of view
// in degrees (0 meaning 69) and aspect: near, then the two horizontal and the
// two vertical sides, every one through the camera's position (the near
// plane's own offset is not kept; n.p + d >= 0 inside).
void render_data_job_planes(vector4 out[5], const matrix4x4& camera, float fov_degrees, float aspect);
