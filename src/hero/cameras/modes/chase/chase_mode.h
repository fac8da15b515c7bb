#pragma once
// camera_mode_chase: the hero camera's default mode and the base of the
// chase-derived modes. It keeps the camera behind the hero along a view
// direction, at a distance free to vary inside a band, looking at a point
// just above the hero, with an up vector that may lean towards the surface
// the hero crawls on. Its frame is a fixed run of virtual steps so that a
// derived mode replaces single steps and keeps the rest.
//
// The hero's situation is read once per frame into a chase_hero_view, so
// every step of one frame sees the same hero; read_hero is that one read.

#include <cstdint>

#include "core/math/smoothing/float_spring.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/smoothing/vector_corrector.h"
#include "hero/cameras/modes/camera_mode.h"

class entity_base;
class player_interface;

// What one chase frame reads of the hero and of the owner camera's surface
// up. Fields keep their neutral value when the hero (or a query) is absent.
struct chase_hero_view {
  bool present = false;  // a hero entity with a player interface
  int32_t state = 0;             // the player interface's state word
  int32_t previous_state = 0;    // the state before the last change
  int32_t last_frame_state = 0;  // the state word at the end of the last frame
  vector3d position{0.0f, 0.0f, 0.0f};
  vector3d x_axis{1.0f, 0.0f, 0.0f};
  vector3d y_axis{0.0f, 1.0f, 0.0f};
  vector3d z_axis{0.0f, 0.0f, 1.0f};
  vector3d velocity{0.0f, 0.0f, 0.0f};  // the physical interface's
  // The speed value and its range (asked with 1.0).
  float speed = 0.0f;
  float speed_lo = 0.0f;
  float speed_hi = 1.0f;
  bool swinging = false;
  bool has_standing = false;
  uint32_t standing_flags = 0;
  bool on_surface = false;
  bool has_surface_anchor = false;
  bool crawling_on_surface = false;
  bool turn_timer_running = false;
  bool heading_forced = false;
  vector3d forced_heading{0.0f, 0.0f, 1.0f};
  bool pole_held = false;
  float swing_weight = 0.0f;
  vector3d wall_plant_direction{0.0f, 0.0f, 1.0f};
  int32_t jump_kind = 0;
  bool cam_use_anchor = false;
  bool cam_use_hero_only = false;
  float movement_magnitude = 0.0f;  // the movement axis control's
  bool mission_tracked = false;     // the hero's entity flag
  // The surface anchor record of the hero's wall-sprint module (AI module
  // kind 6): its kind and its two reference transforms.
  bool anchor_present = false;
  int32_t anchor_kind = 0;
  matrix4x4 anchor_transforms[2];
  // The current animation state's "cam_override_dist_min",
  // "cam_override_dist_max" and "cam_override_fov" (-1: not given).
  float param_override_min = -1.0f;
  float param_override_max = -1.0f;
  float param_override_fov = -1.0f;
  // The owner camera's surface-following up.
  bool wall_up_active = false;
  vector3d wall_up{0.0f, 1.0f, 0.0f};

  chase_hero_view();
};

// The crawl sub-states.
enum chase_surface_state : int32_t {
  chase_surface_normal = 0,
  chase_surface_entering = 1,
  chase_surface_settling = 2,
  chase_surface_on = 3,
  chase_surface_edge_turn = 4,
  chase_surface_edge_turn_steep = 5,
};

class camera_mode_chase : public camera_mode {
 public:
  explicit camera_mode_chase(quellan_camera* owner_camera);

  // ---- overrides of the mode base ----
  int32_t get_mode_id() const override { return camera_mode_id_chase; }
  bool is_chase_mode() const override { return true; }
  void activate(camera_mode* previous) override;
  void frame_advance(float dt) override;
  bool accepts_script_control() override { return true; }
  void manual_yaw(float dt, float amount) override;
  void manual_pitch_input(float dt, float amount) override;
  void set_pitch_degrees(float degrees) override;
  void manual_look(const vector3d& dir, bool use_3d) override;
  void manual_look_at_target(const vector3d& point, bool use_3d) override;
  bool is_manual_active(bool pitch) override { return pitch ? manual_pitch_active : manual_yaw_active; }
  void reset_view() override;
  void configure_correctors(vector_corrector_axis* look_at_corrector,
                            vector_corrector_axis* position_corrector) override;
  bool checks_motion() override { return false; }
  vector3d get_camera_position() override { return camera_position; }
  vector3d get_up_vector() override { return up; }
  // The chase family's collision: the camera stays 0.25 in front of what
  // it hits and the look-at point moves with it. 7 when moved, else 0.
  int32_t collide(vector3d& position, vector3d& look_at_point) override;
  vector3d compute_target() override { return look_at; }
  float get_fov_scale() override { return fov_scale.value; }
  float get_hero_alpha() override { return hero_alpha; }
  bool keeps_wall_up() override { return wall_lock || surface_state == chase_surface_on; }

