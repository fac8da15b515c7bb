#pragma once
// The mode of a synchronised animation (a paired attack or takedown): it
// frames the hero and his partner on the screen, keeps the partner within a
// band of angles off the view direction and the camera between 3 and 9 from
// the look-at point. A short hold keeps it a moment after the pair lets go.

#include <cstdint>

#include "entity/handles/entity_handle.h"
#include "hero/cameras/modes/chase/chase_derived_steps.h"

class camera_mode_sync_attack : public camera_mode_framing {
 public:
  explicit camera_mode_sync_attack(quellan_camera* owner_camera) : camera_mode_framing(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_sync_attack; }
  bool wants_control(player_interface* hero_pi, bool is_current) override;
  void activate(camera_mode* previous) override;
  void frame_begin(float dt) override;
  void update_look_at(float dt) override;
  void set_distance_rates(float dt) override;
  void init_turn_rates() override;
  vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current) override;
  float wanted_pitch(float dt, const vector3d& u) override;
  void compute_distances() override;

  bool framing_focus(vector3d& out) override;
  framing_limits get_framing_limits() const override { return {1.0f, 29.0f, 100.0f, 25.0f, 60.0f, 5.0f}; }

  // The point on the line through the hero's tracked point along the view
  // direction from which point is seen between minimum and maximum degrees
  // off that direction: the camera position when it already is.
  virtual vector3d limit_view_angle(const vector3d& point, float minimum_degrees, float maximum_degrees);
  // The other character of the hero's synchronised animation: the owner of
  // his sync master, else of his first sync slave that has one; 0 for none.
  virtual entity_handle find_partner();
  // The partner's entity when the handle still resolves.
  bool partner_resolves() const;

  vector3d partner_position{0.0f, 0.0f, 0.0f};
  entity_handle partner = 0;
  float hold_time = 0.0f;
};

// The hero's synchronised-animation flag (of his entity's second flag word).
bool hero_in_sync_animation(const entity_base* hero);
