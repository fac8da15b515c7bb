#pragma once
// The world's camera director: the two cameras that scripts can switch on
// over the game's own (the free tavik camera and the animated camera), their
// enabled flags, and the controller that blends between them.
//
// TODO(render): the blend controller and the resets.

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
