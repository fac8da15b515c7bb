#pragma once
// The camera's part of the render data: once per frame the current camera is
// copied into the render data, the region it stands in is found and the
// render data's job for the frame starts. Three callers ask each frame (the
// game frame, the world frame and the frame render); only the one named by
// the update point does the work.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

class camera;
struct region;

enum : int32_t {
  render_data_caller_game_frame = 0,
  render_data_caller_world_frame = 1,
  render_data_caller_frame_render = 2,
};

// Which caller does the work; 2 until the first game frame sets it (1 while a
// scene animation is active, else 0).
extern int32_t render_data_update_point;

// The camera values of the render data, set up by render_setup and copied
// from the current camera by each update (its matrix is the world view's,
// render/city/view/world_view.h).
struct render_camera_values {
  matrix4x4 light_view[5];      // the sun and shadow views
  float fov;                    // 1.0 at set-up
  float lens;                   // 1.0 at set-up
  float clear_colour[3];        // of blank frames; black at set-up
  float far_plane;              // 13,000, or the configured far distance + 1 when larger
  region* camera_region;        // null at set-up
  vector4 position;             // w 0
  vector4 forward;              // the transform's third row, w 0
  bool scene_analyzer_on;
};
extern render_camera_values render_camera;

// Sets the update point.
void render_data_set_update_mode(int32_t caller);

// Does nothing unless `caller` equals the update point. Then waits for the
// render data's previous job, copies the camera into the render data and the
// world view, finds its region, and in this order: sets the view from the
// camera, updates the frustum, clears the frame render data, and under the
// render-data lock counts the frame, runs the region pass, the region mesh
// and LOD collects and the occluder pass, and submits the frame's job.
void camera_render_data_update(int32_t caller, camera* current);

// Clears the screen with the clear colour and presents, twice, so both
// buffers of the swap chain are blank.
void blank_frames();
