#pragma once
// The two modes that stage the hero's web-cast moves. The approach frames
// the hero and the enemy on opposite sides of the screen and slows the whole
// game for a moment as the approach starts, holding the slow motion until
// the camera has turned toward the enemy. The attack follows the strike
// through its phases with a short slow motion and a sideways offset of the
// look-at point. Both put the game's time back when they stop.

#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "hero/cameras/modes/chase/chase_mode.h"

class camera_mode_webcast_approach : public camera_mode_chase {
 public:
  explicit camera_mode_webcast_approach(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_webcast_approach; }
  bool accepts_script_control() override { return false; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void deactivate() override;
  void frame_begin(float dt) override;
  void update_look_at(float dt) override;
  void init_turn_rates() override;
  vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current) override;
  void update_up(float dt) override;
  float wanted_pitch(float dt, const vector3d& u) override;
  void compute_distances() override;
  vector3d keep_line_of_sight(float dt, const vector3d& u, const vector3d& g) override;

  virtual void compute_target_side(float dt);
  // The hero's current attack target, the enemy of the approach.
  virtual entity_handle hero_attack_target();

  vector3d target_position{0.0f, 0.0f, 0.0f};
  vector3d target_aim_point{0.0f, 0.0f, 0.0f};
  vector3d hero_aim_point{0.0f, 0.0f, 0.0f};
  vector3d start_up{0.0f, 1.0f, 0.0f};
  entity_handle target = 0;
  float slow_motion_delay = 0.0f;
  float slow_motion_time = 0.0f;
  float spread = 0.0f;
  bool kind_2_approach = false;
  bool target_right = false;
  bool target_below = false;
};

class camera_mode_webcast_attack : public camera_mode_chase {
 public:
  explicit camera_mode_webcast_attack(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_webcast_attack; }
  bool accepts_script_control() override { return false; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void deactivate() override;
  void frame_begin(float dt) override;
  void update_look_at(float dt) override;
  void init_turn_rates() override;
  vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current) override;
  float wanted_pitch(float dt, const vector3d& u) override;
  void compute_distances() override;

  virtual void compute_target_side(float dt);
  virtual entity_handle hero_attack_target();

  vector3d target_position{0.0f, 0.0f, 0.0f};
  entity_handle attack_target = 0;
  entity_handle web_target = 0;
  float slow_motion_delay = 0.0f;
  float slow_motion_time = 0.0f;
  float time_dilation = 1.0f;
  bool target_left = false;
  int32_t phase = 3;  // 0 strike, 1 one step, 2 the offset fades, 3 done
  float phase_time = 0.0f;
  vector3d phase_1_look_at{0.0f, 0.0f, 0.0f};
};
