#pragma once
// The camera switch: once per frame it chooses the camera that renders (the
// game's current camera, the world's follow camera, the tavik camera, the
// animated camera or a development camera placed in the world by name) and
// advances the cameras in a fixed order. It runs inside the world frame and,
// when the world frame did not run it, from the game frame.

class game;
class input_mgr;

// Chooses the camera that renders this frame and advances the cameras.
// dt points at the frame time; it is read, never written.
void switch_camera(game* the_game, input_mgr* input, const float* dt);

// Set whenever switch_camera runs. The game frame clears it before its world
// frame and calls switch_camera itself only when it is still clear afterwards.
extern bool camera_switched_this_frame;
