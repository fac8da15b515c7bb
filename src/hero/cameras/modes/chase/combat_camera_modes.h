#pragma once
// The two modes that frame fights. camera_mode_chase_combat takes over while
// the hero has fought recently and enemies are engaged: it frames the
// weighted centre of the group around the best-scored enemy with the hero,
// closer or wider with the size of the group. camera_mode_focus_combat
// takes over while the hero is locked onto an entity: it follows that
// entity and frames it against the hero, handing the lock back while the
// player turns the camera by hand and re-locking onto the best other target
// when he lets go.

#include <cstdint>

#include "core/math/smoothing/vector_corrector.h"
#include "entity/handles/entity_handle.h"
#include "hero/cameras/modes/chase/chase_derived_steps.h"

struct combat_target_record;

class camera_mode_chase_combat : public camera_mode_framing {
 public:
  explicit camera_mode_chase_combat(quellan_camera* owner_camera);

  int32_t get_mode_id() const override { return camera_mode_id_chase_combat; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void reset_view() override;
  void configure_correctors(vector_corrector_axis* look_at_corrector,
                            vector_corrector_axis* position_corrector) override;
  void begin_manual_control() override;
  void frame_begin(float dt) override;
  void update_surface_state(float dt) override;
  void update_look_at(float dt) override;
  void init_turn_rates() override;
  vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current) override;
  float wanted_pitch(float dt, const vector3d& u) override;
  void compute_distances() override;

  bool framing_focus(vector3d& out) override;
  framing_limits get_framing_limits() const override { return {12.5f, 12.5f, 100.0f, 10.0f, 80.0f, 10.0f}; }

  // The hero strikes the framed record's entity with a web-cast attack and
  // holds no lock.
  bool web_target_case() const;

  int32_t framed_count = 0;
  vector3d framed_point{0.0f, 0.0f, 0.0f};
  vector_corrector framing_corrector;
  combat_target_record* target_record = nullptr;  // a member of the list, checked each frame
  float target_time = 0.0f;
};

class camera_mode_focus_combat : public camera_mode_framing {
 public:
  explicit camera_mode_focus_combat(quellan_camera* owner_camera);

  int32_t get_mode_id() const override { return camera_mode_id_focus_combat; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void reset_view() override;
  void configure_correctors(vector_corrector_axis* look_at_corrector,
                            vector_corrector_axis* position_corrector) override;
  void begin_manual_control() override;
  float ramp_yaw_input(float dt) override;
  float ramp_pitch_input(float dt) override;
  void frame_begin(float dt) override;
  void update_surface_state(float dt) override;
  void update_look_at(float dt) override;
  void init_turn_rates() override;
  vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current) override;
  float wanted_pitch(float dt, const vector3d& u) override;
  float step_pitch(float dt, float wanted) override;
  void compute_distances() override;

  // Follows the hero's z-lock entity into the focus corrector.
  virtual void update_focus_target(float dt);

  bool framing_focus(vector3d& out) override;
  framing_limits get_framing_limits() const override { return {1.0f, 29.0f, 100.0f, 25.0f, 60.0f, 5.0f}; }

  vector_corrector focus_corrector;
  bool focus_active = false;
  bool suspended = false;
  float target_time = 0.0f;
  entity_handle remembered_target = 0;
  entity_handle focus_target = 0;
};

// The pull of a wounded enemy's focus point toward the look-at point: 0.7
// within 4, falling to 0 at 8.
float wounded_focus_pull(float distance);
