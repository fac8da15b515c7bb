#pragma once
// The world's camera director: the two cameras that scripts can switch on
// over the game's own (the free tavik camera and the animated camera), their
// enabled flags, and the controller that blends between them.
//
// The blend between them is the camera switch's (camera_blend_request, run
// by set_tavik_camera_enabled and the animated camera's switch).
// TODO(render): what the director's two resets clear is not known (the
// session start resets the director, the session end its cameras); each
// only records its call.

class camera;

struct camera_director {
  camera* tavik_camera = nullptr;
  bool tavik_enabled = false;
  camera* animated_camera = nullptr;
  bool animated_enabled = false;

  // The session start's reset of the director.
  void reset();
  // The session end's reset of its cameras.
  void reset_cameras();
};