  // ---- the chase's own steps ----
  virtual void inherit_state(camera_mode_chase* from);
  virtual bool skips_approach_exit_reset() { return false; }
  virtual bool uses_distance_overrides() { return true; }
  virtual bool uses_fov_override() { return true; }
  virtual void begin_manual_control();
  virtual float ramp_yaw_input(float dt);
  virtual float ramp_pitch_input(float dt);
  virtual bool allows_collision_push();
  virtual void frame_begin(float dt) {}
  virtual void update_manual_timers(float dt);
  virtual void frame_input(float dt) { update_surface_state(dt); }
  virtual void update_surface_state(float dt);
  virtual void update_distances(float dt);
  virtual void update_look_at(float dt);
  virtual void update_orientation(float dt);
  virtual void update_position(float dt);
  virtual void update_direction(float dt);
  virtual void update_hero_alpha(float dt);
  virtual void update_timers(float dt);
  virtual void init_turn_rates();
  virtual vector3d wanted_heading(float dt, const vector3d& u, const vector3d& current);
  virtual vector3d keep_line_of_sight(float dt, const vector3d& u, const vector3d& g);
  // The bent line a -> b -> c: the distance along it to the first hit, -1
  // when nothing blocks it.
  virtual float probe_line(const vector3d& a, const vector3d& b, const vector3d& c);
  virtual vector3d search_clear_direction(bool side, const vector3d& l, const vector3d& g, float near_distance,
                                          float far_distance);
  virtual vector3d turn_towards(float dt, const vector3d& u, const vector3d& current, const vector3d& wanted);
  virtual void update_up_follow();
  virtual void update_up(float dt);
  virtual float get_default_pitch() { return -0.15707964f; }
  virtual float wanted_pitch(float dt, const vector3d& u);
  virtual float step_pitch(float dt, float wanted);
  virtual void read_overrides();
  virtual void compute_distances();
  virtual void set_distance_rates(float dt);
  virtual float get_direction_blend();
  virtual void update_wall_lock();
  virtual void update_surface_anchor(bool keep);
  // Fills the view of the hero and the owner's surface up for this frame.
  virtual void read_hero(chase_hero_view& out);

  // The hero as read at the start of this frame (or activation).
  chase_hero_view hero;

  // ---- fields, in the mode's order ----
  float time_in_mode = 0.0f;
  float override_min_distance = -1.0f;
  float override_max_distance = -1.0f;
  float override_fov_scale = -1.0f;
  float_spring min_distance;
  float_spring max_distance;
  float_spring pitch;
  float hero_alpha = 1.0f;
  vector3d camera_position{0.0f, 0.0f, 0.0f};
  vector3d up{0.0f, 1.0f, 0.0f};
  vector3d direction{0.0f, 0.0f, 1.0f};
  vector_corrector up_corrector;
  float manual_yaw_hold = 0.0f;
  bool manual_yaw_active = false;
  bool manual_yaw_released = true;
  float manual_pitch_hold = 0.0f;
  bool manual_pitch_active = false;
  bool manual_pitch_released = true;
  bool manual_pitch_waiting = false;
  bool yaw_input_seen = false;
  bool pitch_input_seen = false;
  vector3d manual_direction{0.0f, 0.0f, 1.0f};
  float manual_pitch = 0.0f;
  float yaw_ramp = 0.0f;
  float pitch_ramp = 0.0f;
  vector3d look_at{0.0f, 0.0f, 0.0f};
  vector_corrector offset_corrector;
  int32_t surface_state = chase_surface_normal;
  float surface_timer = 0.0f;
  vector3d surface_up{0.0f, 1.0f, 0.0f};
  vector3d surface_facing{0.0f, 0.0f, 1.0f};
  vector3d transition_point{0.0f, 0.0f, 0.0f};
  vector3d transition_from{0.0f, 0.0f, 0.0f};
  vector3d transition_to{0.0f, 0.0f, 0.0f};
  float transition_time = 0.0f;
  float up_follow_percent = 0.0f;
  float up_follow_override = -1.0f;
  float_spring fov_scale;
  bool wall_lock = false;
  float reset_pause = 0.0f;
  vector3d reset_facing{0.0f, 0.0f, 1.0f};
  float blend_in_time = 0.0f;
  bool los_probe_hit = false;
  float los_hold = 0.0f;
  vector3d los_direction{0.0f, 0.0f, 1.0f};
  float los_pause = 0.0f;
  float turn_blend = 1.0f;
  float turn_limit_cos = 0.5f;
  float turn_angle_a = 0.0f, turn_rate_a = 0.0f, turn_rate_a2 = 0.0f;
  float turn_angle_b = 0.0f, turn_rate_b = 0.0f, turn_rate_b2 = 0.0f;
  float turn_angle_c = 0.0f, turn_rate_c = 0.0f, turn_rate_c2 = 0.0f;

 protected:
  // The surface-change capture: facing, up and the blended camera point
  // taken from the owner camera.
  void capture_surface();
  // The edge turn over the surface's rim (sub-state 4, or 5 on the steep
  // anchor kinds and a hero facing nearly straight up or down).
  void start_edge_turn();
  // wall_lock and surface_state from the owner's wall up (3 with it, else 0).
  void follow_owner_wall_up();
  // The owner camera's world transform (identity without one).
  matrix4x4 owner_transform() const;
};
