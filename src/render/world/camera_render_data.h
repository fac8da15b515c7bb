#pragma once
// The camera's part of the render data: once per frame the current camera is
// copied into the render data, the region it stands in is found and the
// render data's job for the frame starts. Three callers ask each frame (the
// game frame, the world frame and the frame render); only the one named by
// the update point does the work.
//
// TODO(render): the copy of the camera, its region and the render data's job.

#include <cstdint>

class camera;

enum : int32_t {
  render_data_caller_game_frame = 0,
  render_data_caller_world_frame = 1,
  render_data_caller_frame_render = 2,
};

// Which caller does the work; 2 until the first game frame sets it (1 while a
// scene animation is active, else 0).
extern int32_t render_data_update_point;

// Sets the update point.
void render_data_set_update_mode(int32_t caller);

// Does nothing unless `caller` equals the update point.
void camera_render_data_update(int32_t caller, camera* current);

// Clears the screen with the clear colour and presents, twice, so both
// buffers of the swap chain are blank. TODO(render): the clear itself.
void blank_frames();
