#pragma once
// animated_camera: shows the view of an animation source (an entity whose
// authored animation moves it like a camera, or one member or bone of a
// conglomerate) and blends into it from the view it started at. During the
// blend it swings around a focus entity instead of cutting through it, and
// it keeps a clear line from the focus to the camera.

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector3d.h"
#include "hero/cameras/camera.h"

class animated_camera : public game_camera {
 public:
  // How far in front of what blocks the line from the focus the camera stops.
  static constexpr float wall_clearance = 0.1f;

  explicit animated_camera(string_hash name);

  bool is_animated_camera() const override { return true; }
  uint32_t get_flavor() const override { return 18; }  // "ANIMATED_CAMERA"

  // Starts a blend from the source's view: the camera is placed there and
  // the weight starts at 0 (ignored while held).
  void apply_view(const entity_base* source) override;
  // Advances the blend weight and places the camera between its start view
  // and the source's view; without a source it stays where it is.
  void frame_advance(float dt) override;

  // The set-up the animated-camera switch gives it.
  // rate = 1 / time for times above 0.0001, else the time itself (so a
  // time of 0 jumps to the source's view in the first frame).
  void set_blend_time(float seconds);
  // The entity whose animation drives the camera and, for a conglomerate,
  // the member or bone to follow (0: the whole source).
  void set_source(uint32_t source_handle, uint32_t member_name = 0);
  // The entity to orbit around and keep a clear line to (0: none).
  void set_focus(uint32_t focus_handle) { target_handle = focus_handle; }

  float blend_weight;  // 0 at the start view, 1 at the source's view
  float blend_rate;    // weight per second
  quaternion_wxyz start_orientation;
  vector3d start_position;
  bool collide;
};
