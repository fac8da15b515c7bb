#pragma once
// The modes of the hero's movement on walls. The vertical camera follows a
// jump straight up a wall: it tips the view toward a steep downward pitch
// and turns its up vector back to the world's up as a ramp grows. The wall
// plant camera shifts the hero off the screen's centre, away from the wall
// he is planted on, and eases him back in 0.3 s once he lets go. The corner
// transition mode is kept in the table but never claims the camera.

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/cameras/modes/chase/chase_mode.h"

class camera_mode_vert_cam : public camera_mode_chase {
 public:
  explicit camera_mode_vert_cam(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_vert_cam; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void configure_correctors(vector_corrector_axis* look_at_corrector,
                            vector_corrector_axis* position_corrector) override;
  void frame_begin(float dt) override;
  void update_surface_state(float dt) override;
  void update_up(float dt) override;
  float wanted_pitch(float dt, const vector3d& u) override;
  void compute_distances() override;

  // A jump (or a fall straight out of a wall grind or sprint) that the
  // hero's vertical-jump probe found clear above.
  virtual bool is_vertical_jump(bool unused = false);

  bool vertical = false;
  float ramp = 0.0f;
  vector3d start_up{0.0f, 1.0f, 0.0f};
  vector3d tilt_axis{1.0f, 0.0f, 0.0f};
};

class camera_mode_wallplant : public camera_mode_chase {
 public:
  explicit camera_mode_wallplant(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_wallplant; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void frame_begin(float dt) override;
  void update_look_at(float dt) override;
  void init_turn_rates() override;
  void update_up_follow() override;
  void update_wall_lock() override;
  void compute_distances() override;

  // The screen offsets away from the wall, from the hero's surface normal.
  virtual void compute_wall_placement(float dt);
  // The aim point that shows the hero at his offset screen place.
  virtual void frame_hero(float dt);

  vector3d aim_point{0.0f, 0.0f, 0.0f};
  float lateral = 0.0f;
  float vertical = 0.0f;
  bool done = false;
  float release_time = 0.0f;
};

class camera_mode_corner_trans : public camera_mode_chase {
 public:
  explicit camera_mode_corner_trans(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_corner_trans; }
  bool accepts_script_control() override { return false; }
  // The base's answer: never.
  bool wants_control(player_interface* hero_pi, bool is_current) override { return false; }
  void activate(camera_mode* previous) override;
};
