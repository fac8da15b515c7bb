#pragma once
// The slingshot point: the hero fires a web from each hand to the point's
// two attach members, pulls back against them (the strength test's testing
// phase, with the pull back detector) and is flung at a target or, on a
// ballistic arc, toward a landing point. The pull's ratio at success scales
// the launch. Hero state id 29; entered by EXIT_WITH_SLINGSHOT_POINT.

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/challenges/strength_test_state.h"

struct hero_slingshot_test;

// The horizontal speed of a ballistic launch.
inline constexpr float slingshot_horizontal_speed = 90.0f;
// The arc's default height above the launch point.
inline constexpr float slingshot_default_height = 300.0f;

// The ballistic launch toward a landing point `d` away (landing minus
// launch) peaking `height` above the launch point with horizontal speed
// `speed`: the velocity at a full pull and the gravity multiplier. A height
// of 0 or less takes the default; a landing above the peak is launched as
// if level with it; a landing straight above or below goes straight up at
// the speed that peaks at the height under normal gravity.
struct slingshot_launch {
  vector3d velocity;
  float gravity_multiplier;
};
slingshot_launch slingshot_ballistic_launch(const vector3d& d, float height, float speed);

class plr_slingshot_point_state : public plr_strength_test_state {
  MASH_CLASS(plr_slingshot_point_state, "plr_slingshot_point_state", plr_strength_test_state)

 public:
  enum : int32_t { phase_launch = 6, phase_flight = 7 };

  plr_slingshot_point_state();

  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  bool starts_without_press() const override { return true; }
  actor* get_opponent() const override;
  bool read_animation_categories() override;
  bool read_test_settings() override;
  void register_state_id() override;
  string_hash get_start_sound_id() override;

  void attach_webs();
  void release_webs();

  hero_slingshot_test* slingshot_request;  // the hero's record; not owned
  uint32_t web_line[2];
  vector3d launch_point;
  float regain_distance_squared;
  float saved_drag;
  float saved_gravity;
  uint32_t forced_region;  // string_hash; 0 for none
  uint32_t saved_clip_class;
  uint32_t saved_invulnerable;  // the second flag word's 0x4000 at activation

 private:
  void launch_at_target(entity_base* target);
  void ballistic_launch();
  uint32_t fly(float dt);
  void restore_physics();
  void release_region();
};
