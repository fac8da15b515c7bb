#pragma once
// Two modes that follow the hero through actions his animation logic
// announces by parameters of its current state. The prop throw mode lets
// the player aim with the camera while the hero grabs and holds a prop,
// backs off for a held vehicle and locks the stick during the throw. The
// Brombo ride mode keeps a wide, distant view, pulls closer and widens the
// field of view through a dash, and follows the hero's facing with slower
// turns while Brombo stands.

#include <cstdint>

#include "hero/cameras/modes/chase/chase_mode.h"

class camera_mode_prop_throw : public camera_mode_chase {
 public:
  explicit camera_mode_prop_throw(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_prop_throw; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void deactivate() override { phase = phase_none; }
  bool steers_with_movement_stick() override { return true; }
  float ramp_yaw_input(float dt) override;
  float ramp_pitch_input(float dt) override;
  void frame_begin(float dt) override;
  void compute_distances() override;

  enum : int32_t { phase_grab = 0, phase_hold = 1, phase_throw = 2, phase_none = 3 };
  int32_t phase = phase_none;
};

class camera_mode_brombo_ride : public camera_mode_chase {
 public:
  explicit camera_mode_brombo_ride(quellan_camera* owner_camera) : camera_mode_chase(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_brombo_ride; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void frame_begin(float dt) override;
  void init_turn_rates() override;
  vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current) override;
  void compute_distances() override;

  // Whether the ride hint is up; with update, the dash hint first moves the
  // dash blend's direction.
  virtual bool read_ride_hints(bool update);
  // 0 no dash, 1 full dash.
  float dash_blend() const { return dash_length > 0.0f ? dash_time / dash_length : 0.0f; }

  enum : int32_t { dash_none = 0, dash_in = 1, dash_out = 2 };
  bool released = false;
  float release_time = 0.0f;
  float dash_time = 0.0f;
  float dash_length = 0.333f;
  int32_t dash_state = dash_none;
};

// Whether the hero's animation logic has an integer parameter of that name
// in its current state (its value is not used). No module: never.
bool hero_state_has_param(entity_base* hero, uint32_t name);
