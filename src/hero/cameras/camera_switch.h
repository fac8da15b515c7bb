#pragma once
// The camera switch: once per frame it chooses the camera that renders (the
// game's current camera, the world's follow camera, the tavik camera, the
// animated camera or a development camera placed in the world by name) and
// advances the cameras in a fixed order. It runs inside the world frame and,
// when the world frame did not run it, from the game frame.

#include <cstdint>

#include "core/math/vector3d.h"

class camera;
class game;
class input_mgr;

// Chooses the camera that renders this frame and advances the cameras.
// dt points at the frame time; it is read, never written.
void switch_camera(game* the_game, input_mgr* input, const float* dt);

// Set whenever switch_camera runs. The game frame clears it before its world
// frame and calls switch_camera itself only when it is still clear afterwards.
extern bool camera_switched_this_frame;

// The development cameras' state, for the whole process (a session end
// leaves it alone).
struct debug_camera_state {
  enum mode_kind : int32_t { chase = 0, user = 1, edit = 2 };

  int32_t mode;                // chase in normal play
  float previous_toggles[3];   // the toggle controls' values in the last frame
  bool teleported_in_user_mode;  // the next frame without a teleport turns frame stepping on
  bool scene_analyzer_on;
};
extern debug_camera_state debug_cameras;

// Makes the camera current. Null clears the current and the chase camera.
// A game camera's blend counter is raised to at least 1 with `raise`, and it
// becomes the chase camera when there is none; the render data's view of the
// current camera follows.
void set_current_camera(game* the_game, camera* target, bool raise);

// Hands the world's tavik camera to a request or takes it back. Enabling is
// accepted when blend_time is not below the camera's current owner value;
// disabling only from the owner (the same value exactly). With attach the
// view passes between the cameras. A world without a tavik camera ignores
// the request.
void set_tavik_camera_enabled(game* the_game, bool enable, bool attach, float blend_time, float target);
bool is_tavik_camera_enabled(game* the_game);

// A request to blend to (enable) or from (disable) the camera a blend record
// controls. Enabling is refused below the controller's blend time, disabling
// unless the time equals it (only the request that took the camera gives it
// up); otherwise the enabled flag takes the request, the controller resets
// its blend and its blend time becomes the time, or no_owner when disabled.
class tavik_camera;
struct camera_blend_record {
  tavik_camera* controller;
  uint32_t word;
  bool* enabled;
};
void camera_blend_request(camera_blend_record& record, bool enable, float time);
bool is_animated_camera_enabled(game* the_game);

// For the advertising client: the position of "USER_CAM" while a debug camera
// mode is on, else the world camera's world position. False (out untouched)
// when that camera does not exist.
bool get_view_position(game* the_game, vector3d* out);

// Requests of the game's cameras made off the main thread (the fighters' AI
// jobs run the combat moves that freeze the camera, advance it once for their
// own shot or switch the animated camera). They are queued under one lock and
// applied in order by switch_camera, on the main thread, before it advances
// any camera.
struct camera_request {
  enum kind_t : int32_t { freeze = 0, advance = 1, animated = 2 };
  int32_t kind;
  // freeze: the one asking. Within one batch the camera ends frozen when the
  // last request of any requester froze it, so a fighter that lets go does
  // not undo another's hold, whichever job ran first.
  const void* requester;
  bool on;     // freeze: frozen; animated: switched on
  float dt;    // advance
  uint32_t focus;   // animated: the focus, the source entity and its member
  uint32_t source;
  uint32_t member;
  float blend_time;
  bool collide;
};
void queue_camera_request(const camera_request& request);
// Applies the queued requests in order to the game's current camera and its
// animated camera, and empties the queue.
void apply_camera_requests(game* the_game);
// Whether the animated camera is on once the queued requests are applied:
// the last queued switch, else the game's state.
bool animated_camera_requested(game* the_game);
// Forgets every queued request.
void clear_camera_requests();
