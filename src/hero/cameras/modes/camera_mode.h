#pragma once
// camera_mode: one way of driving the hero camera. Each frame a mode says
// where the camera wants to be, what it looks at and which way is up; the
// hero camera smooths and checks those goals and builds the view from them.
// The base holds what most modes keep: the look-at point above the hero, the
// corrector rates, the camera collision with its search for a clear
// position, and the classification of the hero's motion.
//
// Modes are plain classes made by the hero camera, one per mode id, and
// deleted through the virtual destructor; they are never loaded from packs.

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/cameras/camera.h"

class camera_mode;
class entity_base;
class player_interface;
class quellan_dvx_player_interface;
class quellan_camera;
class vector_corrector_axis;

// The ids a mode answers with get_mode_id, also its index in the hero
// camera's table of modes.
enum camera_mode_id : int32_t {
  camera_mode_id_none = -1,
  camera_mode_id_chase = 0,
  camera_mode_id_chase_combat = 1,
  camera_mode_id_focus_combat = 2,
  camera_mode_id_prop_throw = 3,
  camera_mode_id_vert_cam = 4,
  camera_mode_id_webcast_approach = 5,
  camera_mode_id_webcast_attack = 6,
  camera_mode_id_sync_attack = 7,
  camera_mode_id_corner_trans = 8,
  camera_mode_id_wallplant = 9,
  camera_mode_id_brombo_ride = 10,
  camera_mode_id_freestatic = 11,
};
inline constexpr int32_t camera_mode_count = 12;

// How the base collision classes the surface between camera and hero.
enum camera_collision_class : int32_t {
  camera_collision_none = 0,
  camera_collision_floor = 1,
  camera_collision_ceiling = 2,
  camera_collision_wall_on_view_line = 3,
  camera_collision_wall_behind = 4,
  camera_collision_wall_ahead = 6,
};

class camera_mode {
 public:
  explicit camera_mode(quellan_camera* owner_camera) : owner(owner_camera) {}
  virtual ~camera_mode() = default;
  camera_mode(const camera_mode&) = delete;
  camera_mode& operator=(const camera_mode&) = delete;

  virtual int32_t get_mode_id() const = 0;
  virtual bool is_chase_mode() const { return false; }
  virtual bool may_enter() { return true; }
  // False holds the mode current whatever else claims.
  virtual bool may_leave() { return true; }
  // Whether the mode claims the camera; is_current lets a current mode hold
  // on with looser conditions than it needs to take over.
  virtual bool wants_control(player_interface* hero, bool is_current) { return false; }
  virtual void activate(camera_mode* previous) {}
  virtual void deactivate() {}
  virtual void frame_advance(float dt) {}
  virtual void post_frame_advance(float dt) {}
  // True: while the hero's movement stick is out, the camera reads it.
  virtual bool steers_with_movement_stick() { return false; }
  virtual bool accepts_script_control() { return false; }
  virtual void manual_yaw(float dt, float amount) {}
  virtual void manual_pitch_input(float dt, float amount) {}
  virtual void set_pitch_degrees(float degrees) {}
  virtual void manual_look(const vector3d& dir, bool use_3d) {}
  virtual void manual_look_at_target(const vector3d& point, bool use_3d) {}
  virtual bool is_manual_active(bool pitch) { return false; }
  virtual void on_notify() {}
  virtual void reset_view() {}
  // Manual control snaps both and follows stiffly; otherwise a softer
  // follow along the up axis than across it.
  virtual void configure_correctors(vector_corrector_axis* look_at, vector_corrector_axis* position);
  virtual bool uses_collision() { return true; }
  // The hero camera's safety test also checks the line of the motion.
  virtual bool checks_motion() { return true; }
  virtual vector3d get_camera_position() = 0;
  virtual vector3d get_look_at() { return compute_target(); }
  virtual vector3d get_up_vector() { return vector3d(0.0f, 1.0f, 0.0f); }
  virtual vector3d get_owner_position();
  // Moves position to a clear one when the line to look_at is blocked;
  // answers the class of the blocking surface (0: the line was clear). A
  // mode may move look_at too, to keep its view while the camera slides.
  virtual int32_t collide(vector3d& position, vector3d& look_at);
  // 2 swinging on a pole or anchored, 1 swimming or in a synchronised
  // animation, 0 otherwise.
  virtual int32_t get_hero_motion_class();
  // point: where the camera looks; base: the hero's (or pole's) point it
  // grew from; offset = point - base.
  virtual void compute_look_at(vector3d& point, vector3d& base, vector3d& offset);
  virtual vector3d compute_target();
  virtual float get_look_height();
  virtual vector3d get_target_facing();
  // 0: the hero camera leaves the field of view alone.
  virtual float get_fov_scale() { return 0.0f; }
  virtual float get_hero_alpha() { return 1.0f; }
  virtual bool keeps_wall_up() { return false; }
  virtual vector3d push_out(const vector3d& point, const vector3d& normal) { return vector3d_add_scaled(point, normal, 0.5f); }

  // The hero entity the owner camera follows and its player interface
  // (null when there is none). The interfaces come from the owner's kept
  // lookup, as player_interface_of would give them.
  entity_base* hero_entity() const {
    return owner != nullptr ? entity_base_from_handle(owner->target_handle) : nullptr;
  }
  player_interface* hero_interface() const { return owner != nullptr ? owner->hero_interface() : nullptr; }
  // The hero's form of the player interface (null without, or another kind).
  quellan_dvx_player_interface* hero_player() const {
    return owner != nullptr ? owner->hero_player_interface() : nullptr;
  }
  // quellan_dvx_cast(p) for the interface a claim is handed (the hero's, from
  // the chooser), without the class test when it is the hero's. In line:
  // every claim of every frame asks it.
  quellan_dvx_player_interface* hero_player(player_interface* p) const {
    return owner != nullptr ? owner->hero_player_interface(p) : hero_player_without_owner(p);
  }
  static quellan_dvx_player_interface* hero_player_without_owner(player_interface* p);

  quellan_camera* owner;  // not owned
};

// A fixed camera position looking at the hero; the game places the camera
// with it in one call and the chooser hands back to the chase mode in the
// next frame.
class camera_mode_freestatic : public camera_mode {
 public:
  explicit camera_mode_freestatic(quellan_camera* owner_camera) : camera_mode(owner_camera) {}

  int32_t get_mode_id() const override { return camera_mode_id_freestatic; }
  bool uses_collision() override { return false; }
  vector3d get_camera_position() override { return position; }
  vector3d get_look_at() override;
  vector3d get_up_vector() override { return vector3d(0.0f, 1.0f, 0.0f); }
  // Stores p and places the owner camera there at once, looking at the hero.
  virtual void set_position(const vector3d& p);

  vector3d position{0.0f, 0.0f, 0.0f};
};
